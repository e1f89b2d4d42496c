/* SPDX-License-Identifier: BSD-2-Clause */
/* geometry.c: the planes hosts give the library: work sizes, extents, strides and padding. */
#include <string.h>

#include "deinterlace_host.h"

/* Rows of a host's padded planes start on this boundary: the kernels need 4, wide loads like
 * 16, cache lines are 64. */
#define PADDED_ALIGNMENT 64

/* Works out, for each plane a host holds, the stream size, the larger work size and the row bytes
   that processing may cover, and pads buffers to match. deint_host_geometry checks the frame size,
   picks sampling rules and builds the plane records. The padded stride is then derived from such a
   record, and deint_host_fill_padding fills the samples between stream and work size once a
   plane's stream rows are in place. Nothing here allocates or keeps state. */
static int32_t round_up(int32_t value, int32_t multiple) {
    return (value + multiple - 1) / multiple * multiple;
}

static int32_t max32(int32_t a, int32_t b) { return a > b ? a : b; }

/* At least 16 bytes, then steps of 8: width 10 gives 16, width 20 gives 24. */
int32_t deint_host_line_average_extent(int32_t width) { return max32(16, round_up(width, 8)); }

int32_t deint_host_block_extent(int32_t width) { return round_up(width, 16); }

void deint_host_job_chroma_size(uint32_t chroma_format, int32_t width, int32_t height,
                                int32_t* chroma_width, int32_t* chroma_height) {
    /* Bit 0 of the height is dropped before halving, so 4:2:0 with height 7 gives 3 chroma rows. */
    const int32_t h = height & ~1;
    *chroma_width = chroma_format <= 1 ? (width >> 1) : width;
    *chroma_height = chroma_format == 0 ? (h >> 1) : h;
}

static DeintHostPlane make_plane(int32_t width, int32_t height, int32_t work_width,
                                 int32_t work_height, int32_t extent) {
    DeintHostPlane plane;
    plane.width = width;
    plane.height = height;
    plane.work_width = work_width;
    plane.work_height = work_height;
    plane.extent = extent;
    return plane;
}

int deint_host_geometry(DeintHostChroma chroma, int32_t width, int32_t height,
                        DeintHostGeometry* geometry) {
    /* Both failure returns come before the final copy, so a rejected size or sampling leaves the
       caller's geometry untouched. */
    if (width < 1 || height < 1 || width > DEINT_HOST_MAX_DIMENSION ||
        height > DEINT_HOST_MAX_DIMENSION)
        return -1;
    int half_width = 1, half_height = 1;
    DeintHostGeometry g;
    memset(&g, 0, sizeof g);
    g.chroma = chroma;
    switch (chroma) {
        case DEINT_HOST_CHROMA_420:
            g.chroma_format = 0;
            g.plane_count = 3;
            break;
        case DEINT_HOST_CHROMA_422:
            g.chroma_format = 1;
            g.plane_count = 3;
            half_height = 0;
            break;
        case DEINT_HOST_CHROMA_444:
            g.chroma_format = 2;
            g.plane_count = 3;
            half_width = half_height = 0;
            break;
        case DEINT_HOST_CHROMA_GREY:
            g.chroma_format = 2;
            g.plane_count = 1;
            /* Without halved rows, luma height is rounded only to 2. The chroma loop below never
               runs for a single plane, so half_width has no effect here. */
            half_height = 0;
            break;
        case DEINT_HOST_CHROMA_SEMI_420:
            /* The job is given the interleaved plane separated into two 4:2:0 planes. */
            g.chroma_format = 0;
            g.plane_count = 2;
            break;
        default:
            return -1;
    }
    /* An even luma width; a 4:2:0 luma height a multiple of 4 gives chroma an even height. */
    const int32_t work_width = width + (width & 1);
    /* Height 1078 becomes 1080 when chroma rows are halved, and stays 1078 otherwise. */
    const int32_t work_height = round_up(height, half_height ? 4 : 2);
    /* Luma is written by line averaging (method 0) or in blocks. */
    g.planes[0] = make_plane(
        width, height, work_width, work_height,
        max32(deint_host_line_average_extent(work_width), deint_host_block_extent(work_width)));
    /* Odd sizes round up so the last luma row keeps its chroma: height 5 has 3 chroma rows, within
       4 work rows (8 / 2). */
    const int32_t chroma_height = half_height ? (height + 1) / 2 : height;
    const int32_t chroma_work_height = half_height ? work_height / 2 : work_height;
    if (chroma == DEINT_HOST_CHROMA_SEMI_420) {
        /* Two bytes per sample pair: as many bytes per row as luma's work width. */
        g.planes[1] = make_plane(work_width, chroma_height, work_width, chroma_work_height,
                                 deint_host_line_average_extent(work_width));
    } else {
        const int32_t chroma_width = half_width ? (width + 1) / 2 : width;
        const int32_t chroma_work_width = half_width ? work_width / 2 : work_width;
        for (int32_t p = 1; p < g.plane_count; ++p)
            g.planes[p] =
                make_plane(chroma_width, chroma_height, chroma_work_width, chroma_work_height,
                           deint_host_line_average_extent(chroma_work_width));
    }
    *geometry = g;
    return 0;
}

int32_t deint_host_padded_stride(const DeintHostPlane* plane) {
    /* The added 16 leaves spare bytes past the rounded work width: 720 gives 736, then 768; width
       2 gives 32, then 64. */
    return round_up(round_up(max32(plane->work_width, 16), 16) + 16, PADDED_ALIGNMENT);
}

/* Needs columns between work_width and stride: a smaller value would turn negative and wrap to a
   huge memset size, and a larger one would run into the next row. */
void deint_host_fill_padding(uint8_t* row0, int32_t stride, const DeintHostPlane* plane,
                             int32_t columns) {
    for (int32_t r = 0; r < plane->height; ++r) {
        uint8_t* row = row0 + (ptrdiff_t)r * stride;
        for (int32_t c = plane->width; c < plane->work_width; ++c) row[c] = row[plane->width - 1];
        memset(row + plane->work_width, 0, (size_t)(columns - plane->work_width));
    }
    for (int32_t r = plane->height; r < plane->work_height; ++r) {
        uint8_t* row = row0 + (ptrdiff_t)r * stride;
        /* Copying from two rows up keeps each padding row in its own field. Rows must go in
           ascending order, since a source can itself be padding: with height 1 and work height 4,
           row 1 copies row 0, row 2 copies row 0 and row 3 copies row 1. */
        memcpy(row, row - (ptrdiff_t)stride * (r >= 2 ? 2 : 1), (size_t)columns);
    }
}
