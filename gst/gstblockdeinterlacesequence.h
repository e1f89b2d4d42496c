/* SPDX-License-Identifier: BSD-2-Clause */
/* gstblockdeinterlacesequence.h: the frame rules of the element: what is held, what goes out when.
 */
#ifndef GST_BLOCK_DEINTERLACE_SEQUENCE_H
#define GST_BLOCK_DEINTERLACE_SEQUENCE_H

#include "gstblockdeinterlace.h"

G_BEGIN_DECLS

/* Frames the method holds back: the first frame waits for its reference, a pair's first
 * frame for its partner. */
gint gst_block_deinterlace_held_frames(gint32 method);
/* One output per field rather than per frame. */
gboolean gst_block_deinterlace_double_rate(const GstBlockDeinterlaceSettings* s);

/* Runs the frame rules on one input buffer (taken) and pushes what is ready; `dropped` (by QoS)
 * gives no output but still becomes the next reference or partner. */
GstFlowReturn gst_block_deinterlace_process(GstBlockDeinterlace* self, GstBuffer* buffer,
                                            gboolean dropped);
/* Outputs what is held back: a first frame waiting for its reference (compared with itself)
 * or the odd frame of a pair (paired with a copy of itself). */
GstFlowReturn gst_block_deinterlace_drain(GstBlockDeinterlace* self);
/* Forgets the history: the next frame starts afresh (start, flush, discont, caps change). */
void gst_block_deinterlace_reset_history(GstBlockDeinterlace* self);

/* Pushes `out` downstream, or drops it when QoS dropped its input. */
GstFlowReturn gst_block_deinterlace_push(GstBlockDeinterlace* self, GstBuffer* out,
                                         gboolean dropped);
/* Posts the element error of a frame that cannot be mapped or allocated, releasing `a`, `b`. */
GstFlowReturn gst_block_deinterlace_map_failed(GstBlockDeinterlace* self, GstBuffer* a,
                                               GstBuffer* b);

/* The padded frames and history planes of the active settings, allocated at caps time. */
gboolean gst_block_deinterlace_allocate_planes(GstBlockDeinterlace* self);
void gst_block_deinterlace_free_planes(GstBlockDeinterlace* self);

G_END_DECLS

#endif /* GST_BLOCK_DEINTERLACE_SEQUENCE_H */
