/* frame_cost.c: deinterlaces one 720x576 4:2:0 frame a given number of times, for instruction
 * counts. */
/*
 * Usage: frame_cost METHOD static|moving FRAMES
 * "static": the reference frame equals the current one, so every measured block keeps its rows.
 * "moving": the reference is the current frame inverted, so every measured block is rebuilt.
 * Both stay so from one call to the next. Run under a counting emulator with FRAMES = 1 and
 * FRAMES = 1 + n; the difference over n is the cost of one frame, set-up excluded.
 * Exit codes: 0 done, 2 bad arguments.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "deinterlace.h"

enum { kWidth = 720, kHeight = 576, kLumaStride = 736, kChromaStride = 368 };

static uint8_t cur_y[kLumaStride * kHeight];
static uint8_t ref_y[kLumaStride * kHeight];
static uint8_t cur_u[kChromaStride * kHeight / 2];
static uint8_t cur_v[kChromaStride * kHeight / 2];

int main(int argc, char** argv) {
    if (argc != 4 || (strcmp(argv[2], "static") != 0 && strcmp(argv[2], "moving") != 0)) {
        fprintf(stderr, "usage: frame_cost METHOD static|moving FRAMES\n");
        return 2;
    }
    const int moving = strcmp(argv[2], "moving") == 0;
    const long frames = strtol(argv[3], NULL, 10);

    uint32_t state = 12345u; /* a fixed pseudo-random picture */
    for (size_t i = 0; i < sizeof cur_y; ++i) {
        state = state * 1664525u + 1013904223u;
        cur_y[i] = (uint8_t)(state >> 24);
        ref_y[i] = moving ? (uint8_t)~cur_y[i] : cur_y[i];
    }
    memset(cur_u, 100, sizeof cur_u);
    memset(cur_v, 200, sizeof cur_v);

    DeinterlaceParams job;
    memset(&job, 0, sizeof job);
    job.curY = cur_y;
    job.curU = cur_u;
    job.curV = cur_v;
    job.refY = ref_y;
    job.lumaStride = kLumaStride;
    job.chromaStride = kChromaStride;
    job.chromaFormat = 0;
    job.width = kWidth;
    job.height = kHeight;
    job.field = 0;
    job.method = (DeinterlaceMethod)strtol(argv[1], NULL, 10);
    for (long f = 0; f < frames; ++f) DeinterlaceSafe(&job);
    printf("%u\n", cur_y[kLumaStride + 5]); /* keeps the work observable */
    return 0;
}
