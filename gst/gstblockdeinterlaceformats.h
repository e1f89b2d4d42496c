/* SPDX-License-Identifier: BSD-2-Clause */
/* gstblockdeinterlaceformats.h: the formats the element takes and the work geometry of their
 * planes. */
#ifndef GST_BLOCK_DEINTERLACE_FORMATS_H
#define GST_BLOCK_DEINTERLACE_FORMATS_H

#include <gst/video/video.h>
#include <stdint.h>

G_BEGIN_DECLS

/* Every format of the table, for the pad templates. */
#define GST_BLOCK_DEINTERLACE_FORMATS "{ I420, YV12, Y42B, Y444, GRAY8, NV12, NV21 }"

/* Rows start on this boundary in the element's own planes (the kernels need 4). */
#define GST_BLOCK_DEINTERLACE_PLANE_ALIGN 64
/* Most planes of one frame: luma and two chroma planes. */
#define GST_BLOCK_DEINTERLACE_MAX_PLANES 3

/* How the planes of a format reach the library. */
typedef enum {
    GST_BLOCK_DEINTERLACE_PLANES_PLANAR, /* Y, then two chroma planes: DeinterlaceSafe does all
                                            three */
    GST_BLOCK_DEINTERLACE_PLANES_GRAY,   /* luma alone */
    GST_BLOCK_DEINTERLACE_PLANES_SEMI /* Y, then interleaved chroma: luma by DeinterlaceSafe, chroma
                                         by deint_bob */
} GstBlockDeinterlacePlanes;

/* One plane as the library is given it. Bytes per row: `width` from the stream, `work_width`
 * given to the library (odd luma widths round up to even); rows likewise. `extent` is the widest
 * row any call may touch, `stride` the one of the element's padded frames. */
typedef struct {
    gint width, work_width, height, work_height;
    gint32 extent;
    gint32 stride;
    gsize offset; /* in a padded frame */
} GstBlockDeinterlacePlane;

/* The planes of one stream as the library works on them. */
typedef struct {
    GstBlockDeinterlacePlanes planes;
    gint n_planes;
    uint32_t chroma_format;
    GstBlockDeinterlacePlane plane[GST_BLOCK_DEINTERLACE_MAX_PLANES];
    gboolean rows_fit;      /* the library's height is the stream's: in-place frames are possible */
    gboolean needs_padding; /* default strides fall short of the library's limits */
    GstVideoAlignment alignment; /* pads every row to what any method may touch */
    gsize padded_size;           /* bytes of one padded frame */
} GstBlockDeinterlaceGeometry;

/* Fills `geometry` for a stream; FALSE for a format or layout the element does not take. */
gboolean gst_block_deinterlace_geometry_init(GstBlockDeinterlaceGeometry* geometry,
                                             const GstVideoInfo* info);

gint gst_block_deinterlace_round_up(gint value, gint multiple);

G_END_DECLS

#endif /* GST_BLOCK_DEINTERLACE_FORMATS_H */
