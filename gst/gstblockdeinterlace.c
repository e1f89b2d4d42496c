/* SPDX-License-Identifier: BSD-2-Clause */
/* gstblockdeinterlace.c: the blockdeinterlace element: frames in place through libdeinterlace.
 *
 * A host of the library: it calls only its exported functions and keeps the same frame rules as
 * the command-line tool (which frame is the reference, pairs, the kept field, double rate), so
 * that both give the same bytes for the same input.
 */
#include "gstblockdeinterlace.h"

#include <stdlib.h>
#include <string.h>

GST_DEBUG_CATEGORY_STATIC(gst_block_deinterlace_debug);
#define GST_CAT_DEFAULT gst_block_deinterlace_debug

enum { PROP_0, PROP_METHOD, PROP_MODE, PROP_FIELDS, PROP_TFF };

#define DEFAULT_MODE GST_BLOCK_DEINTERLACE_MODE_AUTO
#define DEFAULT_FIELDS GST_BLOCK_DEINTERLACE_FIELDS_AUTO
#define DEFAULT_TFF GST_BLOCK_DEINTERLACE_LAYOUT_AUTO

/* Rows start on this boundary in the element's own planes (the kernels need 4). */
#define PLANE_ALIGN 64
/* Most planes of one frame: luma and two chroma planes. */
#define MAX_PLANES 3
/* Padded frames: one per frame of a pair, twice over at double rate. */
#define MAX_WORK 4

#define VIDEO_CAPS GST_VIDEO_CAPS_MAKE("{ I420, YV12, Y42B, Y444, GRAY8, NV12, NV21 }")

/* The source pad is progressive, except with mode disabled, where interlaced caps pass too. */
#define PAD_CAPS VIDEO_CAPS ", interlace-mode = (string) { progressive, interleaved, mixed }"
static GstStaticPadTemplate sink_template =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS(PAD_CAPS));
static GstStaticPadTemplate src_template =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS(PAD_CAPS));

/* How the planes of a format reach the library. */
typedef enum {
    LAYOUT_PLANAR, /* Y, then two chroma planes: DeinterlaceSafe does all three */
    LAYOUT_GRAY,   /* luma alone */
    LAYOUT_SEMI    /* Y, then interleaved chroma: luma by DeinterlaceSafe, chroma by deint_bob */
} PlaneLayout;

/* One plane as the library is given it. Bytes per row: `width` from the stream, `work_width`
 * given to the library (odd luma widths round up to even); rows likewise. `extent` is the widest
 * row any call may touch, `stride` the one of the element's padded frames. */
typedef struct {
    gint width, work_width, height, work_height;
    gint32 extent;
    gint32 stride;
    gsize offset; /* in a padded frame */
} PlaneGeometry;

/* The planes of one frame, wherever they are: a mapped buffer or a padded frame. */
typedef struct {
    guint8* data[MAX_PLANES];
    gint32 stride[MAX_PLANES];
    gboolean copied; /* a padded frame holding a copy: its rows go back to the buffer */
} FrameView;

/* Properties as one frame sees them. */
typedef struct {
    gint32 method;
    GstBlockDeinterlaceMode mode;
    GstBlockDeinterlaceFields fields;
    GstBlockDeinterlaceLayout tff;
} Settings;

struct _GstBlockDeinterlace {
    GstVideoFilter parent;

    Settings props;  /* as set, under the object lock */
    Settings active; /* what the held frames and the history were made with */
    gboolean configured;

    /* Geometry, from the caps. */
    GstVideoInfo info;     /* input */
    GstVideoInfo out_info; /* output: the layout of buffers without a video meta downstream */
    gboolean relayout;     /* the two layouts differ (4:2:0 heights not a multiple of 4) */
    PlaneLayout layout;
    gint n_planes;
    uint32_t chroma_format;
    PlaneGeometry plane[MAX_PLANES];
    gboolean rows_fit; /* the library's height is the stream's: in-place frames are possible */
    gboolean caps_interlaced;
    GstVideoFieldOrder caps_order;
    GstVideoAlignment alignment;
    gsize padded_size; /* bytes of one padded frame */

    /* Planes allocated at caps time: padded frames for the copy path and the second output of
     * double rate, and the two luma planes of the reference history. */
    guint8* memory;
    guint8* work[MAX_WORK];
    guint8* history[2];
    gint n_work;
    gint current; /* history[current]: the previous input frame's luma as delivered */
    gboolean have_history;

    GstBuffer* pending; /* a frame waiting for its reference (2002-2005) or partner (2006-2007) */
    gboolean pending_dropped;
    GstBufferPool* pool;      /* output buffers of double rate */
    gboolean downstream_meta; /* downstream reads GstVideoMeta: padded strides may go there */
    gboolean downstream_checked;
    gboolean needs_padding; /* default strides fall short of the library's limits */
};

G_DEFINE_TYPE(GstBlockDeinterlace, gst_block_deinterlace, GST_TYPE_VIDEO_FILTER)

/* --- enums ------------------------------------------------------------------------------- */

#define GST_TYPE_BLOCK_DEINTERLACE_METHOD (gst_block_deinterlace_method_get_type())
static GType gst_block_deinterlace_method_get_type(void) {
    static GType type = 0;
    /* Values are the library's identifiers, nicks the command-line tool's short names. */
    static const GEnumValue values[] = {
        {DEINT_BOB, "Line averaging", "bob"},
        {DEINT_BLOCK_FIELD_SAD_BOB, "Block, field SAD, 2-tap", "field-sad-bob"},
        {DEINT_BLOCK_FRAME_SAD_BOB, "Block, frame SAD, 2-tap", "frame-sad-bob"},
        {DEINT_BLOCK_FIELD_SAD_4TAP, "Block, field SAD, 4-tap", "field-sad-4tap"},
        {DEINT_BLOCK_FRAME_SAD_4TAP, "Block, frame SAD, 4-tap", "frame-sad-4tap"},
        {DEINT_GROUP_FRAME_SAD_4TAP, "Frame pair, frame SAD, 4-tap", "pair-4tap"},
        {DEINT_GROUP_FRAME_SAD_BOB, "Frame pair, frame SAD, 2-tap", "pair-bob"},
        {0, NULL, NULL}};
    if (g_once_init_enter(&type)) {
        GType t = g_enum_register_static("GstBlockDeinterlaceMethod", values);
        g_once_init_leave(&type, t);
    }
    return type;
}

#define GST_TYPE_BLOCK_DEINTERLACE_MODE (gst_block_deinterlace_mode_get_type())
static GType gst_block_deinterlace_mode_get_type(void) {
    static GType type = 0;
    static const GEnumValue values[] = {
        {GST_BLOCK_DEINTERLACE_MODE_AUTO,
         "Deinterlace buffers flagged interlaced; progressive caps pass through", "auto"},
        {GST_BLOCK_DEINTERLACE_MODE_INTERLACED, "Deinterlace every buffer", "interlaced"},
        {GST_BLOCK_DEINTERLACE_MODE_DISABLED, "Pass every buffer through", "disabled"},
        {0, NULL, NULL}};
    if (g_once_init_enter(&type)) {
        GType t = g_enum_register_static("GstBlockDeinterlaceModes", values);
        g_once_init_leave(&type, t);
    }
    return type;
}

#define GST_TYPE_BLOCK_DEINTERLACE_FIELDS (gst_block_deinterlace_fields_get_type())
static GType gst_block_deinterlace_fields_get_type(void) {
    static GType type = 0;
    static const GEnumValue values[] = {
        {GST_BLOCK_DEINTERLACE_FIELDS_ALL,
         "All fields: two frames per input frame, in the stream's field order", "all"},
        {GST_BLOCK_DEINTERLACE_FIELDS_TOP, "Top field: one frame per input frame", "top"},
        {GST_BLOCK_DEINTERLACE_FIELDS_BOTTOM, "Bottom field: one frame per input frame", "bottom"},
        {GST_BLOCK_DEINTERLACE_FIELDS_AUTO, "The stream's first field: one frame per input frame",
         "auto"},
        {0, NULL, NULL}};
    if (g_once_init_enter(&type)) {
        GType t = g_enum_register_static("GstBlockDeinterlaceFields", values);
        g_once_init_leave(&type, t);
    }
    return type;
}

#define GST_TYPE_BLOCK_DEINTERLACE_LAYOUT (gst_block_deinterlace_layout_get_type())
static GType gst_block_deinterlace_layout_get_type(void) {
    static GType type = 0;
    static const GEnumValue values[] = {
        {GST_BLOCK_DEINTERLACE_LAYOUT_AUTO,
         "From the caps' field-order, else each buffer's TFF flag", "auto"},
        {GST_BLOCK_DEINTERLACE_LAYOUT_TFF, "Top field first", "tff"},
        {GST_BLOCK_DEINTERLACE_LAYOUT_BFF, "Bottom field first", "bff"},
        {0, NULL, NULL}};
    if (g_once_init_enter(&type)) {
        GType t = g_enum_register_static("GstBlockDeinterlaceFieldLayout", values);
        g_once_init_leave(&type, t);
    }
    return type;
}

/* --- methods and settings ------------------------------------------------------------------ */

static gboolean is_pair_method(gint32 method) {
    return method == DEINT_GROUP_FRAME_SAD_4TAP || method == DEINT_GROUP_FRAME_SAD_BOB;
}

static gboolean is_reference_method(gint32 method) {
    return method >= DEINT_BLOCK_FIELD_SAD_BOB && method <= DEINT_BLOCK_FRAME_SAD_4TAP;
}

/* Frames the method holds back: the first frame waits for its reference, a pair's first
 * frame for its partner. */
static gint held_frames(gint32 method) {
    return is_pair_method(method) || is_reference_method(method) ? 1 : 0;
}

static gboolean double_rate(const Settings* s) {
    return s->fields == GST_BLOCK_DEINTERLACE_FIELDS_ALL;
}

static Settings read_settings(GstBlockDeinterlace* self) {
    GST_OBJECT_LOCK(self);
    Settings s = self->props;
    GST_OBJECT_UNLOCK(self);
    return s;
}

/* The settings that the held frames and the history depend on (mode takes new caps). */
static gboolean same_frame_rules(const Settings* a, const Settings* b) {
    return a->method == b->method && a->fields == b->fields && a->tff == b->tff;
}

/* --- padded planes ------------------------------------------------------------------------- */

static gint round_up(gint value, gint multiple) {
    return (value + multiple - 1) / multiple * multiple;
}

/* Makes the padding a function of the samples alone, as the command-line tool does: extra
 * columns repeat the row's last sample, the rest of the extent is zero, and rows below the
 * picture repeat the row two above (they continue its field). */
static void fill_padding(const GstBlockDeinterlace* self, const FrameView* v, gint n_planes) {
    for (gint p = 0; p < n_planes; ++p) {
        const PlaneGeometry* g = &self->plane[p];
        for (gint r = 0; r < g->height; ++r) {
            guint8* row = v->data[p] + (gsize)r * (gsize)v->stride[p];
            for (gint c = g->width; c < g->work_width; ++c) row[c] = row[g->width - 1];
            memset(row + g->work_width, 0, (gsize)(g->extent - g->work_width));
        }
        for (gint r = g->height; r < g->work_height; ++r) {
            guint8* row = v->data[p] + (gsize)r * (gsize)v->stride[p];
            memcpy(row, row - (gsize)v->stride[p] * (r >= 2 ? 2u : 1u), (gsize)g->extent);
        }
    }
}

static FrameView padded_view(const GstBlockDeinterlace* self, guint8* frame) {
    FrameView v = {{NULL, NULL, NULL}, {0, 0, 0}, TRUE};
    for (gint p = 0; p < self->n_planes; ++p) {
        v.data[p] = frame + self->plane[p].offset;
        v.stride[p] = self->plane[p].stride;
    }
    return v;
}

static void copy_rows(guint8* dst, gint32 dst_stride, const guint8* src, gint32 src_stride,
                      gint bytes, gint rows) {
    for (gint r = 0; r < rows; ++r)
        memcpy(dst + (gsize)r * (gsize)dst_stride, src + (gsize)r * (gsize)src_stride,
               (gsize)bytes);
}

/* Copies the picture of a mapped frame into a padded frame and fills its padding. */
static FrameView load_frame(const GstBlockDeinterlace* self, const GstVideoFrame* frame,
                            guint8* padded) {
    FrameView v = padded_view(self, padded);
    for (gint p = 0; p < self->n_planes; ++p)
        copy_rows(v.data[p], v.stride[p], GST_VIDEO_FRAME_PLANE_DATA(frame, p),
                  GST_VIDEO_FRAME_PLANE_STRIDE(frame, p), self->plane[p].width,
                  self->plane[p].height);
    fill_padding(self, &v, self->n_planes);
    return v;
}

static void store_frame(const GstBlockDeinterlace* self, const FrameView* v, GstVideoFrame* frame) {
    for (gint p = 0; p < self->n_planes; ++p)
        copy_rows(GST_VIDEO_FRAME_PLANE_DATA(frame, p), GST_VIDEO_FRAME_PLANE_STRIDE(frame, p),
                  v->data[p], v->stride[p], self->plane[p].width, self->plane[p].height);
}

/* Whether the library may work on the mapped frame itself: pointers and strides multiples of
 * 4, strides covering the extent, the memory holding the last row's extent, the library's rows
 * the stream's rows, and, for the methods that take a second plane with one stride for both,
 * the stride of the element's own planes. */
static gboolean fits_in_place(const GstBlockDeinterlace* self, const GstVideoFrame* frame) {
    if (!self->rows_fit || gst_buffer_n_memory(frame->buffer) != 1) return FALSE;
    const gboolean same_stride_needed = self->active.method != DEINT_BOB;
    const guint8* base = frame->map[0].data;
    const gsize size = frame->map[0].size;
    for (gint p = 0; p < self->n_planes; ++p) {
        const PlaneGeometry* g = &self->plane[p];
        const guint8* data = GST_VIDEO_FRAME_PLANE_DATA(frame, p);
        const gint32 stride = GST_VIDEO_FRAME_PLANE_STRIDE(frame, p);
        if (((guintptr)data & 3u) != 0 || stride <= 0 || (stride & 3) != 0) return FALSE;
        if (stride < g->extent || (same_stride_needed && stride != g->stride)) return FALSE;
        if (data < base ||
            (gsize)(data - base) + (gsize)(g->height - 1) * (gsize)stride + (gsize)g->extent > size)
            return FALSE;
    }
    return TRUE;
}

/* The planes the library works on for a mapped frame: the frame itself when it fits, else a
 * copy in `padded`. Padding is filled either way. */
static FrameView prepare_frame(const GstBlockDeinterlace* self, const GstVideoFrame* frame,
                               guint8* padded) {
    if (!fits_in_place(self, frame)) {
        GST_LOG_OBJECT(self, "buffer does not meet the library's limits: copy path");
        return load_frame(self, frame, padded);
    }
    FrameView v = {{NULL, NULL, NULL}, {0, 0, 0}, FALSE};
    for (gint p = 0; p < self->n_planes; ++p) {
        v.data[p] = GST_VIDEO_FRAME_PLANE_DATA(frame, p);
        v.stride[p] = GST_VIDEO_FRAME_PLANE_STRIDE(frame, p);
    }
    fill_padding(self, &v, self->n_planes);
    return v;
}

static void finish_frame(const GstBlockDeinterlace* self, const FrameView* v,
                         GstVideoFrame* frame) {
    if (v->copied) store_frame(self, v, frame);
}

/* The luma of a buffer as delivered, with its padding, into one of the history planes. */
static gboolean load_history(GstBlockDeinterlace* self, GstBuffer* buffer, gint index) {
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &self->out_info, buffer, GST_MAP_READ)) return FALSE;
    const PlaneGeometry* g = &self->plane[0];
    FrameView v = {{self->history[index], NULL, NULL}, {g->stride, 0, 0}, TRUE};
    copy_rows(v.data[0], g->stride, GST_VIDEO_FRAME_PLANE_DATA(&frame, 0),
              GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0), g->width, g->height);
    fill_padding(self, &v, 1);
    gst_video_frame_unmap(&frame);
    return TRUE;
}

/* --- library calls ------------------------------------------------------------------------- */

/* Rebuilds `field` (0 top, 1 bottom) of `cur`, given the reference luma (2002-2005) or the
 * partner frame that is rewritten too (2006, 2007). */
static void run_library(const GstBlockDeinterlace* self, FrameView* cur, guint8* reference,
                        FrameView* partner, guint32 field) {
    DeinterlaceParams job;
    memset(&job, 0, sizeof job);
    job.curY = cur->data[0];
    job.lumaStride = cur->stride[0];
    if (self->layout == LAYOUT_PLANAR) {
        job.curU = cur->data[1];
        job.curV = cur->data[2];
        job.chromaStride = cur->stride[1];
    }
    if (reference != NULL) job.refY = reference;
    if (partner != NULL) {
        job.refY = partner->data[0];
        if (self->layout == LAYOUT_PLANAR) {
            job.refU = partner->data[1];
            job.refV = partner->data[2];
        }
    }
    job.chromaFormat = self->chroma_format;
    job.width = self->plane[0].work_width;
    job.height = self->plane[0].work_height;
    job.field = field;
    job.method = self->active.method;
    DeinterlaceSafe(&job);
    if (self->layout == LAYOUT_SEMI) {
        /* Interleaved chroma: line averaging over both components gives the planar bytes. */
        const PlaneGeometry* g = &self->plane[1];
        deint_bob(cur->data[1], cur->stride[1], g->work_width, g->work_height, field == 0);
        if (partner != NULL)
            deint_bob(partner->data[1], partner->stride[1], g->work_width, g->work_height,
                      field == 0);
    }
}

/* --- frame rules --------------------------------------------------------------------------- */

/* The first field kept for a buffer (0 top, 1 bottom), or -1: it passes through. */
static gint first_field(const GstBlockDeinterlace* self, GstBuffer* buffer) {
    const Settings* s = &self->active;
    if (s->mode != GST_BLOCK_DEINTERLACE_MODE_INTERLACED &&
        GST_VIDEO_INFO_INTERLACE_MODE(&self->info) == GST_VIDEO_INTERLACE_MODE_MIXED &&
        !GST_BUFFER_FLAG_IS_SET(buffer, GST_VIDEO_BUFFER_FLAG_INTERLACED))
        return -1;
    if (s->fields == GST_BLOCK_DEINTERLACE_FIELDS_TOP) return 0;
    if (s->fields == GST_BLOCK_DEINTERLACE_FIELDS_BOTTOM) return 1;
    if (s->tff == GST_BLOCK_DEINTERLACE_LAYOUT_TFF) return 0;
    if (s->tff == GST_BLOCK_DEINTERLACE_LAYOUT_BFF) return 1;
    if (self->caps_order == GST_VIDEO_FIELD_ORDER_TOP_FIELD_FIRST) return 0;
    if (self->caps_order == GST_VIDEO_FIELD_ORDER_BOTTOM_FIELD_FIRST) return 1;
    if (self->caps_interlaced)
        return GST_BUFFER_FLAG_IS_SET(buffer, GST_VIDEO_BUFFER_FLAG_TFF) ? 0 : 1;
    return 0;
}

static GstClockTime frame_duration(const GstBlockDeinterlace* self, GstBuffer* buffer) {
    if (GST_BUFFER_DURATION_IS_VALID(buffer)) return GST_BUFFER_DURATION(buffer);
    if (GST_VIDEO_INFO_FPS_N(&self->info) > 0)
        return gst_util_uint64_scale_int(GST_SECOND, GST_VIDEO_INFO_FPS_D(&self->info),
                                         GST_VIDEO_INFO_FPS_N(&self->info));
    return GST_CLOCK_TIME_NONE;
}

/* Timestamps of output `half` (0 or 1) of a buffer at double rate: pts and pts + duration / 2,
 * each half the duration. */
static void set_half_timestamps(const GstBlockDeinterlace* self, GstBuffer* out, GstBuffer* in,
                                gint half) {
    const GstClockTime pts = GST_BUFFER_PTS(in);
    const GstClockTime duration = frame_duration(self, in);
    if (!GST_CLOCK_TIME_IS_VALID(duration)) return;
    const GstClockTime first = duration / 2;
    if (GST_CLOCK_TIME_IS_VALID(pts)) GST_BUFFER_PTS(out) = pts + (half ? first : 0);
    GST_BUFFER_DTS(out) = GST_CLOCK_TIME_NONE;
    GST_BUFFER_DURATION(out) = half ? duration - first : first;
}

static void mark_progressive(GstBuffer* out) {
    GST_BUFFER_FLAG_UNSET(out, GST_VIDEO_BUFFER_FLAG_INTERLACED);
    GST_BUFFER_FLAG_UNSET(out, GST_VIDEO_BUFFER_FLAG_TFF);
    GST_BUFFER_FLAG_UNSET(out, GST_VIDEO_BUFFER_FLAG_RFF);
    GST_BUFFER_FLAG_UNSET(out, GST_VIDEO_BUFFER_FLAG_ONEFIELD);
}

static GstFlowReturn push(GstBlockDeinterlace* self, GstBuffer* out, gboolean dropped) {
    if (dropped) {
        gst_buffer_unref(out);
        return GST_FLOW_OK;
    }
    return gst_pad_push(GST_BASE_TRANSFORM_SRC_PAD(self), out);
}

/* In reverse playback each frame's later field goes out first, so that outputs keep going
 * back in time. */
static gboolean later_field_first(const GstBlockDeinterlace* self) {
    return ((const GstBaseTransform*)self)->segment.rate < 0.0;
}

/* The two outputs of one frame at double rate, timed from the frame's first field on. */
static GstFlowReturn push_fields(GstBlockDeinterlace* self, GstBuffer* first, GstBuffer* second,
                                 gboolean dropped) {
    if (later_field_first(self)) {
        GstBuffer* later = second;
        second = first;
        first = later;
    }
    GstFlowReturn ret = push(self, first, dropped);
    if (ret != GST_FLOW_OK) {
        gst_buffer_unref(second);
        return ret;
    }
    return push(self, second, dropped);
}

/* A buffer that is not deinterlaced: once, or twice at double rate. */
static GstFlowReturn pass(GstBlockDeinterlace* self, GstBuffer* buffer, gboolean dropped) {
    if (!double_rate(&self->active)) return push(self, buffer, dropped);
    GstBuffer* second = gst_buffer_copy(buffer);
    buffer = gst_buffer_make_writable(buffer);
    /* Each output is timed from its own copy of the input's timestamps. */
    set_half_timestamps(self, buffer, buffer, 0);
    set_half_timestamps(self, second, second, 1);
    return push_fields(self, buffer, second, dropped);
}

/* A copy of a mapped frame in a buffer of the element's pool, mapped for writing. */
static GstBuffer* copy_to_pool(GstBlockDeinterlace* self, const GstVideoFrame* src,
                               GstVideoFrame* dst) {
    GstBuffer* out = NULL;
    if (gst_buffer_pool_acquire_buffer(self->pool, &out, NULL) != GST_FLOW_OK) return NULL;
    /* Flags and timestamps only: the pool buffer has its own layout. A discontinuity is marked
     * on the first of the outputs alone. */
    gst_buffer_copy_into(out, src->buffer,
                         (GstBufferCopyFlags)(GST_BUFFER_COPY_FLAGS | GST_BUFFER_COPY_TIMESTAMPS),
                         0, (gsize)-1);
    GST_BUFFER_FLAG_UNSET(out, GST_BUFFER_FLAG_DISCONT);
    if (!gst_video_frame_map(dst, &self->out_info, out, GST_MAP_READWRITE)) {
        gst_buffer_unref(out);
        return NULL;
    }
    gst_video_frame_copy(dst, src);
    return out;
}

static GstFlowReturn map_failed(GstBlockDeinterlace* self, GstBuffer* a, GstBuffer* b) {
    GST_ELEMENT_ERROR(self, CORE, FAILED, ("Cannot map or allocate a video frame"), (NULL));
    if (a != NULL) gst_buffer_unref(a);
    if (b != NULL) gst_buffer_unref(b);
    return GST_FLOW_ERROR;
}

/* One input frame against a reference luma plane (or none): one output, or two at double
 * rate, each rebuilt from the frame as delivered. */
static GstFlowReturn run_single(GstBlockDeinterlace* self, GstBuffer* buffer, guint8* reference,
                                gboolean dropped) {
    const gint first = first_field(self, buffer);
    if (first < 0) return pass(self, buffer, dropped);
    if (dropped) {
        gst_buffer_unref(buffer);
        return GST_FLOW_OK;
    }
    const gboolean two = double_rate(&self->active);
    buffer = gst_buffer_make_writable(buffer);
    GstVideoFrame frame, copy;
    if (!gst_video_frame_map(&frame, &self->out_info, buffer, GST_MAP_READWRITE))
        return map_failed(self, buffer, NULL);
    GstBuffer* second = NULL;
    if (two) {
        /* The second output is copied before the first field is rebuilt. */
        second = copy_to_pool(self, &frame, &copy);
        if (second == NULL) {
            gst_video_frame_unmap(&frame);
            return map_failed(self, buffer, NULL);
        }
    }
    FrameView v = prepare_frame(self, &frame, self->work[0]);
    run_library(self, &v, reference, NULL, (guint32)first);
    finish_frame(self, &v, &frame);
    gst_video_frame_unmap(&frame);
    mark_progressive(buffer);
    if (!two) return push(self, buffer, FALSE);

    FrameView w = prepare_frame(self, &copy, self->work[1]);
    run_library(self, &w, reference, NULL, (guint32)(1 - first));
    finish_frame(self, &w, &copy);
    gst_video_frame_unmap(&copy);
    mark_progressive(second);
    set_half_timestamps(self, buffer, buffer, 0);
    set_half_timestamps(self, second, second, 1);
    return push_fields(self, buffer, second, FALSE);
}

/* Two frames deinterlaced together, keeping the first frame's first field; `second` NULL pairs
 * the first frame with a copy of itself, and only its own outputs are pushed. */
static GstFlowReturn run_pair(GstBlockDeinterlace* self, GstBuffer* first_buf,
                              gboolean first_dropped, GstBuffer* second_buf,
                              gboolean second_dropped) {
    gint field = first_field(self, first_buf);
    if (field < 0) field = 0;
    const gboolean two = double_rate(&self->active);
    GstBuffer* bufs[4] = {gst_buffer_make_writable(first_buf), NULL,
                          second_buf ? gst_buffer_make_writable(second_buf) : NULL, NULL};
    const gboolean dropped[4] = {first_dropped, first_dropped, second_dropped, second_dropped};
    GstVideoFrame frames[4];
    gboolean mapped[4] = {FALSE, FALSE, FALSE, FALSE};
    gboolean ok = TRUE;
    /* The first frame's fields, then the second frame's. */
    for (gint i = 0; i < 4 && ok; i += 2) {
        if (bufs[i] == NULL) continue;
        mapped[i] = ok =
            gst_video_frame_map(&frames[i], &self->out_info, bufs[i], GST_MAP_READWRITE);
        if (ok && two) {
            bufs[i + 1] = copy_to_pool(self, &frames[i], &frames[i + 1]);
            mapped[i + 1] = ok = bufs[i + 1] != NULL;
        }
    }
    if (ok) {
        /* Every copy is made before anything is rebuilt. */
        FrameView a = prepare_frame(self, &frames[0], self->work[0]);
        FrameView b = bufs[2] ? prepare_frame(self, &frames[2], self->work[1])
                              : load_frame(self, &frames[0], self->work[1]);
        FrameView c, d;
        if (two) {
            c = prepare_frame(self, &frames[1], self->work[2]);
            d = bufs[3] ? prepare_frame(self, &frames[3], self->work[3])
                        : load_frame(self, &frames[1], self->work[3]);
        }
        run_library(self, &a, NULL, &b, (guint32)field);
        finish_frame(self, &a, &frames[0]);
        if (bufs[2]) finish_frame(self, &b, &frames[2]);
        if (two) {
            run_library(self, &c, NULL, &d, (guint32)(1 - field));
            finish_frame(self, &c, &frames[1]);
            if (bufs[3]) finish_frame(self, &d, &frames[3]);
        }
    }
    for (gint i = 0; i < 4; ++i)
        if (mapped[i]) gst_video_frame_unmap(&frames[i]);
    if (!ok) {
        for (gint i = 0; i < 4; ++i)
            if (bufs[i] != NULL) gst_buffer_unref(bufs[i]);
        return map_failed(self, NULL, NULL);
    }
    GstFlowReturn ret = GST_FLOW_OK;
    /* Each frame's outputs in time order, later field first in reverse playback (where the
     * first frame of the pair is the later one already). */
    const gint swap = two && later_field_first(self) ? 1 : 0;
    for (gint k = 0; k < 4; ++k) {
        const gint i = k ^ swap;
        if (bufs[i] == NULL) continue;
        if (ret != GST_FLOW_OK) {
            gst_buffer_unref(bufs[i]);
            continue;
        }
        mark_progressive(bufs[i]);
        if (two) set_half_timestamps(self, bufs[i], bufs[i], i & 1);
        ret = push(self, bufs[i], dropped[i]);
    }
    return ret;
}

/* Outputs what is held back: a first frame waiting for its reference (compared with itself)
 * or the odd frame of a pair (paired with a copy of itself). */
static GstFlowReturn drain(GstBlockDeinterlace* self) {
    GstBuffer* held = self->pending;
    if (held == NULL) return GST_FLOW_OK;
    self->pending = NULL;
    const gint32 method = self->active.method;
    if (is_pair_method(method)) return run_pair(self, held, self->pending_dropped, NULL, FALSE);
    if (!load_history(self, held, self->current)) return map_failed(self, held, NULL);
    self->have_history = TRUE;
    return run_single(self, held, self->history[self->current], self->pending_dropped);
}

/* Forgets the history: the next frame starts afresh (start, flush, discont, caps change). */
static void reset_history(GstBlockDeinterlace* self) {
    gst_clear_buffer(&self->pending);
    self->have_history = FALSE;
}

/* A buffer without a video meta in the input layout, moved to a pool buffer in the output
 * layout (only when the two differ). */
static GstBuffer* to_output_layout(GstBlockDeinterlace* self, GstBuffer* buffer) {
    if (!self->relayout || gst_buffer_get_video_meta(buffer) != NULL) return buffer;
    GstVideoFrame in, out;
    GstBuffer* moved = NULL;
    if (gst_video_frame_map(&in, &self->info, buffer, GST_MAP_READ)) {
        moved = copy_to_pool(self, &in, &out);
        if (moved != NULL) {
            gst_video_frame_unmap(&out);
            if (GST_BUFFER_IS_DISCONT(buffer)) GST_BUFFER_FLAG_SET(moved, GST_BUFFER_FLAG_DISCONT);
        }
        gst_video_frame_unmap(&in);
    }
    gst_buffer_unref(buffer);
    return moved;
}

static GstFlowReturn process(GstBlockDeinterlace* self, GstBuffer* buffer, gboolean dropped) {
    buffer = to_output_layout(self, buffer);
    if (buffer == NULL) return map_failed(self, NULL, NULL);
    const gint32 method = self->active.method;
    if (is_pair_method(method)) {
        if (first_field(self, buffer) < 0) {
            /* A progressive frame of a mixed stream takes no part in pairing. */
            GstFlowReturn ret = drain(self);
            if (ret != GST_FLOW_OK) {
                gst_buffer_unref(buffer);
                return ret;
            }
            return pass(self, buffer, dropped);
        }
        if (self->pending == NULL) {
            self->pending = buffer;
            self->pending_dropped = dropped;
            return GST_FLOW_OK;
        }
        GstBuffer* first = self->pending;
        self->pending = NULL;
        return run_pair(self, first, self->pending_dropped, buffer, dropped);
    }
    if (is_reference_method(method)) {
        if (!self->have_history && self->pending == NULL) {
            /* The first frame is compared with the second: wait for it. */
            self->pending = buffer;
            self->pending_dropped = dropped;
            return GST_FLOW_OK;
        }
        const gint next = 1 - self->current;
        if (!load_history(self, buffer, next)) return map_failed(self, buffer, NULL);
        if (self->pending != NULL) {
            GstBuffer* first = self->pending;
            self->pending = NULL;
            if (!load_history(self, first, self->current)) return map_failed(self, first, buffer);
            self->have_history = TRUE;
            GstFlowReturn ret = run_single(self, first, self->history[next], self->pending_dropped);
            if (ret != GST_FLOW_OK) {
                gst_buffer_unref(buffer);
                return ret;
            }
        }
        GstFlowReturn ret = run_single(self, buffer, self->history[self->current], dropped);
        self->current = next;
        return ret;
    }
    return run_single(self, buffer, NULL, dropped);
}

/* --- allocation ---------------------------------------------------------------------------- */

static void free_planes(GstBlockDeinterlace* self) {
    free(self->memory);
    self->memory = NULL;
    memset(self->work, 0, sizeof self->work);
    memset(self->history, 0, sizeof self->history);
    self->n_work = 0;
}

/* Allocates the padded frames and history planes the active settings need. */
static gboolean allocate_planes(GstBlockDeinterlace* self) {
    free_planes(self);
    const gint32 method = self->active.method;
    const gint n_work = (is_pair_method(method) ? 2 : 1) * (double_rate(&self->active) ? 2 : 1);
    const gint n_history = is_reference_method(method) ? 2 : 0;
    const gsize luma = round_up(
        (gint)((gsize)self->plane[0].stride * (gsize)self->plane[0].work_height), PLANE_ALIGN);
    const gsize bytes = (gsize)n_work * self->padded_size + (gsize)n_history * luma;
    if (posix_memalign((void**)&self->memory, PLANE_ALIGN, bytes) != 0) {
        self->memory = NULL;
        return FALSE;
    }
    memset(self->memory, 0, bytes);
    guint8* next = self->memory;
    for (gint i = 0; i < n_work; ++i, next += self->padded_size) self->work[i] = next;
    for (gint i = 0; i < n_history; ++i, next += luma) self->history[i] = next;
    self->n_work = n_work;
    self->current = 0;
    return TRUE;
}

/* The alignment that pads every row to what any method may touch: width rounded up to 32, so
 * that luma covers its 16-sample blocks and every chroma plane at least 16 bytes in groups of
 * 8, with strides multiples of 16. */
static void make_alignment(const GstVideoInfo* info, GstVideoAlignment* align) {
    gst_video_alignment_reset(align);
    const gint width = GST_VIDEO_INFO_WIDTH(info);
    const gint work_width = width + (width & 1);
    align->padding_right = (guint)(round_up(MAX(work_width, 32), 32) - width);
    for (gint i = 0; i < GST_VIDEO_MAX_PLANES; ++i) align->stride_align[i] = 15;
}

static gboolean configure_geometry(GstBlockDeinterlace* self, const GstVideoInfo* info) {
    self->info = *info;
    const GstVideoFormat format = GST_VIDEO_INFO_FORMAT(info);
    const gint width = GST_VIDEO_INFO_WIDTH(info);
    const gint height = GST_VIDEO_INFO_HEIGHT(info);
    const gint work_width = width + (width & 1);
    gboolean half_width = TRUE, half_height = TRUE;
    switch (format) {
        case GST_VIDEO_FORMAT_I420:
        case GST_VIDEO_FORMAT_YV12:
            self->layout = LAYOUT_PLANAR;
            self->chroma_format = 0;
            break;
        case GST_VIDEO_FORMAT_Y42B:
            self->layout = LAYOUT_PLANAR;
            self->chroma_format = 1;
            half_height = FALSE;
            break;
        case GST_VIDEO_FORMAT_Y444:
            self->layout = LAYOUT_PLANAR;
            self->chroma_format = 2;
            half_width = half_height = FALSE;
            break;
        case GST_VIDEO_FORMAT_NV12:
        case GST_VIDEO_FORMAT_NV21:
            self->layout = LAYOUT_SEMI;
            self->chroma_format = 2;
            break;
        case GST_VIDEO_FORMAT_GRAY8:
            self->layout = LAYOUT_GRAY;
            self->chroma_format = 2;
            break;
        default:
            return FALSE;
    }
    self->n_planes = (gint)GST_VIDEO_INFO_N_PLANES(info);
    /* 4:2:0 needs a luma height that is a multiple of 4 so that chroma has whole field pairs;
     * other heights are rounded up in the padded frames, whose extra rows continue each field. */
    const gint work_height = round_up(height, half_height && self->layout != LAYOUT_GRAY ? 4 : 2);
    self->rows_fit = work_height == height;

    GstVideoInfo padded = *info;
    make_alignment(info, &self->alignment);
    if (!gst_video_info_align(&padded, &self->alignment)) return FALSE;
    gsize offset = 0;
    self->needs_padding = FALSE;
    for (gint p = 0; p < self->n_planes; ++p) {
        PlaneGeometry* g = &self->plane[p];
        if (p == 0) {
            g->width = width;
            g->work_width = work_width;
            g->height = height;
            g->work_height = work_height;
        } else if (self->layout == LAYOUT_SEMI) {
            g->width = g->work_width = work_width; /* two bytes per chroma sample pair */
            g->height = GST_VIDEO_INFO_COMP_HEIGHT(info, 1);
            g->work_height = work_height / 2;
        } else {
            g->width = GST_VIDEO_INFO_COMP_WIDTH(info, p);
            g->work_width = half_width ? work_width / 2 : work_width;
            g->height = GST_VIDEO_INFO_COMP_HEIGHT(info, p);
            g->work_height = half_height ? work_height / 2 : work_height;
        }
        /* Line averaging: max(16, width rounded up to 8); blocks: width rounded up to 16. */
        g->extent = MAX(16, round_up(g->work_width, 8));
        if (p == 0) g->extent = MAX(g->extent, round_up(g->work_width, 16));
        const gint32 stride = GST_VIDEO_INFO_PLANE_STRIDE(info, p);
        if (stride < g->extent || (stride & 3) != 0) self->needs_padding = TRUE;
    }
    /* The element's planes take GStreamer's default strides when they meet the library's
     * limits, so that frames in the default layout work in place with any method; otherwise
     * rows padded by the alignment, which the pool proposed upstream uses too. */
    for (gint p = 0; p < self->n_planes; ++p) {
        PlaneGeometry* g = &self->plane[p];
        g->stride = GST_VIDEO_INFO_PLANE_STRIDE(self->needs_padding ? &padded : info, p);
        if (g->stride < g->extent || (g->stride & 3) != 0) return FALSE;
        g->offset = offset;
        offset += (gsize)round_up(g->stride * g->work_height, PLANE_ALIGN);
    }
    self->padded_size = offset;
    self->caps_interlaced = GST_VIDEO_INFO_IS_INTERLACED(info);
    self->caps_order = GST_VIDEO_INFO_FIELD_ORDER(info);
    return TRUE;
}

/* A pool of frames in the caps' layout, padded to the library's limits when `padded`. */
static GstBufferPool* make_pool(GstBlockDeinterlace* self, GstCaps* caps, guint size,
                                guint min_buffers, gboolean padded) {
    GstBufferPool* pool = gst_video_buffer_pool_new();
    GstStructure* config = gst_buffer_pool_get_config(pool);
    gst_buffer_pool_config_set_params(config, caps, size, min_buffers, 0);
    GstAllocationParams params;
    gst_allocation_params_init(&params);
    params.align = 15;
    gst_buffer_pool_config_set_allocator(config, NULL, &params);
    if (padded) {
        gst_buffer_pool_config_add_option(config, GST_BUFFER_POOL_OPTION_VIDEO_META);
        gst_buffer_pool_config_add_option(config, GST_BUFFER_POOL_OPTION_VIDEO_ALIGNMENT);
        gst_buffer_pool_config_set_video_alignment(config, &self->alignment);
    }
    if (!gst_buffer_pool_set_config(pool, config)) {
        gst_object_unref(pool);
        return NULL;
    }
    return pool;
}

static void release_pool(GstBlockDeinterlace* self) {
    if (self->pool == NULL) return;
    gst_buffer_pool_set_active(self->pool, FALSE);
    gst_clear_object(&self->pool);
}

/* The pool of the element's own outputs (the second output of double rate, frames moved to
 * the output layout): GStreamer's default layout, which every peer reads (some that announce
 * video metas still write rows at the default strides). Where that layout falls short of the
 * library's limits, those frames take the copy path. */
static gboolean configure_pool(GstBlockDeinterlace* self) {
    release_pool(self);
    if (!double_rate(&self->active) && !self->relayout) return TRUE;
    GstCaps* caps = gst_video_info_to_caps(&self->out_info);
    self->pool = make_pool(self, caps, (guint)GST_VIDEO_INFO_SIZE(&self->out_info), 0, FALSE);
    gst_caps_unref(caps);
    return self->pool != NULL && gst_buffer_pool_set_active(self->pool, TRUE);
}

/* Sets the history, the padded planes and the pool up for the active settings. */
static gboolean configure_state(GstBlockDeinterlace* self) {
    reset_history(self);
    return allocate_planes(self) && configure_pool(self);
}

/* Whether downstream reads strides from the video meta: then padded frames may go there. The
 * base class sends no allocation query downstream for an in-place element, so this one does. */
static void check_downstream(GstBlockDeinterlace* self) {
    if (self->downstream_checked) return;
    GstCaps* caps = gst_video_info_to_caps(&self->out_info);
    GstQuery* query = gst_query_new_allocation(caps, FALSE);
    gst_caps_unref(caps);
    gboolean meta = FALSE;
    if (gst_pad_peer_query(GST_BASE_TRANSFORM_SRC_PAD(self), query))
        meta = gst_query_find_allocation_meta(query, GST_VIDEO_META_API_TYPE, NULL);
    gst_query_unref(query);
    self->downstream_checked = TRUE;
    self->downstream_meta = meta;
}

/* --- GstBaseTransform and GstVideoFilter ----------------------------------------------------- */

static gboolean is_passthrough(const Settings* s, const GstVideoInfo* in) {
    return s->mode == GST_BLOCK_DEINTERLACE_MODE_DISABLED ||
           (s->mode == GST_BLOCK_DEINTERLACE_MODE_AUTO && !GST_VIDEO_INFO_IS_INTERLACED(in));
}

static gboolean gst_block_deinterlace_set_info(GstVideoFilter* filter, GstCaps* incaps,
                                               GstVideoInfo* in_info, GstCaps* outcaps,
                                               GstVideoInfo* out_info) {
    (void)incaps;
    (void)outcaps;
    GstBlockDeinterlace* self = GST_BLOCK_DEINTERLACE(filter);
    /* New caps from a new mode: what is held goes out first (new caps from upstream were
     * drained at their event already). */
    if (self->configured && self->pending != NULL) drain(self);
    self->active = read_settings(self);
    const gboolean passthrough = is_passthrough(&self->active, in_info);
    gst_base_transform_set_passthrough(GST_BASE_TRANSFORM(filter), passthrough);
    self->out_info = *out_info;
    /* Interlaced 4:2:0 frames round their height up to 4 in the default layout, progressive
     * ones to 2: frames without a video meta then move to the output layout first. */
    self->relayout = FALSE;
    for (guint p = 0; p < GST_VIDEO_INFO_N_PLANES(in_info); ++p)
        if (GST_VIDEO_INFO_PLANE_OFFSET(in_info, p) != GST_VIDEO_INFO_PLANE_OFFSET(out_info, p) ||
            GST_VIDEO_INFO_PLANE_STRIDE(in_info, p) != GST_VIDEO_INFO_PLANE_STRIDE(out_info, p))
            self->relayout = !passthrough;
    if (!configure_geometry(self, in_info)) {
        GST_ERROR_OBJECT(self, "unsupported video layout");
        return FALSE;
    }
    if (!configure_state(self)) {
        GST_ERROR_OBJECT(self, "cannot allocate the padded frames");
        return FALSE;
    }
    self->configured = TRUE;
    self->downstream_checked = FALSE;
    return TRUE;
}

/* Interlaced input: progressive output without a field order, at twice the frame rate when
 * every field becomes a frame. Progressive input in mode auto also passes as it is. */
static GstCaps* gst_block_deinterlace_transform_caps(GstBaseTransform* trans,
                                                     GstPadDirection direction, GstCaps* caps,
                                                     GstCaps* filter) {
    GstBlockDeinterlace* self = GST_BLOCK_DEINTERLACE(trans);
    const Settings s = read_settings(self);
    GstCaps* result = gst_caps_new_empty();
    for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
        const GstStructure* in = gst_caps_get_structure(caps, i);
        GstCapsFeatures* features = gst_caps_get_features(caps, i);
        if (s.mode == GST_BLOCK_DEINTERLACE_MODE_DISABLED) {
            result = gst_caps_merge_structure_full(
                result, gst_structure_copy(in), features ? gst_caps_features_copy(features) : NULL);
            continue;
        }
        GstStructure* out = gst_structure_copy(in);
        if (direction == GST_PAD_SINK) {
            gst_structure_set(out, "interlace-mode", G_TYPE_STRING, "progressive", NULL);
            gst_structure_remove_field(out, "field-order");
            gint n = 0, d = 0;
            if (s.fields == GST_BLOCK_DEINTERLACE_FIELDS_ALL) {
                if (gst_structure_get_fraction(in, "framerate", &n, &d) && n > 0 &&
                    n <= G_MAXINT / 2)
                    gst_structure_set(out, "framerate", GST_TYPE_FRACTION, n * 2, d, NULL);
                else
                    gst_structure_remove_field(out, "framerate");
            }
            if (s.mode == GST_BLOCK_DEINTERLACE_MODE_AUTO) {
                const gchar* mode = gst_structure_get_string(in, "interlace-mode");
                if (mode == NULL || g_str_equal(mode, "progressive")) {
                    /* Progressive input passes through as it is. */
                    GstStructure* same = gst_structure_copy(in);
                    gst_structure_set(same, "interlace-mode", G_TYPE_STRING, "progressive", NULL);
                    result = gst_caps_merge_structure_full(
                        result, same, features ? gst_caps_features_copy(features) : NULL);
                }
            }
        } else {
            gst_structure_remove_fields(out, "interlace-mode", "field-order", NULL);
            if (s.fields == GST_BLOCK_DEINTERLACE_FIELDS_ALL)
                gst_structure_remove_field(out, "framerate");
        }
        result = gst_caps_merge_structure_full(result, out,
                                               features ? gst_caps_features_copy(features) : NULL);
    }
    if (filter != NULL) {
        GstCaps* both = gst_caps_intersect_full(filter, result, GST_CAPS_INTERSECT_FIRST);
        gst_caps_unref(result);
        result = both;
    }
    GST_DEBUG_OBJECT(self, "%s caps %" GST_PTR_FORMAT " -> %" GST_PTR_FORMAT,
                     direction == GST_PAD_SINK ? "sink" : "src", (void*)caps, (void*)result);
    return result;
}

/* Upstream gets a pool in the layout of the element's own planes, so that frames go in place,
 * padded to the library's limits when the default layout falls short of them. */
static gboolean gst_block_deinterlace_propose_allocation(GstBaseTransform* trans,
                                                         GstQuery* decide_query, GstQuery* query) {
    (void)decide_query;
    GstBlockDeinterlace* self = GST_BLOCK_DEINTERLACE(trans);
    GstCaps* caps = NULL;
    gboolean need_pool = FALSE;
    gst_query_parse_allocation(query, &caps, &need_pool);
    if (!self->configured || caps == NULL) return TRUE;
    GstVideoInfo layout = self->info;
    if (self->needs_padding) {
        /* Padded strides reach downstream in the frames rebuilt in place: only if it reads
         * them from the video meta. */
        check_downstream(self);
        if (!self->downstream_meta) return TRUE;
        gst_query_add_allocation_meta(query, GST_VIDEO_META_API_TYPE, NULL);
        if (!gst_video_info_align(&layout, &self->alignment)) return FALSE;
    }
    if (need_pool) {
        /* The held frame, the one being rebuilt and one in flight. */
        GstBufferPool* pool =
            make_pool(self, caps, (guint)GST_VIDEO_INFO_SIZE(&layout), 3, self->needs_padding);
        if (pool == NULL) return FALSE;
        gst_query_add_allocation_pool(query, pool, (guint)GST_VIDEO_INFO_SIZE(&layout), 3, 0);
        gst_object_unref(pool);
    }
    return TRUE;
}

/* Takes each input buffer (after the base class's QoS decision), runs the frame rules and
 * pushes what is ready. A buffer that QoS drops still becomes the next reference. */
static GstFlowReturn gst_block_deinterlace_submit_input_buffer(GstBaseTransform* trans,
                                                               gboolean is_discont,
                                                               GstBuffer* input) {
    GstBlockDeinterlace* self = GST_BLOCK_DEINTERLACE(trans);
    gst_buffer_ref(input);
    GstFlowReturn ret = GST_BASE_TRANSFORM_CLASS(gst_block_deinterlace_parent_class)
                            ->submit_input_buffer(trans, is_discont, input);
    gboolean dropped = FALSE;
    if (ret == GST_BASE_TRANSFORM_FLOW_DROPPED) {
        dropped = TRUE;
    } else if (ret != GST_FLOW_OK) {
        gst_buffer_unref(input);
        return ret;
    } else {
        gst_clear_buffer(&trans->queued_buf);
    }
    if (!self->configured) {
        gst_buffer_unref(input);
        return GST_FLOW_NOT_NEGOTIATED;
    }
    if (gst_base_transform_is_passthrough(trans)) return push(self, input, dropped);

    const Settings now = read_settings(self);
    if (!same_frame_rules(&now, &self->active)) {
        /* New settings: what is held goes out under the old ones, then the history restarts. */
        ret = drain(self);
        self->active.method = now.method;
        self->active.fields = now.fields;
        self->active.tff = now.tff;
        if (ret == GST_FLOW_OK && !configure_state(self)) ret = map_failed(self, NULL, NULL);
        if (ret != GST_FLOW_OK) {
            gst_buffer_unref(input);
            return ret;
        }
    }
    if (GST_BUFFER_FLAG_IS_SET(input, GST_BUFFER_FLAG_DISCONT) &&
        (self->pending != NULL || self->have_history)) {
        ret = drain(self);
        reset_history(self);
        if (ret != GST_FLOW_OK) {
            gst_buffer_unref(input);
            return ret;
        }
    }
    ret = process(self, input, dropped);
    return ret == GST_BASE_TRANSFORM_FLOW_DROPPED ? GST_FLOW_OK : ret;
}

/* Every output was pushed by submit_input_buffer. */
static GstFlowReturn gst_block_deinterlace_generate_output(GstBaseTransform* trans,
                                                           GstBuffer** out) {
    (void)trans;
    *out = NULL;
    return GST_FLOW_OK;
}

static gboolean gst_block_deinterlace_sink_event(GstBaseTransform* trans, GstEvent* event) {
    GstBlockDeinterlace* self = GST_BLOCK_DEINTERLACE(trans);
    switch (GST_EVENT_TYPE(event)) {
        case GST_EVENT_EOS:
        case GST_EVENT_CAPS:
            /* What is held goes out before the end or under the caps it came with. */
            if (self->configured) {
                drain(self);
                reset_history(self);
            }
            break;
        case GST_EVENT_FLUSH_STOP:
            reset_history(self);
            break;
        default:
            break;
    }
    return GST_BASE_TRANSFORM_CLASS(gst_block_deinterlace_parent_class)->sink_event(trans, event);
}

static gboolean gst_block_deinterlace_query(GstBaseTransform* trans, GstPadDirection direction,
                                            GstQuery* query) {
    GstBlockDeinterlace* self = GST_BLOCK_DEINTERLACE(trans);
    if (direction != GST_PAD_SRC || GST_QUERY_TYPE(query) != GST_QUERY_LATENCY ||
        gst_base_transform_is_passthrough(trans))
        return GST_BASE_TRANSFORM_CLASS(gst_block_deinterlace_parent_class)
            ->query(trans, direction, query);
    if (!gst_pad_peer_query(GST_BASE_TRANSFORM_SINK_PAD(trans), query)) return FALSE;
    gboolean live = FALSE;
    GstClockTime min = 0, max = GST_CLOCK_TIME_NONE;
    gst_query_parse_latency(query, &live, &min, &max);
    /* The frames held back before an output can be made. */
    const Settings s = read_settings(self);
    GstClockTime held = 0;
    if (self->configured && GST_VIDEO_INFO_FPS_N(&self->info) > 0)
        held = gst_util_uint64_scale_int((guint64)held_frames(s.method) * GST_SECOND,
                                         GST_VIDEO_INFO_FPS_D(&self->info),
                                         GST_VIDEO_INFO_FPS_N(&self->info));
    GST_DEBUG_OBJECT(self, "latency: %" GST_TIME_FORMAT " held", GST_TIME_ARGS(held));
    min += held;
    if (GST_CLOCK_TIME_IS_VALID(max)) max += held;
    gst_query_set_latency(query, live, min, max);
    return TRUE;
}

static gboolean gst_block_deinterlace_stop(GstBaseTransform* trans) {
    GstBlockDeinterlace* self = GST_BLOCK_DEINTERLACE(trans);
    reset_history(self);
    release_pool(self);
    free_planes(self);
    self->configured = FALSE;
    return TRUE;
}

/* --- GObject ------------------------------------------------------------------------------- */

static void gst_block_deinterlace_set_property(GObject* object, guint prop_id, const GValue* value,
                                               GParamSpec* pspec) {
    GstBlockDeinterlace* self = GST_BLOCK_DEINTERLACE(object);
    gboolean caps_change = FALSE;
    GST_OBJECT_LOCK(self);
    switch (prop_id) {
        case PROP_METHOD:
            self->props.method = g_value_get_enum(value);
            break;
        case PROP_MODE:
            self->props.mode = (GstBlockDeinterlaceMode)g_value_get_enum(value);
            caps_change = TRUE;
            break;
        case PROP_FIELDS:
            caps_change = (self->props.fields == GST_BLOCK_DEINTERLACE_FIELDS_ALL) !=
                          (g_value_get_enum(value) == GST_BLOCK_DEINTERLACE_FIELDS_ALL);
            self->props.fields = (GstBlockDeinterlaceFields)g_value_get_enum(value);
            break;
        case PROP_TFF:
            self->props.tff = (GstBlockDeinterlaceLayout)g_value_get_enum(value);
            break;
        default:
            G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
            break;
    }
    GST_OBJECT_UNLOCK(self);
    if (caps_change) gst_base_transform_reconfigure_src(GST_BASE_TRANSFORM(self));
}

static void gst_block_deinterlace_get_property(GObject* object, guint prop_id, GValue* value,
                                               GParamSpec* pspec) {
    GstBlockDeinterlace* self = GST_BLOCK_DEINTERLACE(object);
    GST_OBJECT_LOCK(self);
    switch (prop_id) {
        case PROP_METHOD:
            g_value_set_enum(value, self->props.method);
            break;
        case PROP_MODE:
            g_value_set_enum(value, self->props.mode);
            break;
        case PROP_FIELDS:
            g_value_set_enum(value, self->props.fields);
            break;
        case PROP_TFF:
            g_value_set_enum(value, self->props.tff);
            break;
        default:
            G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
            break;
    }
    GST_OBJECT_UNLOCK(self);
}

static void gst_block_deinterlace_finalize(GObject* object) {
    GstBlockDeinterlace* self = GST_BLOCK_DEINTERLACE(object);
    reset_history(self);
    release_pool(self);
    free_planes(self);
    G_OBJECT_CLASS(gst_block_deinterlace_parent_class)->finalize(object);
}

static void gst_block_deinterlace_class_init(GstBlockDeinterlaceClass* klass) {
    GObjectClass* gobject_class = G_OBJECT_CLASS(klass);
    GstElementClass* element_class = GST_ELEMENT_CLASS(klass);
    GstBaseTransformClass* trans_class = GST_BASE_TRANSFORM_CLASS(klass);
    GstVideoFilterClass* filter_class = GST_VIDEO_FILTER_CLASS(klass);

    gobject_class->set_property = gst_block_deinterlace_set_property;
    gobject_class->get_property = gst_block_deinterlace_get_property;
    gobject_class->finalize = gst_block_deinterlace_finalize;

    const GParamFlags flags = (GParamFlags)(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
    g_object_class_install_property(
        gobject_class, PROP_METHOD,
        g_param_spec_enum("method", "Method",
                          "Deinterlacing method: a libdeinterlace identifier (2004) or its short "
                          "name (field-sad-4tap). 2002 to 2005 compare each frame with the "
                          "previous one, 2006 and 2007 work on pairs of frames",
                          GST_TYPE_BLOCK_DEINTERLACE_METHOD, GST_BLOCK_DEINTERLACE_DEFAULT_METHOD,
                          flags));
    g_object_class_install_property(
        gobject_class, PROP_MODE,
        g_param_spec_enum("mode", "Mode",
                          "Which buffers to deinterlace: auto deinterlaces interlaced caps (on "
                          "mixed caps only buffers flagged interlaced) and passes progressive "
                          "caps through; interlaced deinterlaces every buffer; disabled none",
                          GST_TYPE_BLOCK_DEINTERLACE_MODE, DEFAULT_MODE, flags));
    g_object_class_install_property(
        gobject_class, PROP_FIELDS,
        g_param_spec_enum("fields", "Fields",
                          "Fields kept: all gives one frame per field at twice the frame rate; "
                          "top, bottom or auto (the first in time) one frame per input frame",
                          GST_TYPE_BLOCK_DEINTERLACE_FIELDS, DEFAULT_FIELDS, flags));
    g_object_class_install_property(
        gobject_class, PROP_TFF,
        g_param_spec_enum("tff", "Field order",
                          "Which field comes first in time: auto takes the caps' field-order, "
                          "else each buffer's TFF flag",
                          GST_TYPE_BLOCK_DEINTERLACE_LAYOUT, DEFAULT_TFF, flags));

    gst_element_class_set_static_metadata(
        element_class, "Block deinterlacer", "Filter/Effect/Video/Deinterlace",
        "Motion-adaptive block deinterlacing in place with libdeinterlace", "libdeinterlace");
    gst_element_class_add_static_pad_template(element_class, &sink_template);
    gst_element_class_add_static_pad_template(element_class, &src_template);

    trans_class->transform_caps = GST_DEBUG_FUNCPTR(gst_block_deinterlace_transform_caps);
    trans_class->propose_allocation = GST_DEBUG_FUNCPTR(gst_block_deinterlace_propose_allocation);
    trans_class->submit_input_buffer = GST_DEBUG_FUNCPTR(gst_block_deinterlace_submit_input_buffer);
    trans_class->generate_output = GST_DEBUG_FUNCPTR(gst_block_deinterlace_generate_output);
    trans_class->sink_event = GST_DEBUG_FUNCPTR(gst_block_deinterlace_sink_event);
    trans_class->query = GST_DEBUG_FUNCPTR(gst_block_deinterlace_query);
    trans_class->stop = GST_DEBUG_FUNCPTR(gst_block_deinterlace_stop);
    filter_class->set_info = GST_DEBUG_FUNCPTR(gst_block_deinterlace_set_info);

    gst_type_mark_as_plugin_api(GST_TYPE_BLOCK_DEINTERLACE_METHOD, 0);
    gst_type_mark_as_plugin_api(GST_TYPE_BLOCK_DEINTERLACE_MODE, 0);
    gst_type_mark_as_plugin_api(GST_TYPE_BLOCK_DEINTERLACE_FIELDS, 0);
    gst_type_mark_as_plugin_api(GST_TYPE_BLOCK_DEINTERLACE_LAYOUT, 0);
}

static void gst_block_deinterlace_init(GstBlockDeinterlace* self) {
    self->props.method = GST_BLOCK_DEINTERLACE_DEFAULT_METHOD;
    self->props.mode = DEFAULT_MODE;
    self->props.fields = DEFAULT_FIELDS;
    self->props.tff = DEFAULT_TFF;
    self->active = self->props;
}

static gboolean plugin_init(GstPlugin* plugin) {
    GST_DEBUG_CATEGORY_INIT(gst_block_deinterlace_debug, "blockdeinterlace", 0,
                            "libdeinterlace block deinterlacer");
    return gst_element_register(plugin, "blockdeinterlace", GST_RANK_NONE,
                                GST_TYPE_BLOCK_DEINTERLACE);
}

#ifndef PACKAGE
#define PACKAGE "libdeinterlace"
#endif

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, blockdeinterlace,
                  "Motion-adaptive block deinterlacing with libdeinterlace", plugin_init,
                  DEINT_GST_VERSION, "BSD", "libdeinterlace", "libdeinterlace")
