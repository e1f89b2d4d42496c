/* SPDX-License-Identifier: BSD-2-Clause */
/* header_c99.c: the public header compiled alone as strict C99. */
#include "deinterlace.h"

int deint_header_c99_check(void);
int deint_header_c99_check(void) { return (int)sizeof(DeinterlaceParams) + DEINT_TRY; }
