// SPDX-License-Identifier: BSD-2-Clause
// header_cxx.cpp: the public header compiled alone as strict C++11.
#include "deinterlace.h"

static_assert(sizeof(DeinterlaceMethodInfo) == 72, "catalogue entries are 72 bytes");

int deint_header_cxx_check();
int deint_header_cxx_check() { return static_cast<int>(sizeof(DeinterlaceParams)) + DEINT_TRY; }
