// sequencer.cpp: the reference, pairing and rate rules that turn input into output frames.
#include "sequencer.h"

#include <chrono>

namespace tool {
namespace {

Field other(Field field) { return field == Field::kTop ? Field::kBottom : Field::kTop; }

std::optional<Field> field_of(y4m::Interlace interlace) {
    switch (interlace) {
        case y4m::Interlace::kProgressive:
            return std::nullopt;
        case y4m::Interlace::kBottomFirst:
            return Field::kBottom;
        case y4m::Interlace::kTopFirst:
        case y4m::Interlace::kMixed:
        case y4m::Interlace::kUnknown:
            break;
    }
    return Field::kTop;
}

}  // namespace

Sequencer::Sequencer(const SequencerSettings& settings, const y4m::Format& format, Emit emit)
    : settings_(settings), format_(format), emit_(std::move(emit)) {}

Frame& Sequencer::work(std::unique_ptr<Frame>& slot) {
    // Output buffers: one for each frame of a pair, twice over at double rate.
    if (!slot) slot = std::make_unique<Frame>(format_);
    return *slot;
}

std::unique_ptr<Frame> Sequencer::acquire() {
    if (free_.empty()) return std::make_unique<Frame>(format_);
    std::unique_ptr<Frame> frame = std::move(free_.back());
    free_.pop_back();
    return frame;
}

void Sequencer::release(std::unique_ptr<Frame> frame) {
    if (frame) free_.push_back(std::move(frame));
}

std::optional<Field> first_field_of(const SequencerSettings& settings, y4m::Interlace frame) {
    switch (settings.keep) {
        case KeepChoice::kTop:
            return Field::kTop;
        case KeepChoice::kBottom:
            return Field::kBottom;
        case KeepChoice::kPerFrame:
            if (frame == y4m::Interlace::kTopFirst || frame == y4m::Interlace::kBottomFirst)
                return field_of(frame);
            return settings.interlace == y4m::Interlace::kBottomFirst ? Field::kBottom
                                                                      : Field::kTop;
        case KeepChoice::kAuto:
            break;
    }
    if (settings.interlace == y4m::Interlace::kMixed) return field_of(frame);
    return field_of(settings.interlace);
}

std::optional<Field> Sequencer::first_field(const Frame& frame) const {
    return first_field_of(settings_, frame.header.interlace);
}

void Sequencer::deinterlace(Frame& current, Frame* second, Field field) {
    const DeinterlaceParams job = make_job(current, second, field, settings_.method);
    const auto start = std::chrono::steady_clock::now();
    DeinterlaceSafe(&job);
    library_seconds_ +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    library_frames_ += is_pair_method(settings_.method) ? 2 : 1;
}

Outcome Sequencer::pass(const Frame& frame) {
    const int copies = settings_.rate == Rate::kField ? 2 : 1;
    for (int i = 0; i < copies; ++i)
        if (Outcome status = emit_({frame, frame, std::nullopt}); !status.ok()) return status;
    return {};
}

Outcome Sequencer::run_single(const Frame& current, const Frame& reference) {
    const std::optional<Field> first = first_field(current);
    if (!first) return pass(current);
    const bool double_rate = settings_.rate == Rate::kField;
    for (const Field field : {*first, other(*first)}) {
        Frame& out = work(work_a_);
        out.copy_from(current);
        // Methods 2002 to 2005 only read the reference; the others do not look at it.
        Frame* second =
            is_reference_method(settings_.method) ? const_cast<Frame*>(&reference) : nullptr;
        deinterlace(out, second, field);
        if (Outcome status = emit_({current, out, field}); !status.ok()) return status;
        if (!double_rate) break;
    }
    return {};
}

Outcome Sequencer::run_pair(const Frame& first_frame, const Frame& second_frame) {
    // One decision per block needs one kept field for both frames: the first frame's.
    const Field first = first_field(first_frame).value_or(Field::kTop);
    const bool double_rate = settings_.rate == Rate::kField;
    Frame& a = work(work_a_);
    Frame& b = work(work_b_);
    a.copy_from(first_frame);
    b.copy_from(second_frame);
    deinterlace(a, &b, first);
    if (double_rate) {
        work(work_c_).copy_from(first_frame);
        work(work_d_).copy_from(second_frame);
        deinterlace(*work_c_, work_d_.get(), other(first));
    }
    // Outputs in time order: each frame's fields before the next frame.
    if (Outcome status = emit_({first_frame, a, first}); !status.ok()) return status;
    if (double_rate)
        if (Outcome status = emit_({first_frame, *work_c_, other(first)}); !status.ok())
            return status;
    if (&second_frame == pending_partner_) return {};  // the copy of an odd last frame
    if (Outcome status = emit_({second_frame, b, first}); !status.ok()) return status;
    if (double_rate)
        if (Outcome status = emit_({second_frame, *work_d_, other(first)}); !status.ok())
            return status;
    return {};
}

Outcome Sequencer::flush_pending_pair() {
    if (!pending_) return {};
    // An odd frame out is paired with a copy of itself; only its own output is written.
    std::unique_ptr<Frame> copy = acquire();
    copy->copy_from(*pending_);
    pending_partner_ = copy.get();
    Outcome status = run_pair(*pending_, *copy);
    pending_partner_ = nullptr;
    release(std::move(copy));
    release(std::move(pending_));
    return status;
}

Outcome Sequencer::push(std::unique_ptr<Frame> frame) {
    frame->fill_padding();
    const int32_t method = settings_.method;
    if (is_pair_method(method)) {
        if (!first_field(*frame)) {
            // A progressive frame of a mixed stream takes no part in pairing.
            if (Outcome status = flush_pending_pair(); !status.ok()) return status;
            Outcome status = pass(*frame);
            release(std::move(frame));
            return status;
        }
        if (!pending_) {
            pending_ = std::move(frame);
            return {};
        }
        Outcome status = run_pair(*pending_, *frame);
        release(std::move(pending_));
        release(std::move(frame));
        return status;
    }
    if (is_reference_method(method)) {
        if (!previous_ && !pending_) {
            // The first frame is compared with the second: wait for it.
            pending_ = std::move(frame);
            return {};
        }
        if (pending_) {
            if (Outcome status = run_single(*pending_, *frame); !status.ok()) return status;
            previous_ = std::move(pending_);
        }
        Outcome status = run_single(*frame, *previous_);
        release(std::move(previous_));
        previous_ = std::move(frame);
        return status;
    }
    Outcome status = run_single(*frame, *frame);
    release(std::move(frame));
    return status;
}

Outcome Sequencer::finish() {
    if (is_pair_method(settings_.method)) return flush_pending_pair();
    if (pending_) {
        // A one-frame stream is compared with itself.
        Outcome status = run_single(*pending_, *pending_);
        release(std::move(pending_));
        return status;
    }
    return {};
}

}  // namespace tool
