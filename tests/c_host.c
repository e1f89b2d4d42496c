/* SPDX-License-Identifier: BSD-2-Clause */
/* c_host.c: a C99 host program that fills a job record, calls the library and checks it. */
/* Exit code 0 when every check holds, 1 otherwise (each failed check is named on stderr). */
#include <stdio.h>
#include <string.h>

#include "deinterlace.h"

enum { kWidth = 32, kHeight = 8, kChromaWidth = 16, kChromaHeight = 4 };

static int failures = 0;

static void check(int holds, const char* what) {
    if (!holds) {
        fprintf(stderr, "c_host: %s\n", what);
        ++failures;
    }
}

/* Word storage keeps the planes 4-byte aligned, as the library requires. */
static uint32_t luma_words[kWidth * kHeight / 4];
static uint32_t ref_words[kWidth * kHeight / 4];
static uint32_t u_words[kChromaWidth * kChromaHeight / 4];
static uint32_t v_words[kChromaWidth * kChromaHeight / 4];

static void fill_rows(uint8_t* plane, int stride, int rows, int step) {
    int r;
    for (r = 0; r < rows; ++r) memset(plane + r * stride, 10 + step * r, (size_t)stride);
}

int main(void) {
    uint8_t* y = (uint8_t*)luma_words;
    uint8_t* ref = (uint8_t*)ref_words;
    uint8_t* u = (uint8_t*)u_words;
    uint8_t* v = (uint8_t*)v_words;
    DeinterlaceParams job;
    DeinterlaceMethodInfo table[DEINT_CATALOGUE_SIZE];
    int32_t count = 0;
    uint8_t a[16], b[16];

    /* Method 0, 4:2:0, top field kept: odd rows become averages, the last row a copy. */
    fill_rows(y, kWidth, kHeight, 7);
    fill_rows(u, kChromaWidth, kChromaHeight, 5);
    fill_rows(v, kChromaWidth, kChromaHeight, 3);
    memset(&job, 0, sizeof job);
    job.curY = y;
    job.curU = u;
    job.curV = v;
    job.lumaStride = kWidth;
    job.chromaStride = kChromaWidth;
    job.chromaFormat = 0;
    job.width = kWidth;
    job.height = kHeight;
    job.field = 0;
    job.method = DEINT_BOB;
    DeinterlaceSafe(&job);
    check(y[1 * kWidth + 5] == (10 + 0 + 10 + 14) / 2, "luma row 1 is the average of rows 0 and 2");
    check(y[7 * kWidth + 31] == 10 + 42, "luma row 7 is a copy of row 6");
    check(y[6 * kWidth] == 10 + 42, "luma row 6 (kept) is unchanged");
    check(u[1 * kChromaWidth] == (10 + 20) / 2, "chroma U row 1 is averaged");
    check(v[3 * kChromaWidth] == 10 + 6, "chroma V row 3 is a copy of row 2");

    /* Method 2004 against an identical reference: height 8 is one short band, always rebuilt. */
    fill_rows(y, kWidth, kHeight, 9);
    memcpy(ref, y, sizeof luma_words);
    job.curU = NULL;
    job.curV = NULL;
    job.refY = ref;
    job.method = DEINT_BLOCK_FIELD_SAD_4TAP;
    DeinterlaceSafe(&job);
    check(y[3 * kWidth + 20] == (10 + 18 + 10 + 36) / 2, "2004: row 3 rebuilt by 2-tap");
    check(memcmp(ref, y, kWidth) == 0, "2004: row 0 untouched");

    /* Catalogue, query, version, one kernel. */
    InitDeinterlaceSafe(table, &count);
    check(count == 7, "the catalogue holds 7 entries");
    check(table[0].id == DEINT_BLOCK_FIELD_SAD_BOB, "the first entry is 2002");
    check(strcmp(table[6].name, "Try") == 0, "the last entry is \"Try\"");
    check(table[4].flagA == 0 && table[4].flagB == 1 && table[4].flagC == 1, "entry flags 0, 1, 1");
    check(IsFrameReusableSafe(DEINT_TRY) == 0 && IsFrameReusableSafe(DEINT_BOB) == -1,
          "the reuse query answers 0 for 2008 and -1 for 0");
    check(strncmp(GetDeinterlaceVersionInfo(), "DEINTERLACE_01.02.00  build on ", 31) == 0,
          "the version string starts with its tag");
    memset(a, 0, sizeof a);
    memset(b, 255, sizeof b);
    check(CalcSAD(a, b, 1, 16) == 16u * 255u, "CalcSAD of 0 against 255 over one row");

    if (failures == 0) printf("c_host: all checks hold\n");
    return failures == 0 ? 0 : 1;
}
