// SPDX-License-Identifier: BSD-2-Clause
// sequencer_test.cpp: which frame each frame is compared or paired with, which field it keeps
// and how many frames come out, checked against direct library calls on plain buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <random>
#include <vector>

#include "deinterlace.h"
#include "frame_buffer.h"
#include "plain_frames.h"
#include "sequencer.h"

namespace {

using tool::Field;
using namespace plain;

Plain from_frame(const tool::Frame& frame) {
    Plain out;
    for (int r = 0; r < kHeight; ++r)
        std::memcpy(&out.y[r * kStride], frame.plane(0).row(r), kWidth);
    for (int r = 0; r < kHeight / 2; ++r) {
        std::memcpy(&out.u[r * kChromaStride], frame.plane(1).row(r), kWidth / 2);
        std::memcpy(&out.v[r * kChromaStride], frame.plane(2).row(r), kWidth / 2);
    }
    return out;
}

struct Output {
    Plain picture;
    std::optional<Field> kept;
};

// Runs the sequencer over the frames. An output frame that comes with its input must come with
// the input as delivered (`inputs_seen` counts them).
std::vector<Output> run_sequencer(const std::vector<Plain>& frames,
                                  const tool::SequencerSettings& settings,
                                  const std::vector<y4m::Interlace>& frame_interlace = {},
                                  size_t* inputs_seen = nullptr) {
    std::vector<Output> outputs;
    const y4m::Format format{kWidth, kHeight, y4m::Chroma::k420};
    tool::Sequencer sequencer(settings, format, [&](const tool::OutputFrame& out) -> tool::Outcome {
        outputs.push_back({from_frame(out.output), out.kept});
        if (out.input) {
            const size_t index = static_cast<size_t>(out.input->index);
            EXPECT_LT(index, frames.size());
            if (index < frames.size()) {
                EXPECT_TRUE(same_picture(from_frame(*out.input), frames[index]))
                    << "output " << outputs.size() << " comes with a changed input";
            }
            if (inputs_seen) ++*inputs_seen;
        }
        return {};
    });
    for (size_t i = 0; i < frames.size(); ++i) {
        tool::FramePtr frame = sequencer.acquire();
        const Plain& f = frames[i];
        for (int r = 0; r < kHeight; ++r)
            std::memcpy(frame->plane(0).row(r), &f.y[r * kStride], kWidth);
        for (int r = 0; r < kHeight / 2; ++r) {
            std::memcpy(frame->plane(1).row(r), &f.u[r * kChromaStride], kWidth / 2);
            std::memcpy(frame->plane(2).row(r), &f.v[r * kChromaStride], kWidth / 2);
        }
        frame->header.interlace =
            i < frame_interlace.size() ? frame_interlace[i] : y4m::Interlace::kUnknown;
        frame->index = i;
        EXPECT_TRUE(sequencer.push(std::move(frame)).ok());
    }
    EXPECT_TRUE(sequencer.finish().ok());
    return outputs;
}

Field other(Field f) { return f == Field::kTop ? Field::kBottom : Field::kTop; }

// The rules, written plainly: the reference of frame k is frame k - 1 as delivered (frame 0
// uses frame 1; a one-frame stream itself); pair methods take frames 0+1, 2+3, ... (an odd last
// frame with a copy of itself), keeping the first field of the pair's first frame; double rate
// keeps each field in turn. first[k] is the first field kept in frame k.
std::vector<Output> expected_outputs(const std::vector<Plain>& frames, int32_t method,
                                     const std::vector<Field>& first, bool double_rate,
                                     std::optional<int> wrong_reference = std::nullopt) {
    auto fields_of = [&](size_t k) {
        std::vector<Field> fields = {first[k]};
        if (double_rate) fields.push_back(other(first[k]));
        return fields;
    };
    std::vector<Output> out;
    const size_t n = frames.size();
    if (tool::is_pair_method(method)) {
        for (size_t k = 0; k < n; k += 2) {
            std::vector<Output> a_out, b_out;
            for (Field field : fields_of(k)) {
                Plain a = frames[k];
                Plain b = k + 1 < n ? frames[k + 1] : frames[k];
                call_library(a, &b, field, method);
                a_out.push_back({a, field});
                b_out.push_back({b, field});
            }
            out.insert(out.end(), a_out.begin(), a_out.end());
            if (k + 1 < n) out.insert(out.end(), b_out.begin(), b_out.end());
        }
        return out;
    }
    for (size_t k = 0; k < n; ++k) {
        size_t ref = k > 0 ? k - 1 : (n > 1 ? 1 : 0);
        if (wrong_reference) ref = static_cast<size_t>(static_cast<int>(k) + *wrong_reference) % n;
        for (Field field : fields_of(k)) {
            Plain cur = frames[k];
            Plain reference = frames[ref];
            call_library(cur, &reference, field, method);
            out.push_back({cur, field});
        }
    }
    return out;
}

std::vector<Output> expected_outputs(const std::vector<Plain>& frames, int32_t method, Field first,
                                     bool double_rate,
                                     std::optional<int> wrong_reference = std::nullopt) {
    return expected_outputs(frames, method, std::vector<Field>(frames.size(), first), double_rate,
                            wrong_reference);
}

void expect_same(const std::vector<Output>& got, const std::vector<Output>& want,
                 const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_TRUE(same_picture(got[i].picture, want[i].picture)) << what << ", output " << i + 1;
        EXPECT_EQ(got[i].kept, want[i].kept) << what << ", output " << i + 1;
    }
}

TEST(Sequencer, ReferencePairAndRateRulesMatchDirectCalls) {
    struct Case {
        int32_t method;
        y4m::Interlace interlace;
        DeintHostKeep keep;
        tool::Rate rate;
        Field first;
    };
    using I = y4m::Interlace;
    using R = tool::Rate;
    const Case cases[] = {
        {DEINT_BOB, I::kTopFirst, DEINT_HOST_KEEP_AUTO, R::kFrame, Field::kTop},
        {DEINT_BLOCK_FIELD_SAD_BOB, I::kTopFirst, DEINT_HOST_KEEP_AUTO, R::kFrame, Field::kTop},
        {DEINT_BLOCK_FRAME_SAD_BOB, I::kBottomFirst, DEINT_HOST_KEEP_AUTO, R::kFrame,
         Field::kBottom},
        {DEINT_BLOCK_FIELD_SAD_4TAP, I::kUnknown, DEINT_HOST_KEEP_AUTO, R::kField, Field::kTop},
        {DEINT_BLOCK_FRAME_SAD_4TAP, I::kBottomFirst, DEINT_HOST_KEEP_AUTO, R::kField,
         Field::kBottom},
        {DEINT_BLOCK_FIELD_SAD_4TAP, I::kTopFirst, DEINT_HOST_KEEP_BOTTOM, R::kFrame,
         Field::kBottom},
        {DEINT_BLOCK_FIELD_SAD_4TAP, I::kProgressive, DEINT_HOST_KEEP_TOP, R::kFrame, Field::kTop},
        {DEINT_GROUP_FRAME_SAD_4TAP, I::kTopFirst, DEINT_HOST_KEEP_AUTO, R::kFrame, Field::kTop},
        {DEINT_GROUP_FRAME_SAD_BOB, I::kBottomFirst, DEINT_HOST_KEEP_AUTO, R::kField,
         Field::kBottom},
        {DEINT_GROUP_FRAME_SAD_4TAP, I::kTopFirst, DEINT_HOST_KEEP_BOTTOM, R::kField,
         Field::kBottom},
        {DEINT_TRY, I::kTopFirst, DEINT_HOST_KEEP_AUTO, R::kField, Field::kTop},
    };
    for (const Case& c : cases)
        for (int length : {1, 2, 5, 6}) {
            const uint32_t seed = static_cast<uint32_t>(c.method * 31 + length);
            const std::vector<Plain> frames = make_sequence(length, seed);
            tool::SequencerSettings settings;
            settings.method = c.method;
            settings.interlace = c.interlace;
            settings.keep = c.keep;
            settings.rate = c.rate;
            const std::string what = "method " + std::to_string(c.method) + ", " +
                                     std::to_string(length) + " frames, seed " +
                                     std::to_string(seed);
            const auto got = run_sequencer(frames, settings);
            const bool double_rate = c.rate == R::kField;
            expect_same(got, expected_outputs(frames, c.method, c.first, double_rate), what);
            EXPECT_EQ(got.size(), static_cast<size_t>(length) * (double_rate ? 2 : 1)) << what;
        }
}

// The sequences above are sensitive to the choice of reference: comparing with the wrong
// frame gives a different output somewhere, so the rule is really checked.
TEST(Sequencer, TestSequencesMakeTheReferenceVisible) {
    const std::vector<Plain> frames = make_sequence(5, 7);
    for (int32_t method : {DEINT_BLOCK_FIELD_SAD_BOB, DEINT_BLOCK_FRAME_SAD_4TAP}) {
        const auto right = expected_outputs(frames, method, Field::kTop, false);
        for (int shift : {0, 1}) {  // self, next
            const auto wrong = expected_outputs(frames, method, Field::kTop, false, shift);
            bool differs = false;
            for (size_t i = 0; i < right.size(); ++i)
                differs |= !same_picture(right[i].picture, wrong[i].picture);
            EXPECT_TRUE(differs) << "method " << method << ", shift " << shift;
        }
    }
}

TEST(Sequencer, ProgressiveFramesPassThroughUnchanged) {
    const std::vector<Plain> frames = make_sequence(3, 11);
    for (int32_t method : {DEINT_BOB, DEINT_BLOCK_FIELD_SAD_4TAP, DEINT_GROUP_FRAME_SAD_BOB})
        for (tool::Rate rate : {tool::Rate::kFrame, tool::Rate::kField}) {
            tool::SequencerSettings settings;
            settings.method = method;
            settings.interlace = y4m::Interlace::kProgressive;
            settings.rate = rate;
            const auto got = run_sequencer(frames, settings);
            const size_t copies = rate == tool::Rate::kField ? 2 : 1;
            ASSERT_EQ(got.size(), frames.size() * copies) << method;
            for (size_t i = 0; i < got.size(); ++i) {
                EXPECT_TRUE(same_picture(got[i].picture, frames[i / copies])) << method;
                EXPECT_FALSE(got[i].kept.has_value());
            }
        }
}

// A mixed stream: each frame says its own field order; progressive frames pass and take no
// part in pairing.
TEST(Sequencer, MixedStreamsFollowEachFrame) {
    using I = y4m::Interlace;
    const std::vector<Plain> frames = make_sequence(4, 5);
    const std::vector<I> tags = {I::kBottomFirst, I::kProgressive, I::kTopFirst, I::kBottomFirst};
    tool::SequencerSettings settings;
    settings.interlace = I::kMixed;

    settings.method = DEINT_BOB;
    auto got = run_sequencer(frames, settings, tags);
    ASSERT_EQ(got.size(), 4u);
    const std::optional<Field> kept[] = {Field::kBottom, std::nullopt, Field::kTop, Field::kBottom};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(got[i].kept, kept[i]) << i;
        Plain want = frames[i];
        if (kept[i]) call_library(want, nullptr, *kept[i], DEINT_BOB);
        EXPECT_TRUE(same_picture(got[i].picture, want)) << i;
    }

    // Pairs: frame 1 alone (its partner is progressive), frame 2 passes, frames 3 and 4 pair
    // keeping the field of frame 3.
    settings.method = DEINT_GROUP_FRAME_SAD_4TAP;
    got = run_sequencer(frames, settings, tags);
    ASSERT_EQ(got.size(), 4u);
    Plain a = frames[0], a_copy = frames[0];
    call_library(a, &a_copy, Field::kBottom, DEINT_GROUP_FRAME_SAD_4TAP);
    Plain c = frames[2], d = frames[3];
    call_library(c, &d, Field::kTop, DEINT_GROUP_FRAME_SAD_4TAP);
    EXPECT_TRUE(same_picture(got[0].picture, a));
    EXPECT_TRUE(same_picture(got[1].picture, frames[1]));
    EXPECT_TRUE(same_picture(got[2].picture, c));
    EXPECT_TRUE(same_picture(got[3].picture, d));
}

// --keep per-frame: every frame is deinterlaced, none passes; each keeps the field its own tag
// names, and an Ip or untagged frame the stream's field order (bottom for Ib, else top),
// whatever the stream header says of the others. Pairs are then regular: 0+1, 2+3, ...
TEST(Sequencer, PerFrameKeepFollowsEachFrameTagAndPassesNothing) {
    using I = y4m::Interlace;
    const std::vector<I> tags = {I::kBottomFirst, I::kProgressive, I::kTopFirst,   I::kUnknown,
                                 I::kBottomFirst, I::kProgressive, I::kProgressive};
    const std::vector<Plain> frames = make_sequence(static_cast<int>(tags.size()), 17);
    for (const I stream : {I::kMixed, I::kTopFirst, I::kBottomFirst, I::kProgressive, I::kUnknown})
        for (const int32_t method :
             {DEINT_BOB, DEINT_BLOCK_FRAME_SAD_4TAP, DEINT_GROUP_FRAME_SAD_BOB, DEINT_TRY})
            for (const tool::Rate rate : {tool::Rate::kFrame, tool::Rate::kField}) {
                std::vector<Field> first;
                for (const I tag : tags)
                    first.push_back(tag == I::kTopFirst         ? Field::kTop
                                    : tag == I::kBottomFirst    ? Field::kBottom
                                    : stream == I::kBottomFirst ? Field::kBottom
                                                                : Field::kTop);
                tool::SequencerSettings settings;
                settings.method = method;
                settings.interlace = stream;
                settings.keep = DEINT_HOST_KEEP_PER_FRAME;
                settings.rate = rate;
                const bool double_rate = rate == tool::Rate::kField;
                expect_same(run_sequencer(frames, settings, tags),
                            expected_outputs(frames, method, first, double_rate),
                            "stream " + std::string(1, y4m::interlace_letter(stream)) +
                                ", method " + std::to_string(method) +
                                (double_rate ? ", field rate" : ", frame rate"));
            }
}

// Frames rebuilt in their own buffers on any number of workers, with a copy of the luma as the
// next reference, give what rebuilding every output in a copy of the input on one thread gives
// (that path is checked against direct calls above): every method, both rates, every keep
// choice, streams with a field order and mixed ones, odd and even frame counts.
TEST(Sequencer, ThreadsAndInPlaceRebuildsGiveTheSameOutputs) {
    using I = y4m::Interlace;
    const std::vector<I> mixed_tags = {I::kTopFirst,    I::kBottomFirst, I::kProgressive,
                                       I::kBottomFirst, I::kTopFirst,    I::kTopFirst,
                                       I::kProgressive};
    struct Stream {
        I interlace;
        std::vector<I> tags;
    };
    // Forcing the top field of a top-first stream is its automatic choice: left out.
    const Stream streams[] = {{I::kTopFirst, {}}, {I::kMixed, mixed_tags}};
    // Runs compared with the one-thread copies: (inputs kept, threads). Small, as the suite
    // also runs under valgrind.
    const std::pair<bool, int> runs[] = {{false, 1}, {false, 2}, {false, 8}, {true, 3}};
    const auto& methods = plain::kAllMethods;
    for (const Stream& stream : streams)
        for (int length : {1, 6, 7})
            for (int32_t method : methods)
                for (tool::Rate rate : {tool::Rate::kFrame, tool::Rate::kField})
                    for (DeintHostKeep keep : {DEINT_HOST_KEEP_AUTO, DEINT_HOST_KEEP_TOP,
                                               DEINT_HOST_KEEP_BOTTOM, DEINT_HOST_KEEP_PER_FRAME}) {
                        if (stream.interlace == I::kTopFirst && keep == DEINT_HOST_KEEP_TOP)
                            continue;
                        const uint32_t seed = static_cast<uint32_t>(method + length * 7);
                        const std::vector<Plain> frames = make_sequence(length, seed);
                        tool::SequencerSettings settings;
                        settings.method = method;
                        settings.interlace = stream.interlace;
                        settings.keep = keep;
                        settings.rate = rate;
                        settings.keep_input = true;
                        size_t inputs = 0;
                        const auto want = run_sequencer(frames, settings, stream.tags, &inputs);
                        EXPECT_EQ(inputs, want.size());
                        for (const auto& [keep_input, threads] : runs) {
                            settings.keep_input = keep_input;
                            settings.threads = threads;
                            const std::string what =
                                "method " + std::to_string(method) + ", interlace " +
                                std::to_string(static_cast<int>(stream.interlace)) + ", keep " +
                                std::to_string(static_cast<int>(keep)) + ", rate " +
                                std::to_string(static_cast<int>(rate)) + ", " +
                                std::to_string(length) + " frames, seed " + std::to_string(seed) +
                                ", threads " + std::to_string(threads) +
                                (keep_input ? ", inputs kept" : "");
                            inputs = 0;
                            expect_same(run_sequencer(frames, settings, stream.tags, &inputs), want,
                                        what);
                            if (keep_input) {
                                EXPECT_EQ(inputs, want.size()) << what;
                            }
                        }
                    }
}

// An emit that fails stops the run: nothing is emitted after it, push and finish report it,
// and acquire() gives no more buffers, however many threads.
TEST(Sequencer, AFailedEmitStopsTheRun) {
    const std::vector<Plain> frames = make_sequence(12, 3);
    for (int threads : {1, 2, 8})
        for (int32_t method : {DEINT_BOB, DEINT_BLOCK_FIELD_SAD_4TAP, DEINT_GROUP_FRAME_SAD_BOB}) {
            tool::SequencerSettings settings;
            settings.method = method;
            settings.threads = threads;
            settings.rate = tool::Rate::kField;
            size_t emitted = 0;
            const y4m::Format format{kWidth, kHeight, y4m::Chroma::k420};
            tool::Sequencer sequencer(settings, format, [&](const tool::OutputFrame&) {
                ++emitted;
                return emitted == 5 ? tool::failure(tool::kExitWrite, "disk full")
                                    : tool::Outcome{};
            });
            tool::Outcome first_failure;
            for (const Plain& f : frames) {
                tool::FramePtr frame = sequencer.acquire();
                if (!frame) break;
                for (int r = 0; r < kHeight; ++r)
                    std::memcpy(frame->plane(0).row(r), &f.y[r * kStride], kWidth);
                if (tool::Outcome o = sequencer.push(std::move(frame)); !o.ok()) {
                    first_failure = o;
                    break;
                }
            }
            const tool::Outcome finished = sequencer.finish();
            const std::string what =
                "threads " + std::to_string(threads) + ", method " + std::to_string(method);
            EXPECT_EQ(finished.code, tool::kExitWrite) << what;
            EXPECT_EQ(finished.message, "disk full") << what;
            if (!first_failure.ok()) {
                EXPECT_EQ(first_failure.message, "disk full") << what;
            }
            EXPECT_EQ(emitted, 5u) << what;
            EXPECT_EQ(sequencer.acquire(), nullptr) << what;
        }
}

// Planes of whole groups are packed (stride == width); the library gives them the bytes it
// gives the same samples in padded rows (the layout of every plane before), every method,
// field and chroma sampling.
TEST(FrameBuffer, PackedPlanesGiveTheBytesOfPaddedOnes) {
    const auto& methods = plain::kAllMethods;
    struct Case {
        int width, height;
        y4m::Chroma chroma;
    };
    const Case cases[] = {{16, 8, y4m::Chroma::k444},   {32, 16, y4m::Chroma::k420},
                          {48, 40, y4m::Chroma::k422},  {64, 18, y4m::Chroma::k420},
                          {720, 24, y4m::Chroma::k420}, {80, 12, y4m::Chroma::kMono},
                          {1920, 10, y4m::Chroma::k420}};
    for (const Case& c : cases) {
        const y4m::Format format{c.width, c.height, c.chroma};
        std::mt19937 random(static_cast<uint32_t>(c.width + c.height));
        tool::Frame packed(format), packed_ref(format);
        tool::Frame padded(format, true), padded_ref(format, true);
        ASSERT_TRUE(packed.plane(0).packed()) << c.width;
        ASSERT_FALSE(padded.plane(0).packed()) << c.width;
        for (int p = 0; p < packed.plane_count(); ++p)
            for (int r = 0; r < packed.plane(p).height(); ++r)
                for (int col = 0; col < packed.plane(p).width(); ++col) {
                    // A still picture with noise in places: some blocks move, some do not.
                    const auto base = static_cast<uint8_t>(random());
                    const bool moving = (col / 16 + r / 8) % 3 == 0;
                    packed.plane(p).row(r)[col] = padded.plane(p).row(r)[col] = base;
                    packed_ref.plane(p).row(r)[col] = padded_ref.plane(p).row(r)[col] =
                        moving ? static_cast<uint8_t>(random()) : base;
                }
        for (tool::Frame* f : {&packed, &packed_ref, &padded, &padded_ref}) f->fill_padding();
        for (int32_t method : methods)
            for (Field field : {Field::kTop, Field::kBottom}) {
                tool::Frame a(format), b(format), x(format, true), y(format, true);
                a.copy_from(packed);
                b.copy_from(packed_ref);
                x.copy_from(padded);
                y.copy_from(padded_ref);
                const DeinterlaceParams packed_job = tool::make_job(a, &b, field, method);
                const DeinterlaceParams padded_job = tool::make_job(x, &y, field, method);
                DeinterlaceSafe(&packed_job);
                DeinterlaceSafe(&padded_job);
                for (int p = 0; p < a.plane_count(); ++p)
                    for (int r = 0; r < a.plane(p).height(); ++r) {
                        ASSERT_EQ(std::memcmp(a.plane(p).row(r), x.plane(p).row(r),
                                              static_cast<size_t>(a.plane(p).width())),
                                  0)
                            << c.width << "x" << c.height << " method " << method << " plane " << p
                            << " row " << r;
                        ASSERT_EQ(std::memcmp(b.plane(p).row(r), y.plane(p).row(r),
                                              static_cast<size_t>(a.plane(p).width())),
                                  0)
                            << c.width << "x" << c.height << " method " << method
                            << " second frame, plane " << p << " row " << r;
                    }
            }
    }
}

// Odd sizes: the library is given an even width over the padding, so the last column of
// every plane is rebuilt too; with the bottom field kept, the last row of an odd height is a
// missing row and is rebuilt from the kept row above it.
TEST(FrameBuffer, OddSizesRebuildEveryColumnAndRow) {
    struct Case {
        int width, height;
        y4m::Chroma chroma;
        Field field;
    };
    const Case cases[] = {
        {17, 10, y4m::Chroma::k420, Field::kTop},   {17, 11, y4m::Chroma::k420, Field::kBottom},
        {33, 9, y4m::Chroma::k422, Field::kBottom}, {5, 7, y4m::Chroma::k444, Field::kTop},
        {1, 2, y4m::Chroma::k420, Field::kTop},     {3, 3, y4m::Chroma::kMono, Field::kBottom},
    };
    for (const Case& c : cases) {
        const y4m::Format format{c.width, c.height, c.chroma};
        tool::Frame frame(format);
        std::mt19937 random(static_cast<uint32_t>(c.width * 100 + c.height));
        for (int p = 0; p < frame.plane_count(); ++p)
            for (int r = 0; r < frame.plane(p).height(); ++r)
                for (int col = 0; col < frame.plane(p).width(); ++col)
                    frame.plane(p).row(r)[col] = static_cast<uint8_t>(random());
        frame.fill_padding();
        tool::Frame before(format);
        before.copy_from(frame);
        const DeinterlaceParams job = tool::make_job(frame, nullptr, c.field, DEINT_BOB);
        DeinterlaceSafe(&job);

        // Plain line averaging per sample, with the rows below the picture continuing each
        // field (row r >= height repeats row r - 2).
        for (int p = 0; p < frame.plane_count(); ++p) {
            const tool::Plane& in = before.plane(p);
            const tool::Plane& out = frame.plane(p);
            const int h = in.height(), w = in.width();
            auto sample = [&](int r, int col) {
                while (r >= h) r -= 2;
                return int{in.row(r < 0 ? 0 : r)[col]};
            };
            const int kept_parity = c.field == Field::kTop ? 0 : 1;
            const int work_h = out.work_height();
            for (int r = 0; r < h; ++r)
                for (int col = 0; col < w; ++col) {
                    int want;
                    if ((r & 1) == kept_parity)
                        want = sample(r, col);
                    else if (c.field == Field::kTop && r == work_h - 1)
                        want = sample(r - 1, col);  // the edge row: a copy of the row above
                    else if (c.field == Field::kBottom && r == 0)
                        want = sample(1, col);  // the edge row: a copy of the row below
                    else
                        want = (sample(r - 1, col) + sample(r + 1, col)) >> 1;
                    ASSERT_EQ(int{out.row(r)[col]}, want) << c.width << "x" << c.height << " plane "
                                                          << p << " row " << r << " column " << col;
                }
        }
    }
}

}  // namespace
