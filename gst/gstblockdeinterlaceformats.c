/* SPDX-License-Identifier: BSD-2-Clause */
/* gstblockdeinterlaceformats.c: the format table and the work geometry of a stream's planes. */
#include "gstblockdeinterlaceformats.h"

/* What each format gives the library. Chroma rows are subsampled by 1 << chroma_rows_shift:
 * the luma height then rounds up to whole field pairs of chroma rows. */
typedef struct {
    GstVideoFormat format;
    GstBlockDeinterlacePlanes planes;
    uint32_t chroma_format; /* the library's: 0 4:2:0, 1 4:2:2, 2 4:4:4 (and luma alone) */
    gint chroma_columns_shift, chroma_rows_shift;
} FormatEntry;

static const FormatEntry formats[] = {
    {GST_VIDEO_FORMAT_I420, GST_BLOCK_DEINTERLACE_PLANES_PLANAR, 0, 1, 1},
    {GST_VIDEO_FORMAT_YV12, GST_BLOCK_DEINTERLACE_PLANES_PLANAR, 0, 1, 1},
    {GST_VIDEO_FORMAT_Y42B, GST_BLOCK_DEINTERLACE_PLANES_PLANAR, 1, 1, 0},
    {GST_VIDEO_FORMAT_Y444, GST_BLOCK_DEINTERLACE_PLANES_PLANAR, 2, 0, 0},
    /* Interleaved chroma: one plane of two bytes per sample pair, the luma width in bytes. */
    {GST_VIDEO_FORMAT_NV12, GST_BLOCK_DEINTERLACE_PLANES_SEMI, 2, 0, 1},
    {GST_VIDEO_FORMAT_NV21, GST_BLOCK_DEINTERLACE_PLANES_SEMI, 2, 0, 1},
    {GST_VIDEO_FORMAT_GRAY8, GST_BLOCK_DEINTERLACE_PLANES_GRAY, 2, 0, 0},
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
    if (format == NULL) return FALSE;
    const gint width = GST_VIDEO_INFO_WIDTH(info);
    const gint height = GST_VIDEO_INFO_HEIGHT(info);
    const gint work_width = width + (width & 1);
    /* 4:2:0 needs a luma height that is a multiple of 4 so that chroma has whole field pairs;
     * other heights are rounded up in the padded frames, whose extra rows continue each field. */
    const gint work_height = gst_block_deinterlace_round_up(height, 2 << format->chroma_rows_shift);
    geometry->planes = format->planes;
    geometry->chroma_format = format->chroma_format;
    geometry->n_planes = (gint)GST_VIDEO_INFO_N_PLANES(info);
    geometry->rows_fit = work_height == height;

    GstVideoInfo padded = *info;
    make_alignment(info, &geometry->alignment);
    if (!gst_video_info_align(&padded, &geometry->alignment)) return FALSE;
    geometry->needs_padding = FALSE;
    for (gint p = 0; p < geometry->n_planes; ++p) {
        GstBlockDeinterlacePlane* g = &geometry->plane[p];
        const gint columns_shift = p == 0 ? 0 : format->chroma_columns_shift;
        const gint rows_shift = p == 0 ? 0 : format->chroma_rows_shift;
        /* Interleaved chroma: two bytes per sample pair, as wide in bytes as luma. */
        g->width = format->planes == GST_BLOCK_DEINTERLACE_PLANES_SEMI && p > 0
                       ? work_width
                       : GST_VIDEO_INFO_COMP_WIDTH(info, p);
        g->height = GST_VIDEO_INFO_COMP_HEIGHT(info, p);
        g->work_width = work_width >> columns_shift;
        g->work_height = work_height >> rows_shift;
        /* Line averaging: max(16, width rounded up to 8); blocks: width rounded up to 16. */
        g->extent = MAX(16, gst_block_deinterlace_round_up(g->work_width, 8));
        if (p == 0) g->extent = MAX(g->extent, gst_block_deinterlace_round_up(g->work_width, 16));
        const gint32 stride = GST_VIDEO_INFO_PLANE_STRIDE(info, p);
        if (stride < g->extent || (stride & 3) != 0) geometry->needs_padding = TRUE;
    }
    /* The element's planes take GStreamer's default strides when they meet the library's
     * limits, so that frames in the default layout work in place with any method; otherwise
     * rows padded by the alignment, which the pool proposed upstream uses too. */
    gsize offset = 0;
    for (gint p = 0; p < geometry->n_planes; ++p) {
        GstBlockDeinterlacePlane* g = &geometry->plane[p];
        g->stride = GST_VIDEO_INFO_PLANE_STRIDE(geometry->needs_padding ? &padded : info, p);
        if (g->stride < g->extent || (g->stride & 3) != 0) return FALSE;
        g->offset = offset;
        offset += (gsize)gst_block_deinterlace_round_up(g->stride * g->work_height,
                                                        GST_BLOCK_DEINTERLACE_PLANE_ALIGN);
    }
    geometry->padded_size = offset;
    return TRUE;
}
