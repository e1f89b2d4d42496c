// SPDX-License-Identifier: BSD-2-Clause
// backends_fuzz.cpp: fuzzes the kernels and plane routines of every compiled back end, each buffer
// in an allocation of exactly the bytes the routine may touch, so that a wide back end's load or
// store one byte past its groups is caught, and checks every byte afterwards.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "backends/backends.h"
#include "model/model.h"
#include "planes.h"

namespace {

using fuzz::average;
using fuzz::ByteReader;
using fuzz::Plane;
using fuzz::PlaneShape;
using fuzz::Role;
using fuzz::SplitMix;

// One kernel operand: `size` bytes, exactly, with the kernel's pointer `origin` bytes in.
class Operand {
public:
    Operand(size_t size, size_t origin, SplitMix& random, bool extremes)
        : bytes_(std::make_unique<uint8_t[]>(size)), size_(size), origin_(origin) {
        for (size_t k = 0; k < size; ++k) {
            const uint8_t x = random.next();
            // The low bit alone picks 0 or 255; one byte is drawn in both modes, so the generator
            // advances equally.
            bytes_[k] = extremes ? ((x & 1) ? 255 : 0) : x;
        }
        // The snapshot has to follow the fill, because was() and unchanged() compare against it
        // after the kernel has run.
        before_.assign(bytes_.get(), bytes_.get() + size);
    }
    uint8_t* ptr() const { return bytes_.get() + origin_; }
    // The byte `offset` from the kernel's pointer, as it was before the call.
    int was(ptrdiff_t offset) const { return before_[origin_ + offset]; }
    // Offsets are relative to ptr() and may be negative: with origin 56, offset -8 reads byte 48
    // of the allocation.
    int now(ptrdiff_t offset) const { return bytes_[origin_ + offset]; }
    bool unchanged() const { return std::equal(before_.begin(), before_.end(), bytes_.get()); }
    size_t size() const { return size_; }

private:
    std::unique_ptr<uint8_t[]> bytes_;
    std::vector<uint8_t> before_;
    size_t size_;
    size_t origin_;
};

// Aborting makes the fuzzer treat a mismatch as a crash and keep the input that caused it.
[[noreturn]] void fail(const std::string& context, const char* what, ptrdiff_t offset) {
    std::fprintf(stderr, "backends_fuzz: %s: %s at offset %td\n", context.c_str(), what, offset);
    std::abort();
}

int64_t groups(int32_t count, int32_t size) {
    // A count of zero or less still means one group. Otherwise it rounds up, in 64 bits so the sum
    // cannot overflow: count 17 with size 16 gives 32 / 16 = 2 groups.
    return count <= 0 ? 1 : (int64_t{count} + size - 1) / size;
}

// Draws the kernel and its arguments, builds operands of the exact size, calls the kernel once and
// compares the result with a scalar calculation. The parameters are read before rest_hash() uses
// up the input, so adding or reordering reads changes what a saved input means.
void fuzz_kernel(const deint::Backend& backend, ByteReader& in, const std::string& name) {
    const int kernel = in.byte() % 7;
    // The signed cast lets the count go negative: the range is -399 to 399, which covers the zero
    // and negative cases handled by groups().
    const int32_t count = static_cast<int16_t>(in.u16()) % 400;
    const int32_t stride_bytes = 4 * (1 + in.byte() % 12);
    const bool negative = in.flag();
    const bool extremes = in.flag();
    const int32_t sad_rows = static_cast<int8_t>(in.byte()) % 24;
    SplitMix random(in.rest_hash());
    const int32_t stride = negative ? -stride_bytes : stride_bytes;
    std::string context = name + " kernel " + std::to_string(kernel) + " count " +
                          std::to_string(count) + " stride " + std::to_string(stride) + " rows " +
                          std::to_string(sad_rows);

    // Row averages: g groups of 8 or 16, or one group of 8 or 16.
    if (kernel <= 3) {
        const int32_t group = kernel == 0 || kernel == 2 ? 8 : 16;
        // Kernels 0 and 1 take a count, so 20 bytes in groups of 8 need 24 bytes; kernels 2 and 3
        // handle exactly one group.
        const size_t bytes = kernel <= 1 ? static_cast<size_t>(groups(count, group) * group)
                                         : static_cast<size_t>(group);
        Operand a(bytes, 0, random, extremes), b(bytes, 0, random, extremes);
        Operand d(bytes, 0, random, extremes);
        if (kernel == 0) backend.bob_1row_8x(a.ptr(), b.ptr(), d.ptr(), count);
        if (kernel == 1) backend.bob_1row_16x(a.ptr(), b.ptr(), d.ptr(), count);
        if (kernel == 2) backend.bob_block_1row_8(a.ptr(), b.ptr(), d.ptr());
        // Each operand has room for one row of 16 only, so the stride must not lead the kernel to
        // touch a second row.
        if (kernel == 3) backend.bob_block_1row_16(a.ptr(), b.ptr(), d.ptr(), stride);
        for (size_t k = 0; k < bytes; ++k) {
            const ptrdiff_t o = static_cast<ptrdiff_t>(k);
            // The average truncates: 1 and 2 give 1, so a kernel that rounds up fails here.
            if (d.now(o) != average(a.was(o), b.was(o))) fail(context, "wrong average", o);
        }
        if (!a.unchanged() || !b.unchanged()) fail(context, "a source was written", 0);
        return;
    }

    // 16x8: eight rows 2 x stride apart in each operand; 2 x stride is at least 16 here, so rows
    // do not overlap.
    if (kernel == 4) {
        // Drawn strides start at 4, which would put rows 8 bytes apart; raising the magnitude to 8
        // keeps the 16-byte rows separate.
        const int32_t magnitude = std::max(8, stride_bytes);
        const ptrdiff_t s = negative ? -magnitude : magnitude;
        // The last of the eight rows starts 14 strides from the first: magnitude 8 gives a span of
        // 112 and an allocation of 128 bytes.
        const size_t span = 14 * static_cast<size_t>(magnitude);
        // With a negative stride row 0 sits at the highest address and row 7 at byte 0.
        const size_t origin = s < 0 ? span : 0;
        Operand a(span + 16, origin, random, extremes), b(span + 16, origin, random, extremes);
        Operand d(span + 16, origin, random, extremes);
        backend.bob_block_16x8(a.ptr(), b.ptr(), d.ptr(), static_cast<int32_t>(s));
        std::vector<bool> written(d.size(), false);
        for (int row = 0; row < 8; ++row)
            for (int c = 0; c < 16; ++c) {
                const ptrdiff_t o = 2 * row * s + c;
                if (d.now(o) != average(a.was(o), b.was(o))) fail(context, "wrong average", o);
                // This array is indexed from the start of the allocation, while o counts from the
                // kernel's pointer, hence the added origin.
                written[origin + o] = true;
            }
        // Whatever the rows do not cover must keep its value: at magnitude 12 rows start 24 bytes
        // apart, leaving 8 bytes between neighbours.
        for (size_t k = 0; k < d.size(); ++k) {
            const ptrdiff_t o = static_cast<ptrdiff_t>(k) - static_cast<ptrdiff_t>(origin);
            if (!written[k] && d.now(o) != d.was(o)) fail(context, "written between rows", o);
        }
        if (!a.unchanged() || !b.unchanged()) fail(context, "a source was written", 0);
        return;
    }

    // SAD over max(1, rows) rows; rows may overlap (it only reads).
    if (kernel == 5) {
        // The kernel receives the raw sad_rows below, so zero and negative values test that it
        // still measures one row.
        const int32_t n = std::max(1, sad_rows);
        const size_t span = static_cast<size_t>(n - 1) * stride_bytes;
        const size_t origin = negative ? span : 0;
        Operand p(span + 16, origin, random, extremes), q(span + 16, origin, random, extremes);
        // The largest sum is 23 rows x 16 samples x 255 = 93840, which needs more than 16 bits.
        uint32_t want = 0;
        for (int32_t r = 0; r < n; ++r)
            for (int c = 0; c < 16; ++c) {
                const ptrdiff_t o = static_cast<ptrdiff_t>(r) * stride + c;
                want += static_cast<uint32_t>(std::abs(p.was(o) - q.was(o)));
            }
        const uint32_t got = backend.calc_sad(p.ptr(), q.ptr(), sad_rows, stride);
        if (got != want)
            fail(context,
                 ("sum " + std::to_string(got) + " is not " + std::to_string(want)).c_str(), 0);
        if (!p.unchanged() || !q.unchanged()) fail(context, "a source was written", 0);
        return;
    }

    // 4-tap: the outer taps 2 x stride beyond `above` and `below`, in the same operands.
    const size_t span = 2 * static_cast<size_t>(stride_bytes);
    // The outer tap of `above` lies at -2 x stride. For a positive stride that is before the
    // pointer, so the pointer starts span bytes in; for a negative one it is after, so the pointer
    // starts at 0. `below` is the mirror image.
    Operand above(span + 16, negative ? 0 : span, random, extremes);
    Operand below(span + 16, negative ? span : 0, random, extremes);
    Operand d(16, 0, random, extremes);
    backend.fourtap_block_1row_16(above.ptr(), below.ptr(), d.ptr(), stride);
    for (int c = 0; c < 16; ++c) {
        // Inner taps of 100 and outer taps of 60 give (500 - 60) >> 2 = 110; inner 255 with outer
        // 0 gives 1275, clamped to 1023, and so 255.
        const int want = fuzz::four_tap(above.was(c), below.was(c), above.was(c - 2 * stride),
                                        below.was(c + 2 * stride));
        if (d.now(c) != want) fail(context, "wrong 4-tap sample", c);
    }
    if (!above.unchanged() || !below.unchanged()) fail(context, "a source was written", 0);
}

// Runs one plane routine on real planes and its model on copies, then checks the result twice:
// against the bytes the routine may write, and against the model's exact values.
void fuzz_plane(const deint::Backend& backend, ByteReader& in, const std::string& name) {
    static constexpr const char* kRoutines[] = {"bob", "field_sad", "frame_sad", "pair"};
    const int routine = in.byte() % 4;
    const int32_t width = fuzz::draw_width(in);
    // Line averaging gets 2 to 40 rows, odd counts included; the block routines get even counts
    // only.
    int32_t rows = routine == 0 ? 2 + in.byte() % 39 : 2 * (1 + in.byte() % 20);
    // The integer division drops the odd bit, so the result is 18, 20 or 22: rows 11 gives 11 % 6
    // = 5, then 4, hence 22.
    if (width >= 1000) rows = 18 + rows % 6 / 2 * 2;  // wide rows stay short; even for blocks
    const bool top_field = in.flag();
    const bool bob = in.flag();
    const uint8_t content_byte = in.byte();
    const int content = content_byte % 4;
    const int noise = (content_byte >> 2) % 8;  // content 2: mean difference near the thresholds
    const int32_t extent =
        routine == 0 ? deint_host_line_average_extent(width) : deint_host_block_extent(width);
    // The stride is a multiple of 4, covers the extent and is at least 4 even for width 0. An
    // extent of 50 gives 52, 56, 60 or 64.
    int32_t stride = fuzz::round_up(std::max(4, extent), 4) + 4 * (in.byte() % 4);
    if (in.flag()) stride = -stride;
    SplitMix random(in.rest_hash());

    const Role role = routine == 0 ? Role::line_average : Role::block;
    // The last member allows 4-tap results in check_plane, which applies only to block routines
    // called with bob off.
    const PlaneShape cur_shape{"cur", role, stride, width, rows, top_field, routine != 0 && !bob};
    PlaneShape other_shape = cur_shape;
    other_shape.name = "other";
    // Only the pair routine rewrites the second plane; for the others its role makes any write to
    // it an error.
    other_shape.role = routine == 3 ? Role::block : Role::reference;
    const Plane cur(cur_shape);
    const Plane other(other_shape);
    fuzz::fill(cur, random, content == 3);
    fuzz::fill(other, random, content == 3);
    // add_noise writes as many bytes as `cur` holds, so the sizes must match; they can differ for
    // line averaging, whose extent is computed differently. Content 1 passes amplitude 0, an exact
    // copy.
    if ((content == 1 || content == 2) && other.size() == cur.size())
        fuzz::add_noise(cur, other, random, content == 2 ? noise : 0);
    const std::vector<uint8_t> cur_before(cur.data(), cur.data() + cur.size());
    const std::vector<uint8_t> other_before(other.data(), other.data() + other.size());

    const std::string context =
        name + " " + kRoutines[routine] + " width " + std::to_string(width) + " rows " +
        std::to_string(rows) + " stride " + std::to_string(stride) + " topField " +
        std::to_string(top_field) + " bob " + std::to_string(bob) + " content " +
        std::to_string(content) + " noise " + std::to_string(noise);
    const int32_t top = top_field ? 1 : 0;
    const int32_t b = bob ? 1 : 0;
    // The copies must be taken before the back end runs, since it rewrites the planes in place.
    fuzz::PlaneCopy cur_model = fuzz::copy_of(cur), other_model = fuzz::copy_of(other);
    if (routine == 0) model::bob(cur_model.row0, stride, width, rows, top);
    if (routine == 1)
        model::block_field_sad(cur_model.row0, other_model.row0, stride, width, rows, top, b);
    if (routine == 2)
        model::block_frame_sad(cur_model.row0, other_model.row0, stride, width, rows, top, b);
    if (routine == 3)
        model::block_pair(cur_model.row0, other_model.row0, stride, width, rows, top, b);
    if (routine == 0) backend.bob(cur.row0(), stride, width, rows, top);
    if (routine == 1)
        backend.block_field_sad(cur.row0(), other.row0(), stride, width, rows, top, b);
    if (routine == 2)
        backend.block_frame_sad(cur.row0(), other.row0(), stride, width, rows, top, b);
    if (routine == 3) backend.block_pair(cur.row0(), other.row0(), stride, width, rows, top, b);
    // The first check names a byte that was written out of bounds or with an impossible value; the
    // second also catches a block that was kept or interpolated wrongly.
    fuzz::check_plane(context, cur, cur_before);
    fuzz::check_against_model(context, cur, cur_before, cur_model);
    // Line averaging is never given the second plane, so there is nothing to check in it.
    if (routine != 0) {
        fuzz::check_plane(context, other, other_before);
        fuzz::check_against_model(context, other, other_before, other_model);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ByteReader in(data, size);
    const auto backends = deint::built_backends();
    // The first byte selects the back end modulo the number built, so the same input can reach a
    // different one in a build with another set.
    const deint::Backend& backend = *backends[in.byte() % backends.size()];
    const std::string name = std::string("backend ") + backend.name;
    if (in.flag())
        fuzz_kernel(backend, in, name);
    else
        fuzz_plane(backend, in, name);
    // A mismatch aborts inside the helpers, so getting here means every check held.
    return 0;
}
