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
    : settings_(settings), format_(format), emit_(std::move(emit)) {
    // Output buffers: one for each frame of a pair, twice over at double rate.
    work_a_ = std::make_unique<Frame>(format);
    if (is_pair_method(settings.method)) {
        work_b_ = std::make_unique<Frame>(format);
        if (settings.rate == Rate::kField) {
            work_c_ = std::make_unique<Frame>(format);
            work_d_ = std::make_unique<Frame>(format);
        }
    }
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

std::optional<Field> Sequencer::first_field(const Frame& frame) const {
    switch (settings_.keep) {
        case KeepChoice::kTop:
            return Field::kTop;
        case KeepChoice::kBottom:
            return Field::kBottom;
        case KeepChoice::kAuto:
            break;
    }
    if (settings_.interlace == y4m::Interlace::kMixed) return field_of(frame.header.interlace);
    return field_of(settings_.interlace);
}

void Sequencer::deinterlace(Frame& current, Frame* second, Field field) {
    const DeinterlaceParams job = make_job(current, second, field, settings_.method);
    const auto start = std::chrono::steady_clock::now();
    DeinterlaceSafe(&job);
    library_seconds_ +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    library_frames_ += is_pair_method(settings_.method) ? 2 : 1;
}

y4m::Status Sequencer::pass(const Frame& frame) {
    const int copies = settings_.rate == Rate::kField ? 2 : 1;
    for (int i = 0; i < copies; ++i)
        if (y4m::Status status = emit_({frame, frame, std::nullopt}); !status.ok()) return status;
    return {};
}

y4m::Status Sequencer::run_single(const Frame& current, const Frame& reference) {
    const std::optional<Field> first = first_field(current);
    if (!first) return pass(current);
    const bool double_rate = settings_.rate == Rate::kField;
    for (const Field field : {*first, other(*first)}) {
        work_a_->copy_from(current);
        // Methods 2002 to 2005 only read the reference; the others do not look at it.
        Frame* second =
            is_reference_method(settings_.method) ? const_cast<Frame*>(&reference) : nullptr;
        deinterlace(*work_a_, second, field);
        if (y4m::Status status = emit_({current, *work_a_, field}); !status.ok()) return status;
        if (!double_rate) break;
    }
    return {};
}

y4m::Status Sequencer::run_pair(const Frame& first_frame, const Frame& second_frame) {
    // One decision per block needs one kept field for both frames: the first frame's.
    const Field first = first_field(first_frame).value_or(Field::kTop);
    const bool double_rate = settings_.rate == Rate::kField;
    work_a_->copy_from(first_frame);
    work_b_->copy_from(second_frame);
    deinterlace(*work_a_, work_b_.get(), first);
    if (double_rate) {
        work_c_->copy_from(first_frame);
        work_d_->copy_from(second_frame);
        deinterlace(*work_c_, work_d_.get(), other(first));
    }
    // Outputs in time order: each frame's fields before the next frame.
    if (y4m::Status status = emit_({first_frame, *work_a_, first}); !status.ok()) return status;
    if (double_rate)
        if (y4m::Status status = emit_({first_frame, *work_c_, other(first)}); !status.ok())
            return status;
    if (&second_frame == pending_partner_) return {};  // the copy of an odd last frame
    if (y4m::Status status = emit_({second_frame, *work_b_, first}); !status.ok()) return status;
    if (double_rate)
        if (y4m::Status status = emit_({second_frame, *work_d_, other(first)}); !status.ok())
            return status;
    return {};
}

y4m::Status Sequencer::flush_pending_pair() {
    if (!pending_) return {};
    // An odd frame out is paired with a copy of itself; only its own output is written.
    std::unique_ptr<Frame> copy = acquire();
    copy->copy_from(*pending_);
    pending_partner_ = copy.get();
    y4m::Status status = run_pair(*pending_, *copy);
    pending_partner_ = nullptr;
    release(std::move(copy));
    release(std::move(pending_));
    return status;
}

y4m::Status Sequencer::push(std::unique_ptr<Frame> frame) {
    frame->fill_padding();
    const int32_t method = settings_.method;
    if (is_pair_method(method)) {
        if (!first_field(*frame)) {
            // A progressive frame of a mixed stream takes no part in pairing.
            if (y4m::Status status = flush_pending_pair(); !status.ok()) return status;
            y4m::Status status = pass(*frame);
            release(std::move(frame));
            return status;
        }
        if (!pending_) {
            pending_ = std::move(frame);
            return {};
        }
        y4m::Status status = run_pair(*pending_, *frame);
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
            if (y4m::Status status = run_single(*pending_, *frame); !status.ok()) return status;
            previous_ = std::move(pending_);
        }
        y4m::Status status = run_single(*frame, *previous_);
        release(std::move(previous_));
        previous_ = std::move(frame);
        return status;
    }
    y4m::Status status = run_single(*frame, *frame);
    release(std::move(frame));
    return status;
}

y4m::Status Sequencer::finish() {
    if (is_pair_method(settings_.method)) return flush_pending_pair();
    if (pending_) {
        // A one-frame stream is compared with itself.
        y4m::Status status = run_single(*pending_, *pending_);
        release(std::move(pending_));
        return status;
    }
    return {};
}

}  // namespace tool
