/* SPDX-License-Identifier: BSD-2-Clause */
/* gstblockdeinterlace.h: the blockdeinterlace element, a GstVideoFilter host of libdeinterlace. */
#ifndef GST_BLOCK_DEINTERLACE_H
#define GST_BLOCK_DEINTERLACE_H

#include <gst/gst.h>
#include <gst/video/gstvideofilter.h>
#include <gst/video/video.h>

#include "deinterlace.h"

G_BEGIN_DECLS

#define GST_TYPE_BLOCK_DEINTERLACE (gst_block_deinterlace_get_type())
G_DECLARE_FINAL_TYPE(GstBlockDeinterlace, gst_block_deinterlace, GST, BLOCK_DEINTERLACE,
                     GstVideoFilter)

/* The method an element starts with: the command-line tool's default. */
#define GST_BLOCK_DEINTERLACE_DEFAULT_METHOD DEINT_BLOCK_FRAME_SAD_BOB

typedef enum {
    GST_BLOCK_DEINTERLACE_MODE_AUTO = 0,
    GST_BLOCK_DEINTERLACE_MODE_INTERLACED = 1,
    GST_BLOCK_DEINTERLACE_MODE_DISABLED = 2
} GstBlockDeinterlaceMode;

typedef enum {
    GST_BLOCK_DEINTERLACE_FIELDS_ALL = 0,
    GST_BLOCK_DEINTERLACE_FIELDS_TOP = 1,
    GST_BLOCK_DEINTERLACE_FIELDS_BOTTOM = 2,
    GST_BLOCK_DEINTERLACE_FIELDS_AUTO = 3
} GstBlockDeinterlaceFields;

typedef enum {
    GST_BLOCK_DEINTERLACE_LAYOUT_AUTO = 0,
    GST_BLOCK_DEINTERLACE_LAYOUT_TFF = 1,
    GST_BLOCK_DEINTERLACE_LAYOUT_BFF = 2
} GstBlockDeinterlaceLayout;

G_END_DECLS

#endif /* GST_BLOCK_DEINTERLACE_H */
