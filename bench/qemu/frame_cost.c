/* SPDX-License-Identifier: BSD-2-Clause */
/* frame_cost.c: deinterlaces one 4:2:0 frame (720x576 unless told) a given number of times, for
 * instruction counts. */
/*
 * Usage: frame_cost METHOD static|noisy|moving FRAMES [WIDTHxHEIGHT]
 * "static": the reference frame equals the current one, so every measured block keeps its rows.
 * "noisy": the reference is the current frame plus noise of up to 8 either way (a mean
 * difference near 4): every measured block is rebuilt, and method 3003 clamps its blocks.
 * "moving": the reference is the current frame inverted, so every measured block is rebuilt.
 * The job comes from the host layer, so each method is given the planes of the reference its
 * row names (the reference's chroma, for a method that reads it, with noise when noisy).
 * Both stay so from one call to the next. Run under a counting emulator with FRAMES = 1 and
 * FRAMES = 1 + n; the difference over n is the cost of one frame, set-up excluded. The height
 * is a multiple of 4, as the host layer's 4:2:0 frames are. Rows are padded by 16 bytes (chroma
 * 8), rounded up to a multiple of 16.
 * Exit codes: 0 done, 1 out of memory, 2 bad arguments.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "deinterlace.h"
#include "deinterlace_host.h"

static int usage(void) {
    fprintf(stderr, "usage: frame_cost METHOD static|noisy|moving FRAMES [WIDTHxHEIGHT]\n");
    return 2;
}

int main(int argc, char** argv) {
    if ((argc != 4 && argc != 5) ||
        (strcmp(argv[2], "static") != 0 && strcmp(argv[2], "noisy") != 0 &&
         strcmp(argv[2], "moving") != 0))
        return usage();
    const int moving = strcmp(argv[2], "moving") == 0;
    const int noisy = strcmp(argv[2], "noisy") == 0;
    const long frames = strtol(argv[3], NULL, 10);
    int width = 720, height = 576;
    if (argc == 5 && (sscanf(argv[4], "%dx%d", &width, &height) != 2 || width < 2 || width > 8192 ||
                      height < 4 || height > 8192 || width % 2 != 0 || height % 4 != 0))
        return usage();
    const int luma_stride = (width + 16 + 15) & ~15;
    const int chroma_stride = (width / 2 + 8 + 15) & ~15;
    const size_t luma_bytes = (size_t)luma_stride * (size_t)height;
    const size_t chroma_bytes = (size_t)chroma_stride * (size_t)(height / 2);

    uint8_t* cur_y = malloc(luma_bytes);
    uint8_t* ref_y = malloc(luma_bytes);
    uint8_t* cur_u = malloc(chroma_bytes);
    uint8_t* cur_v = malloc(chroma_bytes);
    uint8_t* ref_u = malloc(chroma_bytes);
    uint8_t* ref_v = malloc(chroma_bytes);
    if (cur_y == NULL || ref_y == NULL || cur_u == NULL || cur_v == NULL || ref_u == NULL ||
        ref_v == NULL) {
        fprintf(stderr, "frame_cost: out of memory\n");
        return 1;
    }

    uint32_t state = 12345u; /* a fixed pseudo-random picture */
    for (size_t i = 0; i < luma_bytes; ++i) {
        state = state * 1664525u + 1013904223u;
        cur_y[i] = (uint8_t)(state >> 24);
        const int shaken = cur_y[i] + (int)((state >> 8) % 17) - 8;
        ref_y[i] = moving  ? (uint8_t)~cur_y[i]
                   : noisy ? (uint8_t)(shaken < 0     ? 0
                                       : shaken > 255 ? 255
                                                      : shaken)
                           : cur_y[i];
    }
    memset(cur_u, 100, chroma_bytes);
    memset(cur_v, 200, chroma_bytes);
    for (size_t i = 0; i < chroma_bytes; ++i) {
        state = state * 1664525u + 1013904223u;
        ref_u[i] = (uint8_t)(100 + (noisy ? (int)(state >> 28) - 8 : 0));
        ref_v[i] = (uint8_t)(200 + (noisy ? (int)((state >> 24) & 15) - 8 : 0));
    }

    DeintHostGeometry geometry;
    if (deint_host_geometry(DEINT_HOST_CHROMA_420, width, height, &geometry) != 0) return usage();
    const DeintHostFrame current = {{cur_y, cur_u, cur_v},
                                    {luma_stride, chroma_stride, chroma_stride}};
    const DeintHostFrame reference = {{ref_y, ref_u, ref_v},
                                      {luma_stride, chroma_stride, chroma_stride}};
    DeinterlaceParams job;
    if (deint_host_job(&geometry, (int32_t)strtol(argv[1], NULL, 10), DEINT_HOST_FIELD_TOP,
                       &current, &reference, NULL, &job) != 0)
        return usage();
    for (long f = 0; f < frames; ++f) DeinterlaceSafe(&job);
    printf("%u\n", cur_y[luma_stride + 5]); /* keeps the work observable */
    free(cur_y);
    free(ref_y);
    free(cur_u);
    free(cur_v);
    free(ref_u);
    free(ref_v);
    return 0;
}
