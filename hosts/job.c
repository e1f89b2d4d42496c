/* SPDX-License-Identifier: BSD-2-Clause */
/* job.c: the job record a host gives the library, built once for every host and sampling. */
#include <string.h>

#include "deinterlace_host.h"

/* The 4:2:0 chroma plane of a frame of `geometry`'s luma size: what interleaved chroma is
 * separated into. */
static DeintHostPlane separated_plane(const DeintHostGeometry* geometry) {
    DeintHostGeometry planar;
    /* Starts from the stream's luma size, not the work size, so real samples stay distinct from
       padding: a 5x5 frame gives a 3x3 chroma plane with a 3x4 work size. */
    deint_host_geometry(DEINT_HOST_CHROMA_420, geometry->planes[0].width,
                        geometry->planes[0].height, &planar);
    return planar.planes[1];
}

static int32_t separated_stride(const DeintHostGeometry* geometry) {
    const DeintHostPlane plane = separated_plane(geometry);
    return deint_host_padded_stride(&plane);
}

/* Counts work rows, so padding rows fit too: 720x480 luma gives a stride of 384 and 240 rows,
   92160 bytes per plane. */
static size_t separated_bytes(const DeintHostGeometry* geometry) {
    return (size_t)separated_stride(geometry) * (size_t)separated_plane(geometry).work_height;
}

static DeintHostSecond second_planes(int32_t method) {
    const DeintHostMethod* row = deint_host_method_by_id(method);
    /* An unknown method counts as using no second frame, so deint_host_job ignores one passed with
       it. */
    return row != NULL ? row->second : DEINT_HOST_SECOND_NONE;
}

size_t deint_host_job_scratch_size(const DeintHostGeometry* geometry, int32_t method) {
    if (geometry->chroma != DEINT_HOST_CHROMA_SEMI_420) return 0;
    /* Room for U and V of the current frame, plus U and V of the second when the method uses its
       chroma. The answer depends on the method alone, so it also covers calls where the second
       frame is absent. */
    const size_t planes = second_planes(method) == DEINT_HOST_SECOND_ALL ? 4 : 2;
    return planes * separated_bytes(geometry);
}

/* The stream's rows of an interleaved plane into two planes, then their padding. */
static void separate(const DeintHostGeometry* geometry, const uint8_t* pairs, int32_t stride,
                     uint8_t* u, uint8_t* v) {
    const DeintHostPlane plane = separated_plane(geometry);
    const int32_t out_stride = deint_host_padded_stride(&plane);
    /* Reads only stream rows, 2 * plane.width bytes of each, which equals luma's work width even
       when the luma width is odd. */
    for (int32_t r = 0; r < plane.height; ++r) {
        const uint8_t* in = pairs + (ptrdiff_t)r * stride;
        uint8_t* out_u = u + (ptrdiff_t)r * out_stride;
        uint8_t* out_v = v + (ptrdiff_t)r * out_stride;
        for (int32_t c = 0; c < plane.width; ++c) {
            out_u[c] = in[2 * c];
            out_v[c] = in[2 * c + 1];
        }
    }
    /* Passing the whole stride as columns zeroes the rest of each stream row, and makes the
       padding rows full-stride copies. */
    deint_host_fill_padding(u, out_stride, &plane, out_stride);
    deint_host_fill_padding(v, out_stride, &plane, out_stride);
}

/* Every work row of two planes back into an interleaved plane. */
static void interleave(const DeintHostGeometry* geometry, const uint8_t* u, const uint8_t* v,
                       int32_t in_stride, uint8_t* pairs, int32_t stride) {
    const DeintHostPlane plane = separated_plane(geometry);
    /* Padding is written back as well, so the host's interleaved plane must have room for
       work_height rows of 2 * work_width bytes. */
    for (int32_t r = 0; r < plane.work_height; ++r) {
        const uint8_t* in_u = u + (ptrdiff_t)r * in_stride;
        const uint8_t* in_v = v + (ptrdiff_t)r * in_stride;
        uint8_t* out = pairs + (ptrdiff_t)r * stride;
        for (int32_t c = 0; c < plane.work_width; ++c) {
            out[2 * c] = in_u[c];
            out[2 * c + 1] = in_v[c];
        }
    }
}

/* Checks everything first and writes the job only on success, so -1 leaves it unchanged. For
   interleaved chroma the job points into scratch, which must therefore stay alive and untouched by
   others until deint_host_job_finish has run. */
int deint_host_job(const DeintHostGeometry* geometry, int32_t method, DeintHostField field,
                   const DeintHostFrame* current, const DeintHostFrame* second, uint8_t* scratch,
                   DeinterlaceParams* job) {
    if (field != DEINT_HOST_FIELD_TOP && field != DEINT_HOST_FIELD_BOTTOM) return -1;
    /* From here on, a missing second frame and a method that uses none are handled alike: the ref
       pointers stay NULL. */
    const DeintHostSecond given = second != NULL ? second_planes(method) : DEINT_HOST_SECOND_NONE;
    const int semi = geometry->chroma == DEINT_HOST_CHROMA_SEMI_420;
    const int planar = geometry->plane_count == 3;
    for (int32_t p = 0; p < geometry->plane_count; ++p)
        if (current->data[p] == NULL) return -1;
    /* The job has a single lumaStride for both frames, so differing strides cannot be expressed.
       The same holds for chromaStride in the planar checks below. */
    if (given != DEINT_HOST_SECOND_NONE &&
        (second->data[0] == NULL || second->stride[0] != current->stride[0]))
        return -1;
    if (planar && current->stride[2] != current->stride[1]) return -1;
    /* A second frame without its first chroma plane is accepted, and the job then carries only its
       luma. Once that plane is present, planar sampling requires the other one too. */
    const int second_chroma =
        given == DEINT_HOST_SECOND_ALL && geometry->plane_count > 1 && second->data[1] != NULL;
    if (second_chroma && planar &&
        (second->data[2] == NULL || second->stride[1] != current->stride[1] ||
         second->stride[2] != current->stride[1]))
        return -1;
    /* Scratch must start on a multiple of 4, as the kernels require of pointers. Later planes keep
       that alignment because each size is a multiple of the 64-byte-rounded stride. */
    if (semi && (scratch == NULL || ((uintptr_t)scratch & 3u) != 0)) return -1;

    DeinterlaceParams out;
    memset(&out, 0, sizeof out);
    out.curY = current->data[0];
    out.lumaStride = current->stride[0];
    if (given != DEINT_HOST_SECOND_NONE) out.refY = second->data[0];
    if (planar) {
        out.curU = current->data[1];
        out.curV = current->data[2];
        out.chromaStride = current->stride[1];
        if (second_chroma) {
            out.refU = second->data[1];
            out.refV = second->data[2];
        }
    } else if (semi) {
        /* Scratch holds current U, current V, second U and second V, each `bytes` long, in that
           order. The last two exist only when deint_host_job_scratch_size counted four planes. */
        const size_t bytes = separated_bytes(geometry);
        out.chromaStride = separated_stride(geometry);
        out.curU = scratch;
        out.curV = scratch + bytes;
        separate(geometry, current->data[1], current->stride[1], out.curU, out.curV);
        /* When both frames share one chroma plane, one separated copy serves both. The equal
           pointers also tell deint_host_job_finish not to write that plane back a second time. */
        if (second_chroma && second->data[1] == current->data[1]) {
            out.refU = out.curU;
            out.refV = out.curV;
        } else if (second_chroma) {
            out.refU = scratch + 2 * bytes;
            out.refV = scratch + 3 * bytes;
            /* Uses the second frame's own stride: interleaved strides may differ between frames,
               since both are separated to the same scratch stride. */
            separate(geometry, second->data[1], second->stride[1], out.refU, out.refV);
        }
    }
    out.chromaFormat = geometry->chroma_format;
    /* The library is given the work size, so padding is processed like picture: a 4:2:0 frame of
       719x478 becomes a job of 720x480. */
    out.width = geometry->planes[0].work_width;
    out.height = geometry->planes[0].work_height;
    out.field = field == DEINT_HOST_FIELD_TOP ? 0u : 1u;
    out.method = method;
    *job = out;
    return 0;
}

void deint_host_job_finish(const DeintHostGeometry* geometry, const DeinterlaceParams* job,
                           const DeintHostFrame* current, const DeintHostFrame* second) {
    /* Call this after the library has run the job and before scratch is reused. Other samplings
       need no step here, because their job pointed straight at the host's planes. */
    if (geometry->chroma != DEINT_HOST_CHROMA_SEMI_420) return;
    interleave(geometry, job->curU, job->curV, job->chromaStride, current->data[1],
               current->stride[1]);
    /* A partner's chroma is rebuilt with the frame's; a reference's is only read. */
    if (second != NULL && job->refU != NULL && job->refU != job->curU &&
        deint_host_role(job->method) == DEINT_HOST_ROLE_PAIR)
        interleave(geometry, job->refU, job->refV, job->chromaStride, second->data[1],
                   second->stride[1]);
}
