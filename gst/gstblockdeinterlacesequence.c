/* SPDX-License-Identifier: BSD-2-Clause */
/* gstblockdeinterlacesequence.c: the frame rules carried out on buffers: held frames, double
 * rate, timestamps.
 *
 * Which frame is the reference, which frames pair and which field each output keeps come from
 * the host layer's sequencer, as in the command-line tool, so that both give the same bytes for
 * the same input.
 */
#include "gstblockdeinterlacesequence.h"

#include <stdlib.h>
#include <string.h>

#include "gstblockdeinterlaceframes.h"

GST_DEBUG_CATEGORY_EXTERN(gst_block_deinterlace_debug);
#define GST_CAT_DEFAULT gst_block_deinterlace_debug

gint gst_block_deinterlace_held_frames(gint32 method) {
    return deint_host_role(method) == DEINT_HOST_ROLE_ALONE ? 0 : 1;
}

gboolean gst_block_deinterlace_double_rate(const GstBlockDeinterlaceSettings* s) {
    return s->double_rate;
}

/* Whether the history keeps whole frames: the method reads the reference's chroma and the frame
 * has chroma of its own (planar or interleaved). */
static gboolean history_has_chroma(const GstBlockDeinterlace* self) {
    return deint_host_reads_reference_chroma(self->active.method) &&
           self->geometry.host.plane_count > 1;
}

/* The luma of a buffer as delivered, with its padding, into one of the history planes (the whole
 * frame, when the history keeps chroma). */
static gboolean load_history(GstBlockDeinterlace* self, GstBuffer* buffer, gint index) {
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &self->out_info, buffer, GST_MAP_READ)) return FALSE;
    if (history_has_chroma(self))
        gst_block_deinterlace_view_load(&self->geometry, &frame, self->history[index]);
    else
        gst_block_deinterlace_load_luma(&self->geometry, &frame, self->history[index]);
    gst_video_frame_unmap(&frame);
    return TRUE;
}

/* The first field kept for a buffer (0 top, 1 bottom), or -1: it passes through. */
static gint first_field(const GstBlockDeinterlace* self, GstBuffer* buffer) {
    const GstBlockDeinterlaceSettings* s = &self->active;
    if (s->mode != GST_BLOCK_DEINTERLACE_MODE_INTERLACED &&
        GST_VIDEO_INFO_INTERLACE_MODE(&self->info) == GST_VIDEO_INTERLACE_MODE_MIXED &&
        !GST_BUFFER_FLAG_IS_SET(buffer, GST_VIDEO_BUFFER_FLAG_INTERLACED))
        return -1;
    /* auto at one frame per input frame keeps the top field, as GStreamer's deinterlace does. */
    if (s->fields == GST_BLOCK_DEINTERLACE_FIELDS_TOP ||
        (s->fields == GST_BLOCK_DEINTERLACE_FIELDS_AUTO && !s->double_rate))
        return 0;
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

GstFlowReturn gst_block_deinterlace_push(GstBlockDeinterlace* self, GstBuffer* out,
                                         gboolean dropped) {
    if (dropped) {
        gst_buffer_unref(out);
        return GST_FLOW_OK;
    }
    g_atomic_pointer_add(&self->produced, 1);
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
    GstFlowReturn ret = gst_block_deinterlace_push(self, first, dropped);
    if (ret != GST_FLOW_OK) {
        gst_buffer_unref(second);
        return ret;
    }
    return gst_block_deinterlace_push(self, second, dropped);
}

/* A buffer that is not deinterlaced: once, or twice at double rate. */
static GstFlowReturn pass(GstBlockDeinterlace* self, GstBuffer* buffer, gboolean dropped) {
    if (!gst_block_deinterlace_double_rate(&self->active))
        return gst_block_deinterlace_push(self, buffer, dropped);
    GstBuffer* second = gst_buffer_copy(buffer);
    buffer = gst_buffer_make_writable(buffer);
    /* Each output is timed from its own copy of the input's timestamps. */
    set_half_timestamps(self, buffer, buffer, 0);
    set_half_timestamps(self, second, second, 1);
    return push_fields(self, buffer, second, dropped);
}

/* The planes of `src` into `dst` (same format and size): each plane in one memcpy when the two
 * strides agree (the bytes between rows go along), else row by row. gst_video_frame_copy does
 * the same rows at about half memcpy's speed, which was most of the cost of fields=all. */
static void copy_planes(GstVideoFrame* dst, const GstVideoFrame* src) {
    const GstVideoFormatInfo* format = dst->info.finfo;
    for (guint p = 0; p < GST_VIDEO_FRAME_N_PLANES(dst); ++p) {
        gint components[GST_VIDEO_MAX_COMPONENTS];
        gst_video_format_info_component(format, p, components);
        const gsize row = (gsize)GST_VIDEO_FRAME_COMP_WIDTH(dst, components[0]) *
                          (gsize)GST_VIDEO_FRAME_COMP_PSTRIDE(dst, components[0]);
        const gint rows = GST_VIDEO_FRAME_COMP_HEIGHT(dst, components[0]);
        const gint dst_stride = GST_VIDEO_FRAME_PLANE_STRIDE(dst, p);
        const gint src_stride = GST_VIDEO_FRAME_PLANE_STRIDE(src, p);
        guint8* d = GST_VIDEO_FRAME_PLANE_DATA(dst, p);
        const guint8* s = GST_VIDEO_FRAME_PLANE_DATA(src, p);
        if (rows <= 0) continue;
        if (dst_stride == src_stride && dst_stride > 0) {
            memcpy(d, s, (gsize)(rows - 1) * (gsize)dst_stride + row);
            continue;
        }
        for (gint r = 0; r < rows; ++r)
            memcpy(d + (gssize)r * dst_stride, s + (gssize)r * src_stride, row);
    }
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
    copy_planes(dst, src);
    return out;
}

GstFlowReturn gst_block_deinterlace_map_failed(GstBlockDeinterlace* self, GstBuffer* a,
                                               GstBuffer* b) {
    GST_ELEMENT_ERROR(self, CORE, FAILED, ("Cannot map or allocate a video frame"), (NULL));
    if (a != NULL) gst_buffer_unref(a);
    if (b != NULL) gst_buffer_unref(b);
    return GST_FLOW_ERROR;
}

/* One input frame against a reference luma plane (or none): one output, or two at double
 * rate, each rebuilt from the frame as delivered. */
static GstFlowReturn run_single(GstBlockDeinterlace* self, GstBuffer* buffer,
                                const GstBlockDeinterlaceView* reference, gboolean dropped,
                                DeintHostField first) {
    if (dropped) {
        gst_buffer_unref(buffer);
        return GST_FLOW_OK;
    }
    const gboolean two = gst_block_deinterlace_double_rate(&self->active);
    buffer = gst_buffer_make_writable(buffer);
    GstVideoFrame frame, copy;
    if (!gst_video_frame_map(&frame, &self->out_info, buffer, GST_MAP_READWRITE))
        return gst_block_deinterlace_map_failed(self, buffer, NULL);
    GstBuffer* second = NULL;
    if (two) {
        /* The second output is copied before the first field is rebuilt. */
        second = copy_to_pool(self, &frame, &copy);
        if (second == NULL) {
            gst_video_frame_unmap(&frame);
            return gst_block_deinterlace_map_failed(self, buffer, NULL);
        }
    }
    GstBlockDeinterlaceView v = gst_block_deinterlace_view_prepare(
        &self->geometry, self->active.method, &frame, self->work[0]);
    gst_block_deinterlace_run(&self->geometry, self->active.method, &v, reference, (guint32)first,
                              self->scratch);
    gst_block_deinterlace_view_finish(&self->geometry, &v, &frame);
    gst_video_frame_unmap(&frame);
    mark_progressive(buffer);
    if (!two) return gst_block_deinterlace_push(self, buffer, FALSE);

    GstBlockDeinterlaceView w = gst_block_deinterlace_view_prepare(
        &self->geometry, self->active.method, &copy, self->work[1]);
    gst_block_deinterlace_run(&self->geometry, self->active.method, &w, reference,
                              (guint32)(1 - first), self->scratch);
    gst_block_deinterlace_view_finish(&self->geometry, &w, &copy);
    gst_video_frame_unmap(&copy);
    mark_progressive(second);
    set_half_timestamps(self, buffer, buffer, 0);
    set_half_timestamps(self, second, second, 1);
    return push_fields(self, buffer, second, FALSE);
}

/* Two frames deinterlaced together, both keeping `field` first; `second` NULL pairs the first
 * frame with a copy of itself, and only its own outputs are pushed. */
static GstFlowReturn run_pair(GstBlockDeinterlace* self, GstBuffer* first_buf,
                              gboolean first_dropped, GstBuffer* second_buf,
                              gboolean second_dropped, DeintHostField field) {
    const gboolean two = gst_block_deinterlace_double_rate(&self->active);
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
        GstBlockDeinterlaceView a = gst_block_deinterlace_view_prepare(
            &self->geometry, self->active.method, &frames[0], self->work[0]);
        GstBlockDeinterlaceView b =
            bufs[2] ? gst_block_deinterlace_view_prepare(&self->geometry, self->active.method,
                                                         &frames[2], self->work[1])
                    : gst_block_deinterlace_view_load(&self->geometry, &frames[0], self->work[1]);
        GstBlockDeinterlaceView c, d;
        if (two) {
            c = gst_block_deinterlace_view_prepare(&self->geometry, self->active.method, &frames[1],
                                                   self->work[2]);
            d = bufs[3]
                    ? gst_block_deinterlace_view_prepare(&self->geometry, self->active.method,
                                                         &frames[3], self->work[3])
                    : gst_block_deinterlace_view_load(&self->geometry, &frames[1], self->work[3]);
        }
        gst_block_deinterlace_run(&self->geometry, self->active.method, &a, &b, (guint32)field,
                                  self->scratch);
        gst_block_deinterlace_view_finish(&self->geometry, &a, &frames[0]);
        if (bufs[2]) gst_block_deinterlace_view_finish(&self->geometry, &b, &frames[2]);
        if (two) {
            gst_block_deinterlace_run(&self->geometry, self->active.method, &c, &d,
                                      (guint32)(1 - field), self->scratch);
            gst_block_deinterlace_view_finish(&self->geometry, &c, &frames[1]);
            if (bufs[3]) gst_block_deinterlace_view_finish(&self->geometry, &d, &frames[3]);
        }
    }
    for (gint i = 0; i < 4; ++i)
        if (mapped[i]) gst_video_frame_unmap(&frames[i]);
    if (!ok) {
        for (gint i = 0; i < 4; ++i)
            if (bufs[i] != NULL) gst_buffer_unref(bufs[i]);
        return gst_block_deinterlace_map_failed(self, NULL, NULL);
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
        ret = gst_block_deinterlace_push(self, bufs[i], dropped[i]);
    }
    return ret;
}

/* The input buffer a call works on, until a step takes it. */
typedef struct {
    GstBuffer* buffer;
    gboolean dropped;
    gint64 number;
} Input;

/* The buffer of frame `number`: the input, or the held frame; NULL once taken. */
static GstBuffer* take_frame(GstBlockDeinterlace* self, Input* input, gint64 number,
                             gboolean* dropped) {
    GstBuffer* buffer = NULL;
    if (input->buffer != NULL && input->number == number) {
        buffer = input->buffer;
        *dropped = input->dropped;
        input->buffer = NULL;
    } else if (self->pending != NULL && self->pending_number == number) {
        buffer = self->pending;
        *dropped = self->pending_dropped;
        self->pending = NULL;
    }
    return buffer;
}

/* One step of the host layer's sequencer; `reference` steps read the luma kept of that frame. */
static GstFlowReturn run_step(GstBlockDeinterlace* self, const DeintHostStep* step, Input* input) {
    gboolean dropped = FALSE, second_dropped = FALSE;
    GstBuffer* frame = take_frame(self, input, step->frame, &dropped);
    if (frame == NULL) return GST_FLOW_OK;
    switch (step->kind) {
        case DEINT_HOST_STEP_PASS:
            return pass(self, frame, dropped);
        case DEINT_HOST_STEP_SINGLE: {
            if (step->second == DEINT_HOST_NO_FRAME)
                return run_single(self, frame, NULL, dropped, step->fields[0]);
            guint8* kept = self->history[step->second & 1];
            GstBlockDeinterlaceView reference = {
                {kept, NULL, NULL}, {self->geometry.plane[0].stride, 0, 0}, TRUE};
            if (history_has_chroma(self))
                reference = gst_block_deinterlace_view_padded(&self->geometry, kept);
            return run_single(self, frame, &reference, dropped, step->fields[0]);
        }
        case DEINT_HOST_STEP_PAIR: {
            GstBuffer* second = take_frame(self, input, step->second, &second_dropped);
            return run_pair(self, frame, dropped, second, second_dropped, step->fields[0]);
        }
        case DEINT_HOST_STEP_PAIR_ALONE:
            break;
    }
    return run_pair(self, frame, dropped, NULL, FALSE, step->fields[0]);
}

/* The steps in order; after a failure the frames of the rest are released. */
static GstFlowReturn run_steps(GstBlockDeinterlace* self, const DeintHostStep* steps, gint32 count,
                               Input* input) {
    GstFlowReturn ret = GST_FLOW_OK;
    for (gint32 i = 0; i < count; ++i) {
        if (ret == GST_FLOW_OK) {
            ret = run_step(self, &steps[i], input);
            continue;
        }
        gboolean dropped = FALSE;
        GstBuffer* frames[2] = {take_frame(self, input, steps[i].frame, &dropped),
                                take_frame(self, input, steps[i].second, &dropped)};
        for (gint f = 0; f < 2; ++f)
            if (frames[f] != NULL) gst_buffer_unref(frames[f]);
    }
    return ret;
}

GstFlowReturn gst_block_deinterlace_drain(GstBlockDeinterlace* self) {
    DeintHostStep steps[DEINT_HOST_MAX_STEPS];
    const gint32 count = deint_host_sequencer_finish(&self->sequencer, steps);
    Input none = {NULL, FALSE, DEINT_HOST_NO_FRAME};
    return run_steps(self, steps, count, &none);
}

void gst_block_deinterlace_reset_history(GstBlockDeinterlace* self) {
    gst_clear_buffer(&self->pending);
    deint_host_sequencer_init(&self->sequencer, self->active.method,
                              gst_block_deinterlace_double_rate(&self->active));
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

GstFlowReturn gst_block_deinterlace_process(GstBlockDeinterlace* self, GstBuffer* buffer,
                                            gboolean dropped) {
    buffer = to_output_layout(self, buffer);
    if (buffer == NULL) return gst_block_deinterlace_map_failed(self, NULL, NULL);
    Input input = {buffer, dropped, self->next_number++};
    /* Every frame may be the next one's reference: its luma is kept as delivered. */
    if (self->sequencer.role == DEINT_HOST_ROLE_REFERENCE &&
        !load_history(self, buffer, (gint)(input.number & 1)))
        return gst_block_deinterlace_map_failed(self, buffer, NULL);
    const gint first = first_field(self, buffer);
    DeintHostStep steps[DEINT_HOST_MAX_STEPS];
    const gint32 count =
        deint_host_sequencer_push(&self->sequencer, input.number,
                                  first < 0 ? DEINT_HOST_FIELD_NONE : (DeintHostField)first, steps);
    const GstFlowReturn ret = run_steps(self, steps, count, &input);
    if (input.buffer != NULL) {
        /* No step took it: it waits for its reference or partner. */
        self->pending = input.buffer;
        self->pending_dropped = input.dropped;
        self->pending_number = input.number;
    }
    return ret;
}

/* --- planes -------------------------------------------------------------------------------- */

void gst_block_deinterlace_free_planes(GstBlockDeinterlace* self) {
    free(self->memory);
    self->memory = NULL;
    memset(self->work, 0, sizeof self->work);
    memset(self->history, 0, sizeof self->history);
    self->scratch = NULL;
}

gboolean gst_block_deinterlace_allocate_planes(GstBlockDeinterlace* self) {
    gst_block_deinterlace_free_planes(self);
    const DeintHostRole role = deint_host_role(self->active.method);
    const gint n_work = (role == DEINT_HOST_ROLE_PAIR ? 2 : 1) *
                        (gst_block_deinterlace_double_rate(&self->active) ? 2 : 1);
    const gint n_history = role == DEINT_HOST_ROLE_REFERENCE ? 2 : 0;
    const gsize luma =
        gst_block_deinterlace_round_up((gint)((gsize)self->geometry.plane[0].stride *
                                              (gsize)self->geometry.plane[0].host.work_height),
                                       GST_BLOCK_DEINTERLACE_PLANE_ALIGN);
    const gsize kept = history_has_chroma(self) ? self->geometry.padded_size : luma;
    const gsize scratch = gst_block_deinterlace_round_up(
        (gint)deint_host_job_scratch_size(&self->geometry.host, self->active.method),
        GST_BLOCK_DEINTERLACE_PLANE_ALIGN);
    const gsize bytes =
        (gsize)n_work * self->geometry.padded_size + (gsize)n_history * kept + scratch;
    if (posix_memalign((void**)&self->memory, GST_BLOCK_DEINTERLACE_PLANE_ALIGN, bytes) != 0) {
        self->memory = NULL;
        return FALSE;
    }
    memset(self->memory, 0, bytes);
    guint8* next = self->memory;
    for (gint i = 0; i < n_work; ++i, next += self->geometry.padded_size) self->work[i] = next;
    for (gint i = 0; i < n_history; ++i, next += kept) self->history[i] = next;
    self->scratch = scratch > 0 ? next : NULL;
    return TRUE;
}
