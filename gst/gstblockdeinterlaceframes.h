/* SPDX-License-Identifier: BSD-2-Clause */
/* gstblockdeinterlaceframes.h: a frame's planes as the library works on them, in place or padded.
 */
#ifndef GST_BLOCK_DEINTERLACE_FRAMES_H
#define GST_BLOCK_DEINTERLACE_FRAMES_H

#include "gstblockdeinterlaceformats.h"

G_BEGIN_DECLS

/* The planes of one frame, wherever they are: a mapped buffer or a padded frame. */
typedef struct {
    guint8* data[DEINT_HOST_MAX_PLANES];
    gint32 stride[DEINT_HOST_MAX_PLANES];
    gboolean copied; /* a padded frame holding a copy: its rows go back to the buffer */
} GstBlockDeinterlaceView;

/* The planes the library works on for a mapped frame: the frame itself when it fits, else a
 * copy in `padded`. Padding is filled either way. */
GstBlockDeinterlaceView gst_block_deinterlace_view_prepare(const GstBlockDeinterlaceGeometry* g,
                                                           gint32 method,
                                                           const GstVideoFrame* frame,
                                                           guint8* padded);
/* A copy of a mapped frame in `padded`, its padding filled. */
GstBlockDeinterlaceView gst_block_deinterlace_view_load(const GstBlockDeinterlaceGeometry* g,
                                                        const GstVideoFrame* frame, guint8* padded);
/* The rows of a copy back into the mapped frame they came from. */
void gst_block_deinterlace_view_finish(const GstBlockDeinterlaceGeometry* g,
                                       const GstBlockDeinterlaceView* v, GstVideoFrame* frame);
/* The luma of a mapped frame as delivered, with its padding, into a plane of `g`'s luma stride. */
void gst_block_deinterlace_load_luma(const GstBlockDeinterlaceGeometry* g,
                                     const GstVideoFrame* frame, guint8* plane);

/* The planes of a padded frame of `g` at `frame`. */
GstBlockDeinterlaceView gst_block_deinterlace_view_padded(const GstBlockDeinterlaceGeometry* g,
                                                          guint8* frame);

/* Rebuilds `field` (0 top, 1 bottom) of `cur` with `method` through the host layer's job, given
 * the second frame (the reference, whose planes the method's row names, or the partner that is
 * rebuilt too; NULL for none) and `scratch` of deint_host_job_scratch_size bytes (the
 * separated planes of interleaved chroma). */
void gst_block_deinterlace_run(const GstBlockDeinterlaceGeometry* g, gint32 method,
                               GstBlockDeinterlaceView* cur, const GstBlockDeinterlaceView* second,
                               guint32 field, guint8* scratch);

G_END_DECLS

#endif /* GST_BLOCK_DEINTERLACE_FRAMES_H */
