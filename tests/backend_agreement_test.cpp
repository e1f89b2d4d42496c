// backend_agreement_test.cpp: every compiled back end against the portable one, byte for byte.
//
// Each case runs the same kernel or plane routine on identical copies of one guarded buffer,
// once per back end, and compares the whole buffer (guards and sources included, so stray
// writes show). The block walks are also checked against a literal block-by-block walk
// over the portable kernels. DEINT_SEED=<n> in the environment replays one seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "backends/backends.h"

namespace {

constexpr size_t kGuard = 64;
constexpr uint8_t kGuardByte = 0x99;

uint32_t base_seed() {
    const char* env = std::getenv("DEINT_SEED");
    return env != nullptr ? static_cast<uint32_t>(std::strtoul(env, nullptr, 10)) : 20261222u;
}

// Samples that lean to the extremes: 0, 255, small steps around a level, or anything.
uint8_t sample(std::mt19937& rng, int flavour) {
    switch (flavour) {
        case 0:
            return (rng() & 1) != 0 ? 255 : 0;
        case 1:
            return static_cast<uint8_t>(128 + static_cast<int>(rng() % 5) - 2);
        default:
            return static_cast<uint8_t>(rng());
    }
}

// A buffer of `size` bytes between two guard zones; the pointer handed out is 64-aligned
// plus `misalign` (a multiple of 4).
struct Guarded {
    std::vector<uint8_t> bytes;
    explicit Guarded(size_t size, std::mt19937& rng) : bytes(2 * kGuard + size, kGuardByte) {
        const int flavour = static_cast<int>(rng() % 3);
        for (size_t k = kGuard; k < kGuard + size; ++k) bytes[k] = sample(rng, flavour);
    }
    uint8_t* body() { return bytes.data() + kGuard; }
};

// First differing offset and a map of the differing bytes around it.
std::string describe(const std::vector<uint8_t>& want, const std::vector<uint8_t>& got) {
    size_t first = 0;
    while (first < want.size() && want[first] == got[first]) ++first;
    if (first == want.size()) return "identical";
    std::string map;
    for (size_t k = first; k < want.size() && k < first + 64; ++k)
        map += want[k] == got[k] ? '.' : 'x';
    return "first difference at byte " + std::to_string(static_cast<long>(first) - long{kGuard}) +
           " of the body (swar " + std::to_string(want[first]) + ", got " +
           std::to_string(got[first]) + "); from there: " + map;
}

// Runs `op` on a fresh copy of `start` for every back end and compares with the portable one.
template <class Op>
void expect_agreement(const std::vector<uint8_t>& start, const std::string& what, Op op) {
    const auto list = deint::built_backends();
    std::vector<uint8_t> want = start;
    op(*list[0], want.data() + kGuard);
    for (size_t n = 1; n < list.size(); ++n) {
        std::vector<uint8_t> got = start;
        op(*list[n], got.data() + kGuard);
        ASSERT_EQ(want, got) << list[n]->name << ", " << what << ": " << describe(want, got);
    }
}

TEST(BackendAgreement, ListStartsWithThePortableBackEnd) {
    const auto list = deint::built_backends();
    ASSERT_FALSE(list.empty());
    EXPECT_STREQ(list[0]->name, "swar");
#if defined(__x86_64__)
    ASSERT_GE(list.size(), 2u);
    EXPECT_STREQ(list[1]->name, "sse2");
    if (__builtin_cpu_supports("avx2")) {
        ASSERT_EQ(list.size(), 3u);
        EXPECT_STREQ(list[2]->name, "avx2");
    }
#endif
}

// Row and block kernels, with pointers at independent places in one buffer so that
// destinations sometimes overlap sources (the group order then decides the result).
TEST(BackendAgreement, Kernels) {
    const uint32_t seed = base_seed();
    std::mt19937 rng(seed);
    for (int round = 0; round < 3000; ++round) {
        const size_t size = 4096;
        Guarded buffer(size, rng);
        auto offset = [&](size_t room) { return 4 * (rng() % ((size - room) / 4)); };
        const bool overlapping = round % 2 == 0;
        const size_t near = offset(256);
        auto place = [&](size_t room) {
            return overlapping ? near + 4 * (rng() % 16) : offset(room);
        };
        const int32_t count = static_cast<int32_t>(rng() % 90) - 5;
        const int32_t stride = 4 * static_cast<int32_t>(rng() % 40);
        const size_t a = place(160), b = place(160), d = place(160);
        const size_t mid = 512 + 4 * (rng() % 128);  // room for 2 x stride either side
        const size_t mid_below = mid + 4 * (rng() % 8);
        const size_t mid_dst = overlapping ? mid + 4 * (rng() % 8) - 16 : d;
        const std::string what =
            "seed " + std::to_string(seed) + " round " + std::to_string(round) +
            " a=" + std::to_string(a) + " b=" + std::to_string(b) + " d=" + std::to_string(d) +
            " count=" + std::to_string(count) + " stride=" + std::to_string(stride);
        const auto& start = buffer.bytes;
        expect_agreement(start, "bob_1row_8x " + what, [&](const deint::Backend& k, uint8_t* p) {
            k.bob_1row_8x(p + a, p + b, p + d, count % 64);
        });
        expect_agreement(start, "bob_1row_16x " + what, [&](const deint::Backend& k, uint8_t* p) {
            k.bob_1row_16x(p + a, p + b, p + d, count);
        });
        expect_agreement(
            start, "bob_block_1row_8 " + what,
            [&](const deint::Backend& k, uint8_t* p) { k.bob_block_1row_8(p + a, p + b, p + d); });
        expect_agreement(start, "bob_block_1row_16 " + what,
                         [&](const deint::Backend& k, uint8_t* p) {
                             k.bob_block_1row_16(p + a, p + b, p + d, count);
                         });
        expect_agreement(start, "bob_block_16x8 " + what, [&](const deint::Backend& k, uint8_t* p) {
            k.bob_block_16x8(p + a % 512, p + b % 512, p + d % 512, stride);
        });
        expect_agreement(start, "calc_sad " + what, [&](const deint::Backend& k, uint8_t* p) {
            const uint32_t sum = k.calc_sad(p + a % 512, p + b % 512, count % 20, stride);
            std::memcpy(p + size - 4, &sum, 4);  // the result becomes part of the comparison
        });
        expect_agreement(start, "fourtap " + what, [&](const deint::Backend& k, uint8_t* p) {
            k.fourtap_block_1row_16(p + mid, p + mid_below, p + mid_dst, stride);
        });
        if (HasFatalFailure()) return;
    }
}

// A literal block-by-block walk over the portable kernels: decide, then rebuild, block after
// block, exactly in the order the method describes. Checks the reshaped walk of every back end.
void literal_block_walk(const deint::Backend& k, uint8_t* cur, uint8_t* other, int32_t stride,
                        int32_t width, int32_t height, int32_t top, int32_t bob, int mode) {
    auto row = [&](uint8_t* plane, ptrdiff_t r) { return plane + r * ptrdiff_t{stride}; };
    const int32_t count = (height >> 1) - 1;
    const ptrdiff_t first = top != 0 ? 1 : 2;
    for (uint8_t* plane : {cur, other}) {
        if (plane == other && mode != 2) break;
        if (top != 0)
            std::memcpy(row(plane, height - 1), row(plane, height - 2), static_cast<size_t>(width));
        else
            std::memcpy(row(plane, 0), row(plane, 1), static_cast<size_t>(width));
    }
    for (int32_t i = 0; i < count; i += 8) {
        const ptrdiff_t a = 2 * ptrdiff_t{i} + first - 1;
        for (ptrdiff_t x = 0; x < width; x += 16) {
            bool moving = true;
            if (i + 8 < count) {
                uint32_t sum = 0;
                moving = false;
                if (mode == 0) {
                    for (int r = 0; r < 8 && !moving; ++r)
                        moving =
                            (sum += k.calc_sad(row(cur, a + 1 + 2 * r) + x,
                                               row(other, a + 1 + 2 * r) + x, 1, stride)) > 256;
                } else {
                    for (int r = 0; r < 8 && !moving; ++r) {
                        const ptrdiff_t rr = (r < 4 ? a : a + 1) + 4 * (r % 4);
                        moving = (sum += k.calc_sad(row(cur, rr) + x, row(other, rr) + x, 2,
                                                    2 * stride)) > 512;
                    }
                }
            }
            if (!moving) continue;
            for (uint8_t* plane : {cur, other}) {
                if (plane == other && mode != 2) break;
                const int32_t remaining = count - i;
                if (bob == 0 && remaining >= 8) {
                    for (int32_t j = i; j < i + 8; ++j) {
                        const ptrdiff_t d = 2 * ptrdiff_t{j} + first;
                        if (j <= 0 || j > (height >> 1) - 3)
                            k.bob_block_1row_16(row(plane, d - 1) + x, row(plane, d + 1) + x,
                                                row(plane, d) + x, stride);
                        else
                            k.fourtap_block_1row_16(row(plane, d - 1) + x, row(plane, d + 1) + x,
                                                    row(plane, d) + x, stride);
                    }
                } else if (remaining >= 8) {
                    k.bob_block_16x8(row(plane, a) + x, row(plane, a + 2) + x,
                                     row(plane, a + 1) + x, stride);
                } else {
                    for (int32_t j = i; j < count; ++j) {
                        const ptrdiff_t d = 2 * ptrdiff_t{j} + first;
                        k.bob_block_1row_16(row(plane, d - 1) + x, row(plane, d + 1) + x,
                                            row(plane, d) + x, stride);
                    }
                }
            }
        }
    }
}

// Plane routines on random geometry: padded, minimal, too small and negative strides; the
// reference a copy of the current plane with per-block disturbances around the thresholds.
TEST(BackendAgreement, PlaneRoutines) {
    const uint32_t seed = base_seed();
    std::mt19937 rng(seed);
    for (int round = 0; round < 1500; ++round) {
        const int32_t width = static_cast<int32_t>(rng() % 100);
        const int32_t height = 2 + static_cast<int32_t>(rng() % 60);
        const int32_t span = std::max(16, (width + 15) & ~15);
        const int kind = static_cast<int>(rng() % 4);
        int32_t stride = span + 4 * static_cast<int32_t>(rng() % 8);
        if (kind == 1) stride = span;
        if (kind == 3) stride = std::max(4, (span - 4 * static_cast<int32_t>(rng() % 8)) & ~3);
        const bool upside_down = rng() % 4 == 0;
        const int32_t top = static_cast<int32_t>(rng() % 2);
        const int32_t bob = static_cast<int32_t>(rng() % 2);
        const size_t plane_bytes = size_t(stride) * size_t(height) + 64;

        // Two planes back to back in one guarded buffer; the second is the first, disturbed.
        Guarded buffer(2 * plane_bytes, rng);
        uint8_t* body = buffer.body();
        std::memcpy(body + plane_bytes, body, plane_bytes);
        const int disturbance = static_cast<int>(rng() % 4);
        for (size_t k = 0; k < plane_bytes; ++k) {
            const uint32_t pick = rng() % 64;
            if (disturbance == 0 && pick == 0) body[plane_bytes + k] = static_cast<uint8_t>(rng());
            if (disturbance == 1 && pick < 32) body[plane_bytes + k] ^= 3;
            if (disturbance == 2 && pick < 4) body[plane_bytes + k] ^= 0x80;
        }
        const ptrdiff_t origin = upside_down ? ptrdiff_t{stride} * (height - 1) : 0;
        const int32_t signed_stride = upside_down ? -stride : stride;
        const std::string what = "seed " + std::to_string(seed) + " round " +
                                 std::to_string(round) + " width " + std::to_string(width) +
                                 " height " + std::to_string(height) + " stride " +
                                 std::to_string(signed_stride) + " top " + std::to_string(top) +
                                 " bob " + std::to_string(bob);
        expect_agreement(buffer.bytes, "bob " + what, [&](const deint::Backend& k, uint8_t* p) {
            k.bob(p + origin, signed_stride, width, height, top);
        });
        using Walk = void (*)(uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t);
        const Walk deint::Backend::*walks[] = {&deint::Backend::block_field_sad,
                                               &deint::Backend::block_frame_sad,
                                               &deint::Backend::block_pair};
        for (int mode = 0; mode < 3; ++mode) {
            const std::string name = "walk " + std::to_string(mode) + " " + what;
            auto run = [&](const deint::Backend& k, uint8_t* p) {
                (k.*walks[mode])(p + origin, p + plane_bytes + origin, signed_stride, width, height,
                                 top, bob);
            };
            expect_agreement(buffer.bytes, name, run);
            if (stride < span) continue;  // outside the limits the order is not fixed
            std::vector<uint8_t> want = buffer.bytes, got = buffer.bytes;
            literal_block_walk(*deint::built_backends()[0], want.data() + kGuard + origin,
                               want.data() + kGuard + plane_bytes + origin, signed_stride, width,
                               height, top, bob, mode);
            run(*deint::built_backends()[0], got.data() + kGuard);
            ASSERT_EQ(want, got) << "literal order, " << name << ": " << describe(want, got);
        }
        if (HasFatalFailure()) return;
    }
}

}  // namespace
