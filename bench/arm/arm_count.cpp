// arm_count.cpp: one 720x576 4:2:0 frame deinterlaced once, for counting guest instructions
// under qemu; "skip" does the same set-up without the call, so that the difference is the call.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "deinterlace.h"

namespace {

constexpr int32_t kWidth = 720;
constexpr int32_t kHeight = 576;
constexpr int32_t kLumaStride = kWidth;
constexpr int32_t kChromaStride = 368;  // 360 samples rounded up to whole groups of 16

int usage() {
    std::fprintf(stderr,
                 "usage: arm_count METHOD still|moving run|skip\n"
                 "  deinterlaces one 720x576 4:2:0 frame (run) or only prepares it (skip)\n"
                 "exit codes: 0 done, 2 bad arguments\n");
    return 2;
}

// A deterministic texture; its cost is the same in "run" and "skip".
void fill(std::vector<uint8_t>& plane, uint32_t seed) {
    uint32_t state = seed;
    for (uint8_t& v : plane) {
        state = state * 1664525u + 1013904223u;
        v = static_cast<uint8_t>(state >> 24);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return usage();
    char* end = nullptr;
    const long method = std::strtol(argv[1], &end, 10);
    const bool still = std::strcmp(argv[2], "still") == 0;
    const bool run = std::strcmp(argv[3], "run") == 0;
    if (*end != '\0' || (!still && std::strcmp(argv[2], "moving") != 0) ||
        (!run && std::strcmp(argv[3], "skip") != 0))
        return usage();

    std::vector<uint8_t> y(size_t{kLumaStride} * kHeight), ref(y.size());
    std::vector<uint8_t> u(size_t{kChromaStride} * (kHeight / 2)), v(u.size());
    fill(y, 1);
    fill(u, 2);
    fill(v, 3);
    // Still: the reference is the same frame. Moving: its negative, so every block differs.
    for (size_t k = 0; k < y.size(); ++k) ref[k] = still ? y[k] : static_cast<uint8_t>(255 - y[k]);

    DeinterlaceParams params{};
    params.curY = y.data();
    params.curU = u.data();
    params.curV = v.data();
    params.refY = ref.data();
    params.lumaStride = kLumaStride;
    params.chromaStride = kChromaStride;
    params.chromaFormat = 0;
    params.width = kWidth;
    params.height = kHeight;
    params.field = 0;
    params.method = static_cast<DeinterlaceMethod>(method);
    if (run) DeinterlaceSafe(&params);

    // Keep the result observable so that nothing is optimised away.
    unsigned checksum = 0;
    for (size_t k = 0; k < y.size(); k += 61) checksum += y[k];
    return checksum == 0xFFFFFFFFu ? 1 : 0;
}
