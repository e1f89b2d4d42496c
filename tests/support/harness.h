// SPDX-License-Identifier: BSD-2-Clause
// harness.h: seeded random content, guarded buffers and byte-for-byte comparison for the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace test {

// splitmix64: small, fast and the same on every platform and standard library.
class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    uint64_t next();
    // Uniform in [lo, hi], both inclusive.
    int64_t uniform(int64_t lo, int64_t hi);
    bool chance(int percent) { return uniform(0, 99) < percent; }
    template <class T, size_t N>
    const T& pick(const T (&items)[N]) {
        return items[uniform(0, N - 1)];
    }

private:
    uint64_t state_;
};

// The suite's seed: DEINT_TEST_SEED when set (decimal or 0x hex), else a fixed value.
uint64_t suite_seed();
// A case's own seed, from the suite seed, a name and a round number.
uint64_t case_seed(std::string_view name, uint64_t round);
// `base` scaled by DEINT_TEST_ROUNDS (a factor, default 1), at least 1.
int rounds(int base);
// "seed 0x... (DEINT_TEST_SEED repeats it)", for failure messages.
std::string seed_note();

// How random samples are drawn.
enum class Content { kUniform, kExtremes, kNearExtremes, kNearFlat };
inline constexpr Content kAllContents[] = {Content::kUniform, Content::kExtremes,
                                           Content::kNearExtremes, Content::kNearFlat};
const char* name_of(Content content);
void fill(Rng& rng, uint8_t* bytes, size_t size, Content content);

// A byte buffer with 64 guard bytes of 0x99 before and after it. The payload starts at
// `misalign` bytes (a multiple of 4) past a 64-byte boundary, so wide back ends meet
// pointers that are word-aligned but not vector-aligned.
class Arena {
public:
    static constexpr size_t kGuard = 64;
    static constexpr uint8_t kGuardByte = 0x99;

    Arena(size_t size, size_t misalign);
    Arena(const Arena& other);
    Arena& operator=(const Arena&) = delete;
    ~Arena();

    uint8_t* data() { return payload_; }
    const uint8_t* data() const { return payload_; }
    size_t size() const { return size_; }
    size_t misalign() const { return misalign_; }

    // Every byte, guards included: true when equal, else false with the first differing
    // offset relative to the payload (negative: in the front guard).
    friend bool same_bytes(const Arena& a, const Arena& b, ptrdiff_t* first_difference);

    // Under AddressSanitizer everything around the payload is poisoned, so that a stray read
    // or write is reported where it happens; the comparisons lift the poison while they look.
    void guard_poison(bool poisoned) const;

private:
    const uint8_t* region() const { return payload_ - kGuard; }
    size_t storage_size() const { return size_ + 2 * kGuard + 128; }

    size_t size_;
    size_t misalign_;
    std::unique_ptr<uint8_t[]> storage_;
    uint8_t* payload_;
};

// Describes the differences of two arenas (empty when they are equal). With a plane
// geometry it names rows and columns; `label` names the buffer.
std::string describe_difference(std::string_view label, const Arena& expected, const Arena& actual,
                                int32_t stride = 0, int32_t height = 0);

// One plane in a guarded arena: `height` rows of |stride| bytes; with a negative stride
// row 0 is the last row of the buffer (a bottom-up plane).
class Plane {
public:
    Plane(int32_t stride, int32_t height, size_t misalign);
    uint8_t* row0() { return arena_.data() + row0_offset(); }
    uint8_t* row(ptrdiff_t r) { return row0() + r * static_cast<ptrdiff_t>(stride_); }
    const uint8_t* row0() const { return arena_.data() + row0_offset(); }
    const uint8_t* row(ptrdiff_t r) const { return row0() + r * static_cast<ptrdiff_t>(stride_); }
    Arena& arena() { return arena_; }
    const Arena& arena() const { return arena_; }
    int32_t stride() const { return stride_; }
    int32_t height() const { return height_; }
    std::string difference(std::string_view label, const Plane& actual) const;

private:
    ptrdiff_t row0_offset() const;

    int32_t stride_;
    int32_t height_;
    Arena arena_;
};

}  // namespace test
