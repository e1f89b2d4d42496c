// SPDX-License-Identifier: BSD-2-Clause
// header_cxx.cpp: the host layer's header compiled alone as strict C++11.
#include "deinterlace_host.h"

static_assert(DEINT_HOST_MAX_STEPS >= 2, "a push may give two steps");

int deint_host_header_cxx_check();
int deint_host_header_cxx_check() { return deint_host_method_count() + DEINT_HOST_NO_FRAME; }
