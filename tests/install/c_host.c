/* c_host.c: a C99 host built through pkg-config against the installed library. */
#include <stdio.h>
#include <string.h>

#include <deinterlace.h>

enum { W = 24, H = 8, STRIDE = 32, CW = W / 2, CH = H / 2, CSTRIDE = 16 };

/* Kept rows get distinct values, missing rows a marker the library must replace. */
static void fill(uint8_t* plane, int stride, int rows, int base) {
    for (int r = 0; r < rows; ++r)
        memset(plane + r * stride, r % 2 == 0 ? base + 10 * r : 0xEE, (size_t)stride);
}

/* Line averaging with the top field kept: odd rows average their neighbours, the last row
 * copies the row above it; columns beyond the width are not compared. */
static int check_plane(const uint8_t* plane, int stride, int width, int rows, int base) {
    for (int r = 0; r < rows; ++r) {
        int want = base + 10 * r;
        if (r % 2 == 1) want = r + 1 < rows ? base + 10 * r : base + 10 * (r - 1);
        for (int c = 0; c < width; ++c)
            if (plane[r * stride + c] != want) {
                fprintf(stderr, "c_host: row %d column %d is %d, want %d\n", r, c,
                        plane[r * stride + c], want);
                return 1;
            }
    }
    return 0;
}

int main(void) {
    static uint8_t y[STRIDE * H], u[CSTRIDE * CH], v[CSTRIDE * CH];
    DeinterlaceMethodInfo table[DEINT_CATALOGUE_SIZE];
    int32_t count = 0;
    DeinterlaceParams job;
    int failures = 0;

    InitDeinterlaceSafe(table, &count);
    if (count != DEINT_CATALOGUE_SIZE || table[0].id != DEINT_BLOCK_FIELD_SAD_BOB) {
        fprintf(stderr, "c_host: catalogue has %d entries\n", (int)count);
        return 1;
    }
    if (strncmp(GetDeinterlaceVersionInfo(), "DEINTERLACE_01.02.00", 20) != 0 ||
        IsFrameReusableSafe(DEINT_BLOCK_FIELD_SAD_4TAP) != 0 || IsFrameReusableSafe(1) != -1) {
        fprintf(stderr, "c_host: version or reuse query wrong\n");
        return 1;
    }

    fill(y, STRIDE, H, 20);
    fill(u, CSTRIDE, CH, 100);
    fill(v, CSTRIDE, CH, 150);
    memset(&job, 0, sizeof job);
    job.curY = y;
    job.curU = u;
    job.curV = v;
    job.lumaStride = STRIDE;
    job.chromaStride = CSTRIDE;
    job.chromaFormat = 0;
    job.width = W;
    job.height = H;
    job.field = 0;
    job.method = DEINT_BOB;
    DeinterlaceSafe(&job);

    failures += check_plane(y, STRIDE, W, H, 20);
    failures += check_plane(u, CSTRIDE, CW, CH, 100);
    failures += check_plane(v, CSTRIDE, CW, CH, 150);
    if (failures != 0) return 1;
    printf("c_host: %s, %d methods, one frame line-averaged\n", GetDeinterlaceVersionInfo(),
           (int)count);
    return 0;
}
