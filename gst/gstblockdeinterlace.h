/* SPDX-License-Identifier: BSD-2-Clause */
/* gstblockdeinterlace.h: the blockdeinterlace element, a GstVideoFilter host of libdeinterlace. */
#ifndef GST_BLOCK_DEINTERLACE_H
#define GST_BLOCK_DEINTERLACE_H

#include <gst/gst.h>
#include <gst/video/gstvideofilter.h>
#include <gst/video/video.h>

#include "deinterlace.h"
#include "gstblockdeinterlaceformats.h"

G_BEGIN_DECLS

#define GST_TYPE_BLOCK_DEINTERLACE (gst_block_deinterlace_get_type())
G_DECLARE_FINAL_TYPE(GstBlockDeinterlace, gst_block_deinterlace, GST, BLOCK_DEINTERLACE,
                     GstVideoFilter)

typedef enum {
    GST_BLOCK_DEINTERLACE_MODE_AUTO = 0,
    GST_BLOCK_DEINTERLACE_MODE_INTERLACED = 1,
    GST_BLOCK_DEINTERLACE_MODE_DISABLED = 2
} GstBlockDeinterlaceMode;

typedef enum {
    GST_BLOCK_DEINTERLACE_FIELDS_ALL = 0,
    GST_BLOCK_DEINTERLACE_FIELDS_TOP = 1,
    GST_BLOCK_DEINTERLACE_FIELDS_BOTTOM = 2,
    GST_BLOCK_DEINTERLACE_FIELDS_AUTO = 3, /* all if downstream takes twice the rate, else top */
    GST_BLOCK_DEINTERLACE_FIELDS_FIRST = 4 /* the field that comes first in time */
} GstBlockDeinterlaceFields;

typedef enum {
    GST_BLOCK_DEINTERLACE_LAYOUT_AUTO = 0,
    GST_BLOCK_DEINTERLACE_LAYOUT_TFF = 1,
    GST_BLOCK_DEINTERLACE_LAYOUT_BFF = 2
} GstBlockDeinterlaceLayout;

/* Padded frames: one per frame of a pair, twice over at double rate. */
#define GST_BLOCK_DEINTERLACE_MAX_WORK 4

/* Properties as one frame sees them. */
typedef struct {
    gint32 method;
    GstBlockDeinterlaceMode mode;
    GstBlockDeinterlaceFields fields;
    GstBlockDeinterlaceLayout tff;
    gboolean double_rate; /* one frame per field: fields=all, or auto where the caps say so */
} GstBlockDeinterlaceSettings;

struct _GstBlockDeinterlace {
    GstVideoFilter parent;

    GstBlockDeinterlaceSettings props;  /* as set, under the object lock */
    GstBlockDeinterlaceSettings active; /* what the held frames and the history were made with */
    gboolean configured;

    /* Geometry, from the caps. */
    GstVideoInfo info;     /* input */
    GstVideoInfo out_info; /* output: the layout of buffers without a video meta downstream */
    gboolean relayout;     /* the two layouts differ (4:2:0 heights not a multiple of 4) */
    GstBlockDeinterlaceGeometry geometry;
    gboolean caps_interlaced;
    GstVideoFieldOrder caps_order;

    /* Planes allocated at caps time: padded frames for the copy path and the second output of
     * double rate, the two luma planes (whole frames, when the method reads the reference's
     * chroma) of the reference history, and the host layer's job scratch. */
    guint8* memory;
    guint8* work[GST_BLOCK_DEINTERLACE_MAX_WORK];
    guint8* history[2]; /* history[n & 1]: frame n's luma as delivered */
    guint8* scratch;    /* separated interleaved chroma, or NULL */

    /* The frame rules: frames are numbered as they come; the sequencer says what to rebuild. */
    DeintHostSequencer sequencer;
    gint64 next_number;
    GstBuffer* pending; /* a frame waiting for its reference or partner */
    gboolean pending_dropped;
    gint64 pending_number;
    GstBufferPool* pool;      /* output buffers of double rate */
    gboolean downstream_meta; /* downstream reads GstVideoMeta: padded strides may go there */
    gboolean downstream_checked;
    gsize produced; /* buffers pushed downstream since the start, for QoS messages */
};

G_END_DECLS

#endif /* GST_BLOCK_DEINTERLACE_H */
