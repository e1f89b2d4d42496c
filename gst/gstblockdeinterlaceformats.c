/* SPDX-License-Identifier: BSD-2-Clause */
/* gstblockdeinterlaceformats.c: the format table and the work geometry of a stream's planes. */
#include "gstblockdeinterlaceformats.h"

/* The chroma sampling each format gives the library. */
typedef struct {
    GstVideoFormat format;
    DeintHostChroma chroma;
} FormatEntry;

static const FormatEntry formats[] = {
    {GST_VIDEO_FORMAT_I420, DEINT_HOST_CHROMA_420},
    {GST_VIDEO_FORMAT_YV12, DEINT_HOST_CHROMA_420},
    {GST_VIDEO_FORMAT_Y42B, DEINT_HOST_CHROMA_422},
    {GST_VIDEO_FORMAT_Y444, DEINT_HOST_CHROMA_444},
    {GST_VIDEO_FORMAT_GRAY8, DEINT_HOST_CHROMA_GREY},
    {GST_VIDEO_FORMAT_NV12, DEINT_HOST_CHROMA_SEMI_420},
    {GST_VIDEO_FORMAT_NV21, DEINT_HOST_CHROMA_SEMI_420},
};

static const FormatEntry* find_format(GstVideoFormat format) {
    for (gsize i = 0; i < G_N_ELEMENTS(formats); ++i)
        if (formats[i].format == format) return &formats[i];
    return NULL;
}

gint gst_block_deinterlace_round_up(gint value, gint multiple) {
    return (value + multiple - 1) / multiple * multiple;
}

/* The alignment that pads every row to what any method may touch: width rounded up to 32, so
 * that luma covers its 16-sample blocks and every chroma plane at least 16 bytes in groups of
 * 8, with strides multiples of 16. */
static void make_alignment(const GstVideoInfo* info, GstVideoAlignment* align) {
    gst_video_alignment_reset(align);
    const gint width = GST_VIDEO_INFO_WIDTH(info);
    const gint work_width = width + (width & 1);
    align->padding_right = (guint)(gst_block_deinterlace_round_up(MAX(work_width, 32), 32) - width);
    for (gint i = 0; i < GST_VIDEO_MAX_PLANES; ++i) align->stride_align[i] = 15;
}

gboolean gst_block_deinterlace_geometry_init(GstBlockDeinterlaceGeometry* geometry,
                                             const GstVideoInfo* info) {
    const FormatEntry* format = find_format(GST_VIDEO_INFO_FORMAT(info));
    if (format == NULL ||
        deint_host_geometry(format->chroma, GST_VIDEO_INFO_WIDTH(info), GST_VIDEO_INFO_HEIGHT(info),
                            &geometry->host) != 0 ||
        geometry->host.plane_count != (gint)GST_VIDEO_INFO_N_PLANES(info))
        return FALSE;
    const gint n_planes = geometry->host.plane_count;
    geometry->rows_fit = geometry->host.planes[0].work_height == GST_VIDEO_INFO_HEIGHT(info);

    GstVideoInfo padded = *info;
    make_alignment(info, &geometry->alignment);
    if (!gst_video_info_align(&padded, &geometry->alignment)) return FALSE;
    geometry->needs_padding = FALSE;
    for (gint p = 0; p < n_planes; ++p) {
        const gint32 stride = GST_VIDEO_INFO_PLANE_STRIDE(info, p);
        if (stride < geometry->host.planes[p].extent || (stride & 3) != 0)
            geometry->needs_padding = TRUE;
    }
    /* The element's planes take GStreamer's default strides when they meet the library's
     * limits, so that frames in the default layout work in place with any method; otherwise
     * rows padded by the alignment, which the pool proposed upstream uses too. */
    gsize offset = 0;
    for (gint p = 0; p < n_planes; ++p) {
        GstBlockDeinterlacePlane* g = &geometry->plane[p];
        g->host = geometry->host.planes[p];
        g->stride = GST_VIDEO_INFO_PLANE_STRIDE(geometry->needs_padding ? &padded : info, p);
        if (g->stride < g->host.extent || (g->stride & 3) != 0) return FALSE;
        g->offset = offset;
        offset += (gsize)gst_block_deinterlace_round_up(g->stride * g->host.work_height,
                                                        GST_BLOCK_DEINTERLACE_PLANE_ALIGN);
    }
    geometry->padded_size = offset;
    return TRUE;
}
