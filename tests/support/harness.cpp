// SPDX-License-Identifier: BSD-2-Clause
// harness.cpp: seeds, random content, guarded arenas and difference reports.
#include "support/harness.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define DEINT_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Compilers without __has_feature cannot parse its call form even behind an && in the same
// condition, so the feature is tested in a nested #if once the name is known to exist.
#define DEINT_TEST_ASAN 1
#endif
#endif
#if defined(DEINT_TEST_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace test {

// The state advances by an odd constant, so it passes through all 2^64 values before repeating;
// each shift-xor and odd multiply is reversible, so different states give different outputs.
// Unsigned wrap-around is intended.
uint64_t Rng::next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

int64_t Rng::uniform(int64_t lo, int64_t hi) {
    // Needs lo <= hi, since hi one below lo would make the span 0 and the modulo a division by
    // zero. For uniform(-2, 2) the span is 5, next() % 5 gives 0..4, and the result is -2..2.
    const uint64_t span = static_cast<uint64_t>(hi - lo) + 1;
    return lo + static_cast<int64_t>(next() % span);
}

uint64_t suite_seed() {
    // Initialised on the first call only, so every case seed and the failure note agree even if
    // the environment changes later.
    static const uint64_t seed = [] {
        const char* text = std::getenv("DEINT_TEST_SEED");
        // An empty variable counts as unset. Base 0 in strtoull takes the base from the prefix, so
        // a leading 0 means octal: "010" is 8.
        if (text != nullptr && *text != '\0')
            return static_cast<uint64_t>(std::strtoull(text, nullptr, 0));
        return uint64_t{0x5EED2026};
    }();
    return seed;
}

uint64_t case_seed(std::string_view name, uint64_t round) {
    uint64_t h = 0xCBF29CE484222325ull;  // FNV-1a over the name
    // The cast to uint8_t keeps a character above 127 from being sign-extended into the high bits
    // where char is signed.
    for (char c : name) h = (h ^ static_cast<uint8_t>(c)) * 0x100000001B3ull;
    // Multiplying by an odd constant maps different rounds to different values, and the steps
    // after it are reversible, so one name never gets the same seed for two rounds.
    Rng mix(suite_seed() ^ h ^ (round * 0xD1B54A32D192ED03ull));
    return mix.next();
}

int rounds(int base) {
    const char* text = std::getenv("DEINT_TEST_ROUNDS");
    double factor = 1.0;
    // Text that is not a number parses as 0, which ends up as one round. A factor of 0.5 turns
    // 1500 into 750.
    if (text != nullptr && *text != '\0') factor = std::strtod(text, nullptr);
    const double n = base * factor;
    return n < 1.0 ? 1 : static_cast<int>(n);
}

std::string seed_note() {
    char text[96];
    std::snprintf(text, sizeof text, "seed 0x%llx (set DEINT_TEST_SEED to repeat it)",
                  static_cast<unsigned long long>(suite_seed()));
    return text;
}

const char* name_of(Content content) {
    switch (content) {
        case Content::kUniform:
            return "uniform";
        case Content::kExtremes:
            return "extremes";
        case Content::kNearExtremes:
            return "near-extremes";
        case Content::kNearFlat:
            return "near-flat";
    }
    return "?";
}

void fill(Rng& rng, uint8_t* bytes, size_t size, Content content) {
    static constexpr uint8_t kNearExtremes[] = {0, 1, 2, 3, 252, 253, 254, 255};
    // Kept to 2..253 so that the near-flat offset of -2..2 stays within 0..255 and never wraps. It
    // is drawn for every content, so changing that would shift all later random values of a case.
    const int flat = static_cast<int>(rng.uniform(2, 253));
    for (size_t k = 0; k < size; ++k) {
        switch (content) {
            case Content::kUniform:
                bytes[k] = static_cast<uint8_t>(rng.next());
                break;
            case Content::kExtremes:
                bytes[k] = (rng.next() & 1) != 0 ? 255 : 0;
                break;
            case Content::kNearExtremes:
                bytes[k] = rng.pick(kNearExtremes);
                break;
            case Content::kNearFlat:
                bytes[k] = static_cast<uint8_t>(flat + rng.uniform(-2, 2));
                break;
        }
    }
}

Arena::Arena(size_t size, size_t misalign)
    : size_(size), misalign_(misalign), storage_(new uint8_t[storage_size()]) {
    const auto base = reinterpret_cast<uintptr_t>(storage_.get()) + kGuard;
    // Rounds up to the next multiple of 64, moving at most 63 bytes. With the guards taking 128
    // bytes, the 128 spare bytes in storage_size() leave room for a misalign of up to 65.
    const uintptr_t aligned = (base + 63) & ~uintptr_t{63};
    payload_ = storage_.get() + (aligned - reinterpret_cast<uintptr_t>(storage_.get())) + misalign;
    std::memset(payload_ - kGuard, kGuardByte, kGuard);
    std::memset(payload_, 0, size_);
    std::memset(payload_ + size_, kGuardByte, kGuard);
    // Must come last: the memsets above write to the guards, which AddressSanitizer would report
    // once they are poisoned.
    guard_poison(true);
}

// Guards are only ever compared after a call, so a copy takes the payload and fresh guards.
Arena::Arena(const Arena& other) : Arena(other.size_, other.misalign_) {
    std::memcpy(payload_, other.payload_, size_);
}

// Runs before storage_ is released, so the memory goes back without the poison set by hand.
Arena::~Arena() { guard_poison(false); }

void Arena::guard_poison([[maybe_unused]] bool poisoned) const {
#if defined(DEINT_TEST_ASAN)
    uint8_t* start = storage_.get();
    uint8_t* end = start + storage_size();
    if (poisoned) {
        // Covers the alignment slack as well as the guard, from the start of the allocation up to
        // the payload.
        ASAN_POISON_MEMORY_REGION(start, static_cast<size_t>(payload_ - start));
        ASAN_POISON_MEMORY_REGION(payload_ + size_, static_cast<size_t>(end - (payload_ + size_)));
    } else {
        ASAN_UNPOISON_MEMORY_REGION(start, storage_size());
    }
#endif
}

namespace {
// Lifts the poison of two arenas' guards while they are compared.
class GuardsOpen {
public:
    // Holds references only, so both arenas must outlive it. The destructor poisons again on every
    // return path.
    GuardsOpen(const Arena& a, const Arena& b) : a_(a), b_(b) {
        a_.guard_poison(false);
        b_.guard_poison(false);
    }
    ~GuardsOpen() {
        a_.guard_poison(true);
        b_.guard_poison(true);
    }

private:
    const Arena& a_;
    const Arena& b_;
};
}  // namespace

bool same_bytes(const Arena& a, const Arena& b, ptrdiff_t* first_difference) {
    const GuardsOpen open(a, b);
    const size_t total = a.size_ + 2 * Arena::kGuard;
    if (a.size_ == b.size_ && std::memcmp(a.region(), b.region(), total) == 0) return true;
    // Index 0 is the first front guard byte, so the guard size is subtracted: k = 60 reports -4, k
    // = 64 reports payload offset 0.
    for (size_t k = 0; k < total; ++k) {
        if (a.region()[k] != b.region()[k]) {
            *first_difference = static_cast<ptrdiff_t>(k) - static_cast<ptrdiff_t>(Arena::kGuard);
            break;
        }
    }
    return false;
}

std::string describe_difference(std::string_view label, const Arena& expected, const Arena& actual,
                                int32_t stride, int32_t height) {
    ptrdiff_t first = 0;
    if (same_bytes(expected, actual, &first)) return {};
    // same_bytes() has poisoned the guards again on return, so they are reopened for the reads
    // below.
    const GuardsOpen open(expected, actual);
    const ptrdiff_t size = static_cast<ptrdiff_t>(expected.size());
    // Widened before negation, so that INT32_MIN does not overflow.
    const ptrdiff_t pitch = stride < 0 ? -static_cast<ptrdiff_t>(stride) : stride;
    auto where = [&](ptrdiff_t offset) {
        std::ostringstream out;
        if (offset < 0) {
            out << "front guard byte " << offset;
        } else if (offset >= size) {
            out << "back guard byte +" << (offset - size);
        } else if (pitch > 0) {
            // Rows are counted in address order and flipped for a negative stride. With stride -16
            // and height 4, offset 35 is stored row 2, hence row 1, column 3.
            const ptrdiff_t stored = offset / pitch;
            out << "row " << (stride > 0 ? stored : height - 1 - stored) << " column "
                << offset % pitch;
        } else {
            out << "offset " << offset;
        }
        return out.str();
    };
    std::ostringstream out;
    // Indexed from -64 up to size + 63 below, reaching into both guards.
    const uint8_t* e = expected.data();
    const uint8_t* a = actual.data();
    out << label << ": first difference at " << where(first) << " (payload offset " << first
        << "): expected " << int{e[first]} << ", got " << int{a[first]};
    // A small map: each row (or guard) that holds differences, with the span of its
    // differing columns, in address order.
    struct Area {
        ptrdiff_t key, first, last;
    };
    // Guards get negative keys, which cannot collide with row numbers.
    auto key_of = [&](ptrdiff_t k) -> ptrdiff_t {
        if (k < 0) return -1;
        if (k >= size) return -2;
        return pitch > 0 ? k / pitch : 0;
    };
    auto column_of = [&](ptrdiff_t k) -> ptrdiff_t {
        if (k < 0) return k;
        if (k >= size) return k - size;
        return pitch > 0 ? k % pitch : k;
    };
    std::vector<Area> areas;
    size_t differing = 0;
    const ptrdiff_t guard = static_cast<ptrdiff_t>(Arena::kGuard);
    // Ascending order keeps the differences of one row adjacent, so comparing with the last area
    // is enough. Differences at columns 3 and 9 give the span 3..9, equal bytes between them
    // included.
    for (ptrdiff_t k = -guard; k < size + guard; ++k) {
        if (e[k] == a[k]) continue;
        ++differing;
        const ptrdiff_t key = key_of(k);
        if (areas.empty() || areas.back().key != key)
            areas.push_back({key, column_of(k), column_of(k)});
        areas.back().last = column_of(k);
    }
    out << "; " << differing << " bytes differ:";
    // Only the first 12 areas are printed, while the byte count above covers all of them.
    for (size_t n = 0; n < areas.size() && n < 12; ++n) {
        const Area& area = areas[n];
        if (area.key == -1)
            out << " [front guard " << area.first << ".." << area.last << "]";
        else if (area.key == -2)
            out << " [back guard +" << area.first << "..+" << area.last << "]";
        else if (pitch > 0)
            out << " [row " << (stride > 0 ? area.key : height - 1 - area.key) << " columns "
                << area.first << ".." << area.last << "]";
        else
            out << " [offsets " << area.first << ".." << area.last << "]";
    }
    if (areas.size() > 12) out << " and " << areas.size() - 12 << " more rows";
    return out.str();
}

// A height below 1 still allocates one row; difference() clamps the same way so that its row
// numbers match the buffer.
Plane::Plane(int32_t stride, int32_t height, size_t misalign)
    : stride_(stride),
      height_(height),
      arena_(static_cast<size_t>(stride < 0 ? -static_cast<int64_t>(stride) : stride) *
                 static_cast<size_t>(height < 1 ? 1 : height),
             misalign) {}

ptrdiff_t Plane::row0_offset() const {
    if (stride_ >= 0 || height_ < 1) return 0;
    // With stride -16 and height 4, row 0 starts at offset 48 and row 3 at offset 0.
    return static_cast<ptrdiff_t>(height_ - 1) * -static_cast<ptrdiff_t>(stride_);
}

std::string Plane::difference(std::string_view label, const Plane& actual) const {
    return describe_difference(label, arena_, actual.arena_, stride_, height_ < 1 ? 1 : height_);
}

}  // namespace test
