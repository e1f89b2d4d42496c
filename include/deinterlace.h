/* SPDX-License-Identifier: BSD-2-Clause */
/* deinterlace.h: the public interface of libdeinterlace (C99 and C++). */
#ifndef DEINTERLACE_H
#define DEINTERLACE_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define DEINT_API __attribute__((visibility("default")))
#else
#define DEINT_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Method identifiers. A signed 32-bit value; anything not listed here leaves
 * the luma plane unchanged (chroma is still line-averaged). */
typedef int32_t DeinterlaceMethod;
enum {
    DEINT_BOB = 0, /* line averaging on every plane */
    /* The block methods of a frame and its reference: refY, only read. */
    DEINT_BLOCK_FIELD_SAD_BOB = 2002,  /* block VT, field SAD, 2-tap */
    DEINT_BLOCK_FRAME_SAD_BOB = 2003,  /* block VT, frame SAD, 2-tap */
    DEINT_BLOCK_FIELD_SAD_4TAP = 2004, /* block VT, field SAD, 4-tap */
    DEINT_BLOCK_FRAME_SAD_4TAP = 2005, /* block VT, frame SAD, 4-tap */
    /* The pair methods: refY, refU and refV are the partner frame, rebuilt
     * with the current one, one decision per block for both. */
    DEINT_GROUP_FRAME_SAD_4TAP = 2006, /* frame pair, frame SAD, 4-tap */
    DEINT_GROUP_FRAME_SAD_BOB = 2007,  /* frame pair, frame SAD, 2-tap */
    DEINT_TRY = 2008,                  /* catalogued; luma left unchanged */
    /* Not catalogued (like DEINT_BOB). refY, refU and refV are the previous
     * frame as the host received it (only read; the current frame itself for
     * a lone frame), or refU / refV NULL to line-average that chroma plane.
     * Luma: 2003's blocks and frame measurement; static blocks become the
     * average of the two frames, moving ones a rebuild clamped to a band
     * around that average, fast ones (a mean difference past 16) the 4-tap
     * interpolator. Chroma: each plane measured the same way in its own
     * blocks (no fast kind); static blocks become the average of the two
     * frames, moving ones the line average clamped the same way. Reads the
     * planes as delivered, never the edge row; uses up to 16 KiB of stack and
     * nothing else. */
    DEINT_BLOCK_FRAME_SAD_CLAMP = 3003
};

/* The job record of one DeinterlaceSafe call. Filled by the host, only read
 * by the library. On a 32-bit target every field is one 32-bit word. */
typedef struct DeinterlaceParams {
    void* reservedY;       /* not used by the library */
    void* reservedU;       /* not used by the library */
    void* reservedV;       /* not used by the library */
    uint8_t* curY;         /* current frame, luma; rewritten in place */
    uint8_t* curU;         /* current frame, first chroma plane, or NULL */
    uint8_t* curV;         /* current frame, second chroma plane, or NULL */
    uint8_t* refY;         /* second frame, luma: the reference or the pair's partner */
    uint8_t* refU;         /* second frame, first chroma plane, or NULL (see the methods) */
    uint8_t* refV;         /* second frame, second chroma plane, or NULL (see the methods) */
    int32_t lumaStride;    /* bytes from one luma row to the next (curY and refY) */
    int32_t chromaStride;  /* bytes from one chroma row to the next (all chroma planes) */
    uint32_t chromaFormat; /* 0: 4:2:0, 1: 4:2:2, any other value: 4:4:4 */
    int32_t width;         /* luma samples per row */
    int32_t height;        /* luma rows; bit 0 is ignored */
    uint32_t field;        /* 0: keep the top field (even rows); otherwise keep the bottom field */
    DeinterlaceMethod method;
    uint32_t reserved; /* not used by the library */
} DeinterlaceParams;

/* One entry of the method catalogue; entries follow one another every 72 bytes. */
typedef struct DeinterlaceMethodInfo {
    int32_t id;     /* method identifier */
    char name[64];  /* display name, zero-terminated; bytes after the terminator are not written */
    uint8_t flagA;  /* 0 for every entry */
    uint8_t flagB;  /* 1 for every entry */
    uint8_t flagC;  /* 1 for every entry */
    uint8_t unused; /* never written */
} DeinterlaceMethodInfo;

#define DEINT_CATALOGUE_SIZE 7

/* Compile-time layout checks, valid C99 and C++: a negative array size fails. */
typedef char deint_check_info_size[(sizeof(DeinterlaceMethodInfo) == 72) ? 1 : -1];
typedef char deint_check_info_name[(offsetof(DeinterlaceMethodInfo, name) == 4) ? 1 : -1];
typedef char deint_check_info_flags[(offsetof(DeinterlaceMethodInfo, flagA) == 68 &&
                                     offsetof(DeinterlaceMethodInfo, flagB) == 69 &&
                                     offsetof(DeinterlaceMethodInfo, flagC) == 70)
                                        ? 1
                                        : -1];
#if UINTPTR_MAX == 0xFFFFFFFFu
typedef char deint_check_params_size[(sizeof(DeinterlaceParams) == 68) ? 1 : -1];
typedef char deint_check_params_method[(offsetof(DeinterlaceParams, method) == 60) ? 1 : -1];
#endif

/* Frame calls. */
DEINT_API void DeinterlaceSafe(const DeinterlaceParams* params);
DEINT_API void InitDeinterlaceSafe(DeinterlaceMethodInfo* table, int32_t* countOut);
DEINT_API int32_t IsFrameReusableSafe(DeinterlaceMethod method);
DEINT_API const char* GetDeinterlaceVersionInfo(void);

/* Plane call: line-average one plane in place. */
DEINT_API void deint_bob(uint8_t* plane, int32_t stride, int32_t width, int32_t height,
                         int32_t topField);

/* Pixel kernels. Pointers and strides are multiples of 4; averages truncate. */
DEINT_API void Filter_Bob_1Row_8x(const uint8_t* above, const uint8_t* below, uint8_t* dst,
                                  int32_t count);
DEINT_API void Filter_Bob_1Row_16x(const uint8_t* above, const uint8_t* below, uint8_t* dst,
                                   int32_t count);
DEINT_API void Filter_Bob_Block_1Row_8(const uint8_t* above, const uint8_t* below, uint8_t* dst);
DEINT_API void Filter_Bob_Block_1Row_16(const uint8_t* above, const uint8_t* below, uint8_t* dst,
                                        int32_t stride);
DEINT_API void Filter_Bob_Block_16x8(const uint8_t* above, const uint8_t* below, uint8_t* dst,
                                     int32_t stride);
DEINT_API uint32_t CalcSAD(const uint8_t* p, const uint8_t* q, int32_t rows, int32_t stride);
DEINT_API void Filter_4Tap_Block_1Row_16(const uint8_t* above, const uint8_t* below, uint8_t* dst,
                                         int32_t stride);

#ifdef __cplusplus
}
#endif

#endif /* DEINTERLACE_H */
