// SPDX-License-Identifier: BSD-2-Clause
// cpp_host.cpp: a C++ host built through find_package(deinterlace) against the installed library.
#include <deinterlace.h>

#include <array>
#include <cstdio>
#include <string_view>
#include <vector>

int main() {
    std::array<DeinterlaceMethodInfo, DEINT_CATALOGUE_SIZE> table{};
    int32_t count = 0;
    InitDeinterlaceSafe(table.data(), &count);
    if (count != DEINT_CATALOGUE_SIZE || std::string_view(table[6].name) != "Try") {
        std::fprintf(stderr, "cpp_host: unexpected catalogue\n");
        return 1;
    }

    // A bottom-up plane (negative stride) of four rows, the bottom field kept: row 0 copies
    // row 1 and row 2 becomes the truncating average of rows 1 and 3.
    constexpr int32_t kStride = 16, kRows = 4;
    std::vector<uint8_t> memory(kStride * kRows, 0);
    uint8_t* row0 = memory.data() + (kRows - 1) * kStride;
    const std::array<uint8_t, kRows> start{9, 7, 9, 2};
    for (int32_t r = 0; r < kRows; ++r)
        for (int32_t c = 0; c < kStride; ++c) row0[-r * kStride + c] = start[r];
    deint_bob(row0, -kStride, kStride, kRows, 0);
    const std::array<uint8_t, kRows> want{7, 7, 4, 2};
    for (int32_t r = 0; r < kRows; ++r)
        for (int32_t c = 0; c < kStride; ++c)
            if (row0[-r * kStride + c] != want[r]) {
                std::fprintf(stderr, "cpp_host: row %d column %d is %d, want %d\n", r, c,
                             row0[-r * kStride + c], want[r]);
                return 1;
            }
    std::printf("cpp_host: %s, bottom-up plane line-averaged\n", GetDeinterlaceVersionInfo());
    return 0;
}
