/* SPDX-License-Identifier: BSD-2-Clause */
/* gstblockdeinterlaceframes.c: padded planes, the in-place check and the library calls. */
#include "gstblockdeinterlaceframes.h"

#include <string.h>

#include "deinterlace.h"

/* Turns a mapped video frame into plane pointers and strides the deinterlacing library can work
   on, runs one job on them and brings the result back. A frame that passes the layout check is
   worked on where it lies; otherwise its rows are copied into a padded frame supplied by the
   caller. Padding is filled from the samples before a job runs. For each frame the order is
   prepare, run, finish, then unmap, since a view only borrows its memory and holds pointers into
   the mapping or the padded frame. */
GST_DEBUG_CATEGORY_EXTERN(gst_block_deinterlace_debug);
#define GST_CAT_DEFAULT gst_block_deinterlace_debug

/* The padding of every plane, as every host pads: a function of the samples alone. */
static void fill_padding(const GstBlockDeinterlaceGeometry* geometry,
                         const GstBlockDeinterlaceView* v, gint n_planes) {
    for (gint p = 0; p < n_planes; ++p) {
        const DeintHostPlane* plane = &geometry->plane[p].host;
        deint_host_fill_padding(v->data[p], v->stride[p], plane, plane->extent);
    }
}

/* Computes addresses only and reads no samples. Planes past plane_count keep NULL and stride 0,
   which host_frame later passes on as they are. */
static GstBlockDeinterlaceView padded_view(const GstBlockDeinterlaceGeometry* g, guint8* frame) {
    GstBlockDeinterlaceView v = {{NULL, NULL, NULL}, {0, 0, 0}, TRUE};
    for (gint p = 0; p < g->host.plane_count; ++p) {
        v.data[p] = frame + g->plane[p].offset;
        v.stride[p] = g->plane[p].stride;
    }
    return v;
}

/* Copies `bytes` of each row and leaves the rest of the destination's stride untouched, so padding
   never travels with the samples in either direction. */
static void copy_rows(guint8* dst, gint32 dst_stride, const guint8* src, gint32 src_stride,
                      gint bytes, gint rows) {
    for (gint r = 0; r < rows; ++r)
        memcpy(dst + (gsize)r * (gsize)dst_stride, src + (gsize)r * (gsize)src_stride,
               (gsize)bytes);
}

GstBlockDeinterlaceView gst_block_deinterlace_view_load(const GstBlockDeinterlaceGeometry* g,
                                                        const GstVideoFrame* frame,
                                                        guint8* padded) {
    GstBlockDeinterlaceView v = padded_view(g, padded);
    for (gint p = 0; p < g->host.plane_count; ++p)
        copy_rows(v.data[p], v.stride[p], GST_VIDEO_FRAME_PLANE_DATA(frame, p),
                  GST_VIDEO_FRAME_PLANE_STRIDE(frame, p), g->plane[p].host.width,
                  g->plane[p].host.height);
    /* Must follow the row copy: the padding is derived from the samples just written. */
    fill_padding(g, &v, g->host.plane_count);
    return v;
}

void gst_block_deinterlace_view_finish(const GstBlockDeinterlaceGeometry* g,
                                       const GstBlockDeinterlaceView* v, GstVideoFrame* frame) {
    /* An in-place view was rebuilt directly in the buffer, so there is nothing to bring back. */
    if (!v->copied) return;
    for (gint p = 0; p < g->host.plane_count; ++p)
        copy_rows(GST_VIDEO_FRAME_PLANE_DATA(frame, p), GST_VIDEO_FRAME_PLANE_STRIDE(frame, p),
                  v->data[p], v->stride[p], g->plane[p].host.width, g->plane[p].host.height);
}

/* Whether the library may work on the mapped frame itself: pointers and strides multiples of
 * 4, strides covering the extent, the memory holding the last row's extent, the library's rows
 * the stream's rows, and, for the methods that take a second plane with one stride for both,
 * the stride of the element's own planes. */
static gboolean fits_in_place(const GstBlockDeinterlaceGeometry* geometry, gint32 method,
                              const GstVideoFrame* frame) {
    /* The bounds test below measures every plane against map[0] alone, so a buffer made of several
       memories takes the copy path. */
    if (!geometry->rows_fit || gst_buffer_n_memory(frame->buffer) != 1) return FALSE;
    const DeintHostMethod* row = deint_host_method_by_id(method);
    const gboolean same_stride_needed = row != NULL && row->second != DEINT_HOST_SECOND_NONE;
    const guint8* base = frame->map[0].data;
    const gsize size = frame->map[0].size;
    /* One unfit plane sends the whole frame to the copy path, because a view has a single `copied`
       flag for all its planes. */
    for (gint p = 0; p < geometry->host.plane_count; ++p) {
        const GstBlockDeinterlacePlane* g = &geometry->plane[p];
        const guint8* data = GST_VIDEO_FRAME_PLANE_DATA(frame, p);
        const gint32 stride = GST_VIDEO_FRAME_PLANE_STRIDE(frame, p);
        /* A stride of 722 is refused, as 722 & 3 is 2. Refusing zero and negative strides here
           also keeps the gsize casts below from wrapping. */
        if (((guintptr)data & 3u) != 0 || stride <= 0 || (stride & 3) != 0) return FALSE;
        /* Comparing with the element's own stride, not the other frame's, lets each frame be
           judged alone: the second one may be a padded frame, which has exactly that stride. */
        if (stride < g->host.extent || (same_stride_needed && stride != g->stride)) return FALSE;
        /* The last row needs only its extent, not a full stride: 576 rows at stride 768 and extent
           736 need 575 * 768 + 736 = 442336 bytes from the plane's start. The test against `base`
           comes first so that the difference is not negative when cast. */
        if (data < base || (gsize)(data - base) + (gsize)(g->host.height - 1) * (gsize)stride +
                                   (gsize)g->host.extent >
                               size)
            return FALSE;
    }
    return TRUE;
}

GstBlockDeinterlaceView gst_block_deinterlace_view_prepare(const GstBlockDeinterlaceGeometry* g,
                                                           gint32 method,
                                                           const GstVideoFrame* frame,
                                                           guint8* padded) {
    if (!fits_in_place(g, method, frame)) {
        GST_LOG("buffer does not meet the library's limits: copy path");
        return gst_block_deinterlace_view_load(g, frame, padded);
    }
    GstBlockDeinterlaceView v = {{NULL, NULL, NULL}, {0, 0, 0}, FALSE};
    for (gint p = 0; p < g->host.plane_count; ++p) {
        v.data[p] = GST_VIDEO_FRAME_PLANE_DATA(frame, p);
        v.stride[p] = GST_VIDEO_FRAME_PLANE_STRIDE(frame, p);
    }
    /* Writes into the mapped buffer itself, so the frame must be mapped for writing although it is
       passed as const. */
    fill_padding(g, &v, g->host.plane_count);
    return v;
}

/* Serves references of which only the luma is read. `plane` is the start of the luma itself, so no
   plane offset is added. */
void gst_block_deinterlace_load_luma(const GstBlockDeinterlaceGeometry* geometry,
                                     const GstVideoFrame* frame, guint8* plane) {
    const GstBlockDeinterlacePlane* g = &geometry->plane[0];
    GstBlockDeinterlaceView v = {{plane, NULL, NULL}, {g->stride, 0, 0}, TRUE};
    copy_rows(v.data[0], g->stride, GST_VIDEO_FRAME_PLANE_DATA(frame, 0),
              GST_VIDEO_FRAME_PLANE_STRIDE(frame, 0), g->host.width, g->host.height);
    /* The count of 1 keeps the filling away from the chroma entries, which are NULL here. */
    fill_padding(geometry, &v, 1);
}

/* Copies and fills nothing: the frame must already have been loaded with its padding, as the kept
   reference frames are. */
GstBlockDeinterlaceView gst_block_deinterlace_view_padded(const GstBlockDeinterlaceGeometry* g,
                                                          guint8* frame) {
    return padded_view(g, frame);
}

static DeintHostFrame host_frame(const GstBlockDeinterlaceView* v) {
    DeintHostFrame out;
    for (gint p = 0; p < DEINT_HOST_MAX_PLANES; ++p) {
        out.data[p] = v->data[p];
        out.stride[p] = v->stride[p];
    }
    return out;
}

/* The const on `second` covers the view, not its samples: with a pairing method the partner's
   planes are rebuilt through the same pointers. `scratch` serves one call at a time, so callers
   can hand the same memory to successive runs. */
void gst_block_deinterlace_run(const GstBlockDeinterlaceGeometry* g, gint32 method,
                               GstBlockDeinterlaceView* cur, const GstBlockDeinterlaceView* second,
                               guint32 field, guint8* scratch) {
    const DeintHostFrame c = host_frame(cur);
    DeintHostFrame s;
    /* Zeroed so that no indeterminate pointers or strides are left when there is no second frame;
       the job is then given NULL instead of `s`. */
    memset(&s, 0, sizeof s);
    if (second != NULL) s = host_frame(second);
    DeinterlaceParams job;
    if (deint_host_job(&g->host, method,
                       field == 0 ? DEINT_HOST_FIELD_TOP : DEINT_HOST_FIELD_BOTTOM, &c,
                       second != NULL ? &s : NULL, scratch, &job) != 0) {
        /* The in-place check keeps every stride a job needs equal: not reached. */
        GST_ERROR("the planes make no job: frame left as it came");
        /* Nothing is returned to the caller, which goes on to finish and push the frame. */
        return;
    }
    DeinterlaceSafe(&job);
    /* Takes the same job and frames as the setup, so `c`, `s` and the scratch memory must stay
       untouched until it returns. */
    deint_host_job_finish(&g->host, &job, &c, second != NULL ? &s : NULL);
}
