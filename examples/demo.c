/* SPDX-License-Identifier: BSD-2-Clause */
/* demo.c: deinterlaces a generated 4:2:0 frame with every method and prints what changed. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "deinterlace.h"

/* Runs each listed method on the same synthetic picture and prints the share of luma samples whose
   value changed. The current frame and its reference differ only in the bar's place on odd rows.
   The call works in place, so each pass rebuilds both frames and snapshots luma first. */
enum { W = 64, H = 48, STRIDE = 64, CW = W / 2, CH = H / 2, CSTRIDE = 32 };

/* A frame whose two fields disagree: a bar that moved between the field times. */
static void make_frame(uint8_t* y, uint8_t* u, uint8_t* v, int shift) {
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c) {
            /* Only odd rows shift: with shift 6 the bar covers columns 26 to 41 there and 20 to 35
               on even rows. */
            const int x = c - (r % 2 ? shift : 0);
            y[r * STRIDE + c] = (uint8_t)((x >= 20 && x < 36) ? 235 : 16 + (c * 3 + r) % 32);
        }
    memset(u, 128, CSTRIDE * CH);
    memset(v, 128, CSTRIDE * CH);
}

int main(void) {
    static uint8_t y[STRIDE * H], u[CSTRIDE * CH], v[CSTRIDE * CH];
    static uint8_t ry[STRIDE * H], ru[CSTRIDE * CH], rv[CSTRIDE * CH];
    static uint8_t before[STRIDE * H];
    static const int32_t methods[] = {0, 2002, 2003, 2004, 2005, 2006, 2007, 2008, 3003};

    printf("%s\n", GetDeinterlaceVersionInfo());
    printf("frame %dx%d 4:2:0, top field kept, a bar moving 6 samples between fields\n", W, H);
    printf("%-6s %14s\n", "method", "luma rewritten");
    for (size_t m = 0; m < sizeof methods / sizeof methods[0]; ++m) {
        make_frame(y, u, v, 6);
        make_frame(ry, ru, rv, 0);
        memcpy(before, y, sizeof y);
        DeinterlaceParams p;
        /* Clears the fields not set below, such as the reserved ones. */
        memset(&p, 0, sizeof p);
        p.curY = y, p.curU = u, p.curV = v;
        p.refY = ry, p.refU = ru, p.refV = rv;
        p.lumaStride = STRIDE, p.chromaStride = CSTRIDE;
        p.chromaFormat = 0, p.width = W, p.height = H, p.field = 0;
        p.method = methods[m];
        DeinterlaceSafe(&p);
        int changed = 0;
        /* A sample rewritten with its old value is not counted. STRIDE equals W, so no padding
           enters the total: 768 changes of 3072 print 25.0%. */
        for (int i = 0; i < STRIDE * H; ++i) changed += y[i] != before[i];
        printf("%-6d %13.1f%%\n", (int)methods[m], 100.0 * changed / (W * H));
    }
    return EXIT_SUCCESS;
}
