/* SPDX-License-Identifier: BSD-2-Clause */
/* gstblockdeinterlaceformats.h: the formats the element takes and the work geometry of their
 * planes. */
#ifndef GST_BLOCK_DEINTERLACE_FORMATS_H
#define GST_BLOCK_DEINTERLACE_FORMATS_H

#include <gst/video/video.h>

#include "deinterlace_host.h"

G_BEGIN_DECLS

/* Every format of the table, for the pad templates. */
#define GST_BLOCK_DEINTERLACE_FORMATS "{ I420, YV12, Y42B, Y444, GRAY8, NV12, NV21 }"

/* Rows start on this boundary in the element's own planes (the kernels need 4). */
#define GST_BLOCK_DEINTERLACE_PLANE_ALIGN 64

/* One plane: its sizes and extent as the host layer gives them, and where it lies in the
 * element's padded frames. */
typedef struct {
    DeintHostPlane host;
    gint32 stride;
    gsize offset;
} GstBlockDeinterlacePlane;

/* The planes of one stream as the library works on them. */
typedef struct {
    DeintHostGeometry host;
    GstBlockDeinterlacePlane plane[DEINT_HOST_MAX_PLANES];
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
