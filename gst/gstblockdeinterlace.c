/* SPDX-License-Identifier: BSD-2-Clause */
/* gstblockdeinterlace.c: the blockdeinterlace element: caps, allocation, events and properties. */

/**
 * SECTION:element-blockdeinterlace
 * @title: blockdeinterlace
 *
 * Deinterlaces video in place with libdeinterlace's motion-adaptive block methods, giving
 * byte for byte the frames of the library's command-line tool on the same input. Each frame
 * keeps one field and rebuilds the other: with #GstBlockDeinterlace:fields=all, the default,
 * every field becomes a frame, at twice the frame rate; `fields=first` gives one frame per input
 * frame, as the tool does by default. The values of `fields` mean what GStreamer's deinterlace
 * means by them (`auto`: all fields if downstream takes twice the frame rate, else the top
 * field). The methods that read a reference compare each frame with the previous one and the
 * pair methods work on pairs of frames, so these hold one frame back and the latency query
 * reports one frame (for the reference methods only the first frame after a start, a flush, a
 * new segment or a DISCONT waits, but it would be late by that much); line averaging (`bob`)
 * holds nothing.
 *
 * Progressive caps pass through untouched in the default mode. On `mixed` caps only buffers
 * flagged interlaced are rebuilt. Interleaved caps without `field-order` take each buffer's
 * TFF flag: a buffer without it is bottom field first.
 *
 * ## Example launch lines
 * |[
 * gst-launch-1.0 videotestsrc pattern=ball ! interlace field-pattern=1:1 ! blockdeinterlace
 * fields=all ! videoconvert ! autovideosink
 * ]| A test pattern, interlaced and then deinterlaced, displayed at the field rate.
 * |[
 * gst-launch-1.0 filesrc location=in.ts ! decodebin ! blockdeinterlace method=pair-4tap
 * fields=first ! videoconvert ! x264enc ! mp4mux ! filesink location=out.mp4
 * ]| A file deinterlaced in pairs of frames and re-encoded at its frame rate.
 */
#include "gstblockdeinterlace.h"

#include "gstblockdeinterlacesequence.h"

GST_DEBUG_CATEGORY(gst_block_deinterlace_debug);
#define GST_CAT_DEFAULT gst_block_deinterlace_debug

enum { PROP_0, PROP_METHOD, PROP_MODE, PROP_FIELDS, PROP_TFF };

#define DEFAULT_PROP_METHOD DEINT_HOST_DEFAULT_METHOD
#define DEFAULT_PROP_MODE GST_BLOCK_DEINTERLACE_MODE_AUTO
#define DEFAULT_PROP_FIELDS GST_BLOCK_DEINTERLACE_FIELDS_ALL
#define DEFAULT_PROP_TFF GST_BLOCK_DEINTERLACE_LAYOUT_AUTO

#define VIDEO_CAPS GST_VIDEO_CAPS_MAKE(GST_BLOCK_DEINTERLACE_FORMATS)
/* The source pad is progressive, except with mode disabled, where interlaced caps pass too. */
#define PAD_CAPS VIDEO_CAPS ", interlace-mode = (string) { progressive, interleaved, mixed }"
static GstStaticPadTemplate sink_template =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS(PAD_CAPS));
static GstStaticPadTemplate src_template =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS(PAD_CAPS));

G_DEFINE_TYPE(GstBlockDeinterlace, gst_block_deinterlace, GST_TYPE_VIDEO_FILTER)

/* --- enums ------------------------------------------------------------------------------- */

#define GST_TYPE_BLOCK_DEINTERLACE_METHOD (gst_block_deinterlace_method_get_type())
/* The host layer's methods: values the library's identifiers, nicks the short names every host
 * takes, names the display names of the library's catalogue or of the host table. Method 2008 is
 * left out: it leaves luma unchanged, which no pipeline wants. */
static GType gst_block_deinterlace_method_get_type(void) {
    static GType type = 0;
    static DeinterlaceMethodInfo catalogue[DEINT_CATALOGUE_SIZE];
    if (g_once_init_enter(&type)) {
        gint32 catalogued = 0;
        InitDeinterlaceSafe(catalogue, &catalogued);
        /* One value per method of the host table and the terminator; kept for the process, as
         * a registered type's values are. */
        GEnumValue* values = g_new0(GEnumValue, deint_host_method_count() + 1);
        gint n = 0;
        for (gint32 i = 0; i < deint_host_method_count(); ++i) {
            const DeintHostMethod* method = deint_host_method_at(i);
            if (method->id == DEINT_TRY) continue;
            const gchar* name = method->display_name != NULL ? method->display_name : method->name;
            for (gint32 c = 0; c < catalogued; ++c)
                if (catalogue[c].id == method->id) name = catalogue[c].name;
            values[n].value = method->id;
            values[n].value_name = name;
            values[n].value_nick = method->name;
            ++n;
        }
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
        {GST_BLOCK_DEINTERLACE_FIELDS_AUTO,
         "All fields if downstream takes twice the frame rate, else the top field", "auto"},
        {GST_BLOCK_DEINTERLACE_FIELDS_FIRST,
         "The field that comes first in time: one frame per input frame", "first"},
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

/* --- settings ---------------------------------------------------------------------------- */

static GstBlockDeinterlaceSettings read_settings(GstBlockDeinterlace* self) {
    GST_OBJECT_LOCK(self);
    GstBlockDeinterlaceSettings s = self->props;
    GST_OBJECT_UNLOCK(self);
    return s;
}

/* Whether `fields` gives one frame per field under the negotiated caps: always for all, for auto
 * when downstream took twice the input's frame rate (or the input has none). */
static gboolean resolve_double_rate(GstBlockDeinterlaceFields fields, const GstVideoInfo* in,
                                    const GstVideoInfo* out) {
    if (fields == GST_BLOCK_DEINTERLACE_FIELDS_ALL) return TRUE;
    if (fields != GST_BLOCK_DEINTERLACE_FIELDS_AUTO) return FALSE;
    if (GST_VIDEO_INFO_FPS_N(in) <= 0) return TRUE;
    return (gint64)GST_VIDEO_INFO_FPS_N(out) * GST_VIDEO_INFO_FPS_D(in) ==
           2 * (gint64)GST_VIDEO_INFO_FPS_N(in) * GST_VIDEO_INFO_FPS_D(out);
}

/* Which output rates a value of `fields` may negotiate: 1 one frame per input frame, 2 one per
 * field, 3 either (auto). */
static gint rates_of(GstBlockDeinterlaceFields fields) {
    return fields == GST_BLOCK_DEINTERLACE_FIELDS_ALL    ? 2
           : fields == GST_BLOCK_DEINTERLACE_FIELDS_AUTO ? 3
                                                         : 1;
}

/* The settings that the held frames and the history depend on (mode takes new caps). */
static gboolean same_frame_rules(const GstBlockDeinterlaceSettings* a,
                                 const GstBlockDeinterlaceSettings* b) {
    return a->method == b->method && a->fields == b->fields && a->tff == b->tff;
}

/* --- allocation ---------------------------------------------------------------------------- */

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
        gst_buffer_pool_config_set_video_alignment(config, &self->geometry.alignment);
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
    if (!gst_block_deinterlace_double_rate(&self->active) && !self->relayout) return TRUE;
    GstCaps* caps = gst_video_info_to_caps(&self->out_info);
    self->pool = make_pool(self, caps, (guint)GST_VIDEO_INFO_SIZE(&self->out_info), 0, FALSE);
    gst_caps_unref(caps);
    return self->pool != NULL && gst_buffer_pool_set_active(self->pool, TRUE);
}

/* Sets the history, the padded planes and the pool up for the active settings. */
static gboolean configure_state(GstBlockDeinterlace* self) {
    gst_block_deinterlace_reset_history(self);
    return gst_block_deinterlace_allocate_planes(self) && configure_pool(self);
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

static gboolean is_passthrough(const GstBlockDeinterlaceSettings* s, const GstVideoInfo* in) {
    return s->mode == GST_BLOCK_DEINTERLACE_MODE_DISABLED ||
           (s->mode == GST_BLOCK_DEINTERLACE_MODE_AUTO && !GST_VIDEO_INFO_IS_INTERLACED(in));
}

/* What is held goes out before new caps or the end, and the history restarts. A fatal flow
 * return (an error, caps that do not fit) fails the caller; a flushing, finished or unlinked
 * downstream does not. */
static gboolean drain_held(GstBlockDeinterlace* self, const gchar* before) {
    const GstFlowReturn ret = gst_block_deinterlace_drain(self);
    gst_block_deinterlace_reset_history(self);
    if (ret == GST_FLOW_OK) return TRUE;
    GST_DEBUG_OBJECT(self, "held frame before %s: %s", before, gst_flow_get_name(ret));
    return ret >= GST_FLOW_EOS;
}

static gboolean gst_block_deinterlace_set_info(GstVideoFilter* filter, GstCaps* incaps,
                                               GstVideoInfo* in_info, GstCaps* outcaps,
                                               GstVideoInfo* out_info) {
    (void)incaps;
    (void)outcaps;
    GstBlockDeinterlace* self = GST_BLOCK_DEINTERLACE(filter);
    /* New caps from a new mode: what is held goes out first (new caps from upstream were
     * drained at their event already). */
    if (self->configured && self->pending != NULL && !drain_held(self, "new caps")) return FALSE;
    self->active = read_settings(self);
    self->active.double_rate = resolve_double_rate(self->active.fields, in_info, out_info);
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
    self->info = *in_info;
    if (!gst_block_deinterlace_geometry_init(&self->geometry, in_info)) {
        GST_ERROR_OBJECT(self, "unsupported video layout");
        return FALSE;
    }
    self->caps_interlaced = GST_VIDEO_INFO_IS_INTERLACED(in_info);
    self->caps_order = GST_VIDEO_INFO_FIELD_ORDER(in_info);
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
static GstCaps* transform_caps(GstBlockDeinterlace* self,
                               const GstBlockDeinterlaceSettings* settings,
                               GstPadDirection direction, GstCaps* caps, GstCaps* filter) {
    const GstBlockDeinterlaceSettings s = *settings;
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
            if (rates_of(s.fields) & 2) {
                /* Twice the rate; with auto, the input's rate after it, for a downstream that
                 * does not take twice. */
                GstStructure* same = rates_of(s.fields) & 1 ? gst_structure_copy(out) : NULL;
                if (gst_structure_get_fraction(in, "framerate", &n, &d) && n > 0 &&
                    n <= G_MAXINT / 2) {
                    gst_structure_set(out, "framerate", GST_TYPE_FRACTION, n * 2, d, NULL);
                } else {
                    gst_structure_remove_field(out, "framerate");
                    gst_clear_structure(&same);
                }
                if (same != NULL) {
                    result = gst_caps_merge_structure_full(
                        result, out, features ? gst_caps_features_copy(features) : NULL);
                    out = same;
                }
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
            if (rates_of(s.fields) & 2) gst_structure_remove_field(out, "framerate");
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

static GstCaps* gst_block_deinterlace_transform_caps(GstBaseTransform* trans,
                                                     GstPadDirection direction, GstCaps* caps,
                                                     GstCaps* filter) {
    GstBlockDeinterlace* self = GST_BLOCK_DEINTERLACE(trans);
    const GstBlockDeinterlaceSettings s = read_settings(self);
    return transform_caps(self, &s, direction, caps, filter);
}

/* A caps query, as the base class answers it (the filter through to the other side, the peer's
 * caps back), but with one reading of the properties: a mode set meanwhile from another thread
 * must not answer the way out under one mode and the way back under the other, which leaves
 * nothing in common. */
static GstCaps* query_caps(GstBlockDeinterlace* self, GstPadDirection direction, GstCaps* filter) {
    const GstBlockDeinterlaceSettings s = read_settings(self);
    GstBaseTransform* trans = GST_BASE_TRANSFORM(self);
    GstPad* pad = direction == GST_PAD_SRC ? trans->srcpad : trans->sinkpad;
    GstPad* other = direction == GST_PAD_SRC ? trans->sinkpad : trans->srcpad;
    GstCaps* templ = gst_pad_get_pad_template_caps(pad);
    GstCaps* other_templ = gst_pad_get_pad_template_caps(other);
    GstCaps* peer_filter = NULL;
    if (filter != NULL) {
        GstCaps* through = transform_caps(self, &s, direction, filter, NULL);
        peer_filter = gst_caps_intersect_full(through, other_templ, GST_CAPS_INTERSECT_FIRST);
        gst_caps_unref(through);
    }
    GstCaps* peer = gst_pad_peer_query_caps(other, peer_filter);
    if (peer_filter != NULL) gst_caps_unref(peer_filter);
    GstCaps* peer_in_templ = gst_caps_intersect_full(peer, other_templ, GST_CAPS_INTERSECT_FIRST);
    gst_caps_unref(peer);
    GstCaps* back = transform_caps(self, &s, GST_PAD_DIRECTION(other), peer_in_templ, filter);
    gst_caps_unref(peer_in_templ);
    GstCaps* caps = gst_caps_intersect_full(back, templ, GST_CAPS_INTERSECT_FIRST);
    gst_caps_unref(back);
    gst_caps_unref(templ);
    gst_caps_unref(other_templ);
    return caps;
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
    if (self->geometry.needs_padding) {
        /* Padded strides reach downstream in the frames rebuilt in place: only if it reads
         * them from the video meta. */
        check_downstream(self);
        if (!self->downstream_meta) return TRUE;
        gst_query_add_allocation_meta(query, GST_VIDEO_META_API_TYPE, NULL);
        if (!gst_video_info_align(&layout, &self->geometry.alignment)) return FALSE;
    }
    if (need_pool) {
        /* The held frame, the one being rebuilt and one in flight. */
        GstBufferPool* pool = make_pool(self, caps, (guint)GST_VIDEO_INFO_SIZE(&layout), 3,
                                        self->geometry.needs_padding);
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
    if (gst_base_transform_is_passthrough(trans))
        return gst_block_deinterlace_push(self, input, dropped);

    const GstBlockDeinterlaceSettings now = read_settings(self);
    if (!same_frame_rules(&now, &self->active)) {
        /* New settings: what is held goes out under the old ones, then the history restarts. */
        ret = gst_block_deinterlace_drain(self);
        self->active.method = now.method;
        self->active.fields = now.fields;
        self->active.tff = now.tff;
        self->active.double_rate = resolve_double_rate(now.fields, &self->info, &self->out_info);
        if (ret == GST_FLOW_OK && !configure_state(self))
            ret = gst_block_deinterlace_map_failed(self, NULL, NULL);
        if (ret != GST_FLOW_OK) {
            gst_buffer_unref(input);
            return ret;
        }
    }
    if (GST_BUFFER_FLAG_IS_SET(input, GST_BUFFER_FLAG_DISCONT) &&
        (self->pending != NULL || self->sequencer.previous != DEINT_HOST_NO_FRAME)) {
        ret = gst_block_deinterlace_drain(self);
        gst_block_deinterlace_reset_history(self);
        if (ret != GST_FLOW_OK) {
            gst_buffer_unref(input);
            return ret;
        }
    }
    ret = gst_block_deinterlace_process(self, input, dropped);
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
        case GST_EVENT_EOS: {
            /* The end goes downstream even when the held frame could not. */
            const gboolean drained = !self->configured || drain_held(self, "EOS");
            return GST_BASE_TRANSFORM_CLASS(gst_block_deinterlace_parent_class)
                       ->sink_event(trans, event) &&
                   drained;
        }
        case GST_EVENT_CAPS:
            /* The held frame goes out under the caps it came with. */
            if (self->configured && !drain_held(self, "new caps")) {
                gst_event_unref(event);
                return FALSE;
            }
            break;
        case GST_EVENT_SEGMENT: {
            /* A new segment without a flush (a non-flushing or segment seek, the next stream of
             * a concat): what is held goes out in the segment it belongs to, and the new
             * segment's first frame starts afresh, as after a flush. */
            const gboolean drained = !self->configured || drain_held(self, "a new segment");
            return GST_BASE_TRANSFORM_CLASS(gst_block_deinterlace_parent_class)
                       ->sink_event(trans, event) &&
                   drained;
        }
        case GST_EVENT_FLUSH_STOP:
            gst_block_deinterlace_reset_history(self);
            break;
        default:
            break;
    }
    return GST_BASE_TRANSFORM_CLASS(gst_block_deinterlace_parent_class)->sink_event(trans, event);
}

static gboolean gst_block_deinterlace_query(GstBaseTransform* trans, GstPadDirection direction,
                                            GstQuery* query) {
    GstBlockDeinterlace* self = GST_BLOCK_DEINTERLACE(trans);
    if (GST_QUERY_TYPE(query) == GST_QUERY_CAPS) {
        GstCaps* filter = NULL;
        gst_query_parse_caps(query, &filter);
        GstCaps* caps = query_caps(self, direction, filter);
        gst_query_set_caps_result(query, caps);
        gst_caps_unref(caps);
        return TRUE;
    }
    if (direction != GST_PAD_SRC || GST_QUERY_TYPE(query) != GST_QUERY_LATENCY ||
        gst_base_transform_is_passthrough(trans))
        return GST_BASE_TRANSFORM_CLASS(gst_block_deinterlace_parent_class)
            ->query(trans, direction, query);
    if (!gst_pad_peer_query(GST_BASE_TRANSFORM_SINK_PAD(trans), query)) return FALSE;
    gboolean live = FALSE;
    GstClockTime min = 0, max = GST_CLOCK_TIME_NONE;
    gst_query_parse_latency(query, &live, &min, &max);
    /* The frames held back before an output can be made. */
    const GstBlockDeinterlaceSettings s = read_settings(self);
    GstClockTime held = 0;
    if (self->configured && GST_VIDEO_INFO_FPS_N(&self->info) > 0)
        held = gst_util_uint64_scale_int(
            (guint64)gst_block_deinterlace_held_frames(s.method) * GST_SECOND,
            GST_VIDEO_INFO_FPS_D(&self->info), GST_VIDEO_INFO_FPS_N(&self->info));
    GST_DEBUG_OBJECT(self, "latency: %" GST_TIME_FORMAT " held", GST_TIME_ARGS(held));
    min += held;
    if (GST_CLOCK_TIME_IS_VALID(max)) max += held;
    gst_query_set_latency(query, live, min, max);
    return TRUE;
}

/* The base class counts the buffers its own output path pushes, and this element pushes its
 * outputs itself: its QoS messages say how many buffers the element produced. */
static gboolean gst_block_deinterlace_post_message(GstElement* element, GstMessage* message) {
    GstBlockDeinterlace* self = GST_BLOCK_DEINTERLACE(element);
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_QOS &&
        GST_MESSAGE_SRC(message) == GST_OBJECT(element) && gst_message_is_writable(message)) {
        GstFormat format = GST_FORMAT_UNDEFINED;
        guint64 processed = 0, dropped = 0;
        gst_message_parse_qos_stats(message, &format, &processed, &dropped);
        if (format == GST_FORMAT_BUFFERS)
            gst_message_set_qos_stats(message, GST_FORMAT_BUFFERS,
                                      (guint64)g_atomic_pointer_get(&self->produced), dropped);
    }
    return GST_ELEMENT_CLASS(gst_block_deinterlace_parent_class)->post_message(element, message);
}

static gboolean gst_block_deinterlace_start(GstBaseTransform* trans) {
    g_atomic_pointer_set(&GST_BLOCK_DEINTERLACE(trans)->produced, 0);
    return TRUE;
}

static gboolean gst_block_deinterlace_stop(GstBaseTransform* trans) {
    GstBlockDeinterlace* self = GST_BLOCK_DEINTERLACE(trans);
    gst_block_deinterlace_reset_history(self);
    release_pool(self);
    gst_block_deinterlace_free_planes(self);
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
            caps_change = rates_of(self->props.fields) !=
                          rates_of((GstBlockDeinterlaceFields)g_value_get_enum(value));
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
    gst_block_deinterlace_reset_history(self);
    release_pool(self);
    gst_block_deinterlace_free_planes(self);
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
                          "name (field-sad-4tap). The methods that read a reference compare "
                          "each frame with the previous one, the pair methods work on pairs of "
                          "frames",
                          GST_TYPE_BLOCK_DEINTERLACE_METHOD, DEFAULT_PROP_METHOD, flags));
    g_object_class_install_property(
        gobject_class, PROP_MODE,
        g_param_spec_enum("mode", "Mode",
                          "Which buffers to deinterlace: auto deinterlaces interlaced caps (on "
                          "mixed caps only buffers flagged interlaced) and passes progressive "
                          "caps through; interlaced deinterlaces every buffer; disabled none",
                          GST_TYPE_BLOCK_DEINTERLACE_MODE, DEFAULT_PROP_MODE, flags));
    g_object_class_install_property(
        gobject_class, PROP_FIELDS,
        g_param_spec_enum("fields", "Fields",
                          "Fields kept, as in GStreamer's deinterlace: all (default) gives one "
                          "frame per field at twice the frame rate; top, bottom one frame per "
                          "input frame; auto all if downstream takes twice the frame rate, else "
                          "top; first one frame per input frame, keeping the field that comes "
                          "first in time (the command-line tool's default)",
                          GST_TYPE_BLOCK_DEINTERLACE_FIELDS, DEFAULT_PROP_FIELDS, flags));
    g_object_class_install_property(
        gobject_class, PROP_TFF,
        g_param_spec_enum("tff", "Field order",
                          "Which field comes first in time: auto takes the caps' field-order, "
                          "else on interlaced caps each buffer's TFF flag (none: bottom first); "
                          "progressive caps deinterlaced with mode interlaced keep the top field",
                          GST_TYPE_BLOCK_DEINTERLACE_LAYOUT, DEFAULT_PROP_TFF, flags));

    gst_element_class_set_static_metadata(
        element_class, "Block deinterlacer", "Filter/Effect/Video/Deinterlace",
        "Motion-adaptive block deinterlacing in place with libdeinterlace",
        "The libdeinterlace developers");
    gst_element_class_add_static_pad_template(element_class, &sink_template);
    gst_element_class_add_static_pad_template(element_class, &src_template);

    trans_class->transform_caps = GST_DEBUG_FUNCPTR(gst_block_deinterlace_transform_caps);
    trans_class->propose_allocation = GST_DEBUG_FUNCPTR(gst_block_deinterlace_propose_allocation);
    trans_class->submit_input_buffer = GST_DEBUG_FUNCPTR(gst_block_deinterlace_submit_input_buffer);
    trans_class->generate_output = GST_DEBUG_FUNCPTR(gst_block_deinterlace_generate_output);
    trans_class->sink_event = GST_DEBUG_FUNCPTR(gst_block_deinterlace_sink_event);
    trans_class->query = GST_DEBUG_FUNCPTR(gst_block_deinterlace_query);
    trans_class->start = GST_DEBUG_FUNCPTR(gst_block_deinterlace_start);
    trans_class->stop = GST_DEBUG_FUNCPTR(gst_block_deinterlace_stop);
    element_class->post_message = GST_DEBUG_FUNCPTR(gst_block_deinterlace_post_message);
    filter_class->set_info = GST_DEBUG_FUNCPTR(gst_block_deinterlace_set_info);

    gst_type_mark_as_plugin_api(GST_TYPE_BLOCK_DEINTERLACE_METHOD, 0);
    gst_type_mark_as_plugin_api(GST_TYPE_BLOCK_DEINTERLACE_MODE, 0);
    gst_type_mark_as_plugin_api(GST_TYPE_BLOCK_DEINTERLACE_FIELDS, 0);
    gst_type_mark_as_plugin_api(GST_TYPE_BLOCK_DEINTERLACE_LAYOUT, 0);
}

static void gst_block_deinterlace_init(GstBlockDeinterlace* self) {
    self->props.method = DEFAULT_PROP_METHOD;
    self->props.mode = DEFAULT_PROP_MODE;
    self->props.fields = DEFAULT_PROP_FIELDS;
    self->props.tff = DEFAULT_PROP_TFF;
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

/* The project has no web address: the origin is GStreamer's word for that. */
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, blockdeinterlace,
                  "Motion-adaptive block deinterlacing with libdeinterlace", plugin_init,
                  DEINT_GST_VERSION, "BSD", "libdeinterlace", "Unknown package origin")
