// SPDX-License-Identifier: BSD-2-Clause
// sequencer.cpp: the reference, pairing and rate rules that turn input into output frames.
#include "sequencer.h"

#include <chrono>

namespace tool {
namespace {

// The most frames one step holds before it hands them on: a progressive frame of a mixed
// stream that flushes an odd frame out of a pair method (the progressive frame, the odd frame
// and its partner), with both copied to keep the inputs, both copied again for the other
// field. The pool holds these beside one frame per worker, so that a step always completes.
constexpr size_t kHeldFrames = 7;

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
    : settings_(settings),
      format_(format),
      pool_(format, settings.threads > 1 ? static_cast<size_t>(settings.threads) + kHeldFrames : 0),
      executor_(make_executor(settings.threads, std::move(emit), [this] { pool_.stop(); })) {}

// The executor first: its threads stop before the frames they hold are let go.
Sequencer::~Sequencer() { executor_.reset(); }

FramePtr Sequencer::acquire() {
    if (!executor_->status().ok()) return nullptr;
    return pool_.acquire();
}

FramePtr Sequencer::copy_buffer() { return pool_.acquire(); }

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

void Sequencer::deinterlace(Frame& current, Frame* second, const Plane* reference, Field field) {
    DeinterlaceParams job = make_job(current, second, field, settings_.method);
    if (reference != nullptr) job.refY = const_cast<uint8_t*>(reference->data());
    const auto start = std::chrono::steady_clock::now();
    DeinterlaceSafe(&job);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::lock_guard guard(library_mutex_);
    library_seconds_ += seconds;
    library_frames_ += is_pair_method(settings_.method) ? 2 : 1;
}

double Sequencer::library_seconds() const {
    std::lock_guard guard(library_mutex_);
    return library_seconds_;
}

size_t Sequencer::library_frames() const {
    std::lock_guard guard(library_mutex_);
    return library_frames_;
}

Outcome Sequencer::pass(const FramePtr& frame) {
    const int copies = settings_.rate == Rate::kField ? 2 : 1;
    for (int i = 0; i < copies; ++i)
        if (Outcome status = executor_->emit({nullptr, frame, frame, std::nullopt}); !status.ok())
            return status;
    return {};
}

Sequencer::Reference Sequencer::keep_reference(const FramePtr& frame) {
    // A frame that stays as delivered is its own reference; one that is rewritten in place
    // leaves a copy of its luma (the only plane a reference is read for).
    if (settings_.keep_input || !first_field(*frame))
        return {std::shared_ptr<const Plane>(frame, &frame->plane(0)), nullptr};
    PlanePtr luma = pool_.acquire_luma();
    Task copied = executor_->submit([luma, frame] { luma->copy_from(frame->plane(0)); }, {});
    return {std::move(luma), std::move(copied)};
}

Outcome Sequencer::run_single(const FramePtr& current, const Task& saved,
                              const Reference& reference) {
    const std::optional<Field> first = first_field(*current);
    if (!first) return pass(current);
    const bool double_rate = settings_.rate == Rate::kField;
    // Methods 2002 to 2005 only read the reference; the others do not look at it.
    const std::shared_ptr<const Plane> luma =
        is_reference_method(settings_.method) ? reference.luma : nullptr;
    // Each output frame is rebuilt in a buffer of its own: a copy while the input is still
    // needed (kept, or the other field at double rate), else the input's own buffer, last.
    const FramePtr second =
        double_rate ? (settings_.keep_input ? copy_buffer() : current) : nullptr;
    const FramePtr first_out = double_rate || settings_.keep_input ? copy_buffer() : current;
    if (!first_out || (double_rate && !second)) return executor_->status();  // stopped
    const Field first_kept = *first, second_kept = other(*first);
    Task done = executor_->submit(
        [this, current, first_out, second, luma, first_kept, second_kept] {
            if (first_out != current) first_out->copy_from(*current);
            if (second && second != current) second->copy_from(*current);
            deinterlace(*first_out, nullptr, luma.get(), first_kept);
            if (second) deinterlace(*second, nullptr, luma.get(), second_kept);
        },
        {saved, reference.copied});
    const FramePtr input = settings_.keep_input ? current : nullptr;
    if (Outcome status = executor_->emit({done, input, first_out, first_kept}); !status.ok())
        return status;
    if (second)
        if (Outcome status = executor_->emit({done, input, second, second_kept}); !status.ok())
            return status;
    return {};
}

Outcome Sequencer::run_pair(const FramePtr& first_frame, const FramePtr& second_frame,
                            bool second_is_copy) {
    // One decision per block needs one kept field for both frames: the first frame's.
    const Field first = first_field(*first_frame).value_or(Field::kTop);
    const bool double_rate = settings_.rate == Rate::kField;
    const bool keep = settings_.keep_input;
    const FramePtr a = keep ? copy_buffer() : first_frame;
    const FramePtr b = keep ? copy_buffer() : second_frame;
    const FramePtr c = double_rate ? copy_buffer() : nullptr;
    const FramePtr d = double_rate ? copy_buffer() : nullptr;
    if (!a || !b || (double_rate && (!c || !d))) return executor_->status();  // stopped
    Task done = executor_->submit(
        [this, first_frame, second_frame, second_is_copy, a, b, c, d, first] {
            // An odd frame out is paired with a copy of itself.
            if (second_is_copy) second_frame->copy_from(*first_frame);
            // Copies from the frames as delivered first, then the frames themselves.
            if (c) c->copy_from(*first_frame);
            if (d) d->copy_from(*second_frame);
            if (a != first_frame) a->copy_from(*first_frame);
            if (b != second_frame) b->copy_from(*second_frame);
            deinterlace(*a, b.get(), nullptr, first);
            if (c) deinterlace(*c, d.get(), nullptr, other(first));
        },
        {});
    const FramePtr first_input = keep ? first_frame : nullptr;
    const FramePtr second_input = keep ? second_frame : nullptr;
    // Outputs in time order: each frame's fields before the next frame.
    if (Outcome status = executor_->emit({done, first_input, a, first}); !status.ok())
        return status;
    if (double_rate)
        if (Outcome status = executor_->emit({done, first_input, c, other(first)}); !status.ok())
            return status;
    if (second_is_copy) return {};  // only the odd last frame's own output is written
    if (Outcome status = executor_->emit({done, second_input, b, first}); !status.ok())
        return status;
    if (double_rate)
        if (Outcome status = executor_->emit({done, second_input, d, other(first)}); !status.ok())
            return status;
    return {};
}

Outcome Sequencer::flush_pending_pair() {
    if (!pending_) return {};
    const FramePtr frame = std::move(pending_);
    const FramePtr partner = copy_buffer();
    if (!partner) return executor_->status();  // stopped
    return run_pair(frame, partner, true);
}

Outcome Sequencer::push(FramePtr frame) {
    if (Outcome status = executor_->status(); !status.ok()) return status;
    frame->fill_padding();
    const int32_t method = settings_.method;
    if (is_pair_method(method)) {
        if (!first_field(*frame)) {
            // A progressive frame of a mixed stream takes no part in pairing.
            if (Outcome status = flush_pending_pair(); !status.ok()) return status;
            return pass(frame);
        }
        if (!pending_) {
            pending_ = std::move(frame);
            return {};
        }
        const FramePtr first = std::move(pending_);
        return run_pair(first, frame, false);
    }
    if (is_reference_method(method)) {
        Reference reference = keep_reference(frame);
        if (!previous_.luma && !pending_) {
            // The first frame is compared with the second: wait for it.
            pending_ = std::move(frame);
            pending_reference_ = std::move(reference);
            return {};
        }
        if (pending_) {
            const FramePtr first = std::move(pending_);
            if (Outcome status = run_single(first, pending_reference_.copied, reference);
                !status.ok())
                return status;
            previous_ = std::move(pending_reference_);
        }
        Outcome status = run_single(frame, reference.copied, previous_);
        previous_ = std::move(reference);
        return status;
    }
    return run_single(frame, nullptr, {});
}

Outcome Sequencer::finish() {
    Outcome status = executor_->status();
    if (status.ok() && is_pair_method(settings_.method)) {
        status = flush_pending_pair();
    } else if (status.ok() && pending_) {
        // A one-frame stream is compared with itself.
        const FramePtr frame = std::move(pending_);
        status = run_single(frame, pending_reference_.copied, pending_reference_);
    }
    Outcome drained = executor_->drain();
    return status.ok() ? drained : status;
}

}  // namespace tool
