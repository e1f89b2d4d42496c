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

DeintHostOrder order_of(y4m::Interlace interlace) {
    switch (interlace) {
        case y4m::Interlace::kProgressive:
            return DEINT_HOST_ORDER_PROGRESSIVE;
        case y4m::Interlace::kTopFirst:
            return DEINT_HOST_ORDER_TOP_FIRST;
        case y4m::Interlace::kBottomFirst:
            return DEINT_HOST_ORDER_BOTTOM_FIRST;
        case y4m::Interlace::kMixed:
            return DEINT_HOST_ORDER_MIXED;
        case y4m::Interlace::kUnknown:
            break;
    }
    return DEINT_HOST_ORDER_UNKNOWN;
}

std::optional<Field> field_of(DeintHostField field) {
    switch (field) {
        case DEINT_HOST_FIELD_TOP:
            return Field::kTop;
        case DEINT_HOST_FIELD_BOTTOM:
            return Field::kBottom;
        case DEINT_HOST_FIELD_NONE:
            break;
    }
    return std::nullopt;
}

DeintHostField host_field(std::optional<Field> field) {
    if (!field) return DEINT_HOST_FIELD_NONE;
    return *field == Field::kTop ? DEINT_HOST_FIELD_TOP : DEINT_HOST_FIELD_BOTTOM;
}

}  // namespace

Sequencer::Sequencer(const SequencerSettings& settings, const y4m::Format& format, Emit emit)
    : settings_(settings),
      format_(format),
      pool_(format, settings.threads > 1 ? static_cast<size_t>(settings.threads) + kHeldFrames : 0),
      executor_(make_executor(settings.threads, std::move(emit), [this] { pool_.stop(); })) {
    deint_host_sequencer_init(&rules_, settings.method, settings.rate == Rate::kField);
}

// The executor first: its threads stop before the frames they hold are let go.
Sequencer::~Sequencer() { executor_.reset(); }

FramePtr Sequencer::acquire() {
    if (!executor_->status().ok()) return nullptr;
    return pool_.acquire();
}

FramePtr Sequencer::copy_buffer() { return pool_.acquire(); }

std::optional<Field> first_field_of(const SequencerSettings& settings, y4m::Interlace frame) {
    return field_of(
        deint_host_first_field(settings.keep, order_of(settings.interlace), order_of(frame)));
}

std::optional<Field> Sequencer::first_field(const Frame& frame) const {
    return first_field_of(settings_, frame.header.interlace);
}

void Sequencer::deinterlace(Frame& current, Frame* second, const Reference* reference,
                            Field field) {
    // The second frame: the partner, or the planes kept of the reference.
    DeintHostFrame other{};
    const DeintHostFrame* given = nullptr;
    if (second != nullptr) {
        other = host_frame(*second);
        given = &other;
    }
    if (reference != nullptr && reference->luma) {
        other = {};
        auto set = [&](size_t p, const Plane& plane) {
            other.data[p] = const_cast<uint8_t*>(plane.data());
            other.stride[p] = plane.stride();
        };
        set(0, *reference->luma);
        if (reference->chroma[0]) {
            set(1, *reference->chroma[0]);
            set(2, *reference->chroma[1]);
        }
        given = &other;
    }
    const DeinterlaceParams job = job_for(current, given, field, settings_.method);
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

Outcome Sequencer::pass(const DeintHostStep& step, const FramePtr& frame) {
    for (int32_t i = 0; i < step.output_count; ++i)
        if (Outcome status = executor_->emit({nullptr, frame, frame, std::nullopt}); !status.ok())
            return status;
    return {};
}

Sequencer::Reference Sequencer::keep_reference(const FramePtr& frame) {
    // A frame that stays as delivered is its own reference; one that is rewritten in place
    // leaves a copy of its luma, and of its chroma for a method that reads that too.
    const bool chroma =
        deint_host_reads_reference_chroma(settings_.method) && frame->plane_count() == 3;
    if (settings_.keep_input || !first_field(*frame)) {
        Reference own{std::shared_ptr<const Plane>(frame, &frame->plane(0)), {}, nullptr};
        if (chroma)
            own.chroma = {std::shared_ptr<const Plane>(frame, &frame->plane(1)),
                          std::shared_ptr<const Plane>(frame, &frame->plane(2))};
        return own;
    }
    PlanePtr luma = pool_.acquire_plane(0);
    PlanePtr u = chroma ? pool_.acquire_plane(1) : nullptr;
    PlanePtr v = chroma ? pool_.acquire_plane(2) : nullptr;
    Task copied = executor_->submit(
        [luma, u, v, frame] {
            luma->copy_from(frame->plane(0));
            if (u) u->copy_from(frame->plane(1));
            if (v) v->copy_from(frame->plane(2));
        },
        {});
    return {std::move(luma), {std::move(u), std::move(v)}, std::move(copied)};
}

Outcome Sequencer::run_single(const DeintHostStep& step, const FramePtr& current, const Task& saved,
                              const Reference& reference) {
    const bool double_rate = step.output_count == 2;
    // Only the reference methods are given a reference; the others do not look at it.
    const Reference planes{reference.luma, reference.chroma, nullptr};
    // Each output frame is rebuilt in a buffer of its own: a copy while the input is still
    // needed (kept, or the other field at double rate), else the input's own buffer, last.
    const FramePtr second =
        double_rate ? (settings_.keep_input ? copy_buffer() : current) : nullptr;
    const FramePtr first_out = double_rate || settings_.keep_input ? copy_buffer() : current;
    if (!first_out || (double_rate && !second)) return executor_->status();  // stopped
    const Field first_kept = *field_of(step.fields[0]);
    const Field second_kept = *field_of(step.fields[1]);
    Task done = executor_->submit(
        [this, current, first_out, second, planes, first_kept, second_kept] {
            if (first_out != current) first_out->copy_from(*current);
            if (second && second != current) second->copy_from(*current);
            deinterlace(*first_out, nullptr, &planes, first_kept);
            if (second) deinterlace(*second, nullptr, &planes, second_kept);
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

Outcome Sequencer::run_pair(const DeintHostStep& step, const FramePtr& first_frame,
                            const FramePtr& second_frame, bool second_is_copy) {
    // Both frames keep the first frame's field: one decision per block.
    const Field first = *field_of(step.fields[0]);
    const Field other = *field_of(step.fields[1]);
    const bool double_rate = step.output_count == 2;
    const bool keep = settings_.keep_input;
    const FramePtr a = keep ? copy_buffer() : first_frame;
    const FramePtr b = keep ? copy_buffer() : second_frame;
    const FramePtr c = double_rate ? copy_buffer() : nullptr;
    const FramePtr d = double_rate ? copy_buffer() : nullptr;
    if (!a || !b || (double_rate && (!c || !d))) return executor_->status();  // stopped
    Task done = executor_->submit(
        [this, first_frame, second_frame, second_is_copy, a, b, c, d, first, other] {
            // An odd frame out is paired with a copy of itself.
            if (second_is_copy) second_frame->copy_from(*first_frame);
            // Copies from the frames as delivered first, then the frames themselves.
            if (c) c->copy_from(*first_frame);
            if (d) d->copy_from(*second_frame);
            if (a != first_frame) a->copy_from(*first_frame);
            if (b != second_frame) b->copy_from(*second_frame);
            deinterlace(*a, b.get(), nullptr, first);
            if (c) deinterlace(*c, d.get(), nullptr, other);
        },
        {});
    const FramePtr first_input = keep ? first_frame : nullptr;
    const FramePtr second_input = keep ? second_frame : nullptr;
    // Outputs in time order: each frame's fields before the next frame.
    if (Outcome status = executor_->emit({done, first_input, a, first}); !status.ok())
        return status;
    if (double_rate)
        if (Outcome status = executor_->emit({done, first_input, c, other}); !status.ok())
            return status;
    if (second_is_copy) return {};  // only the odd last frame's own output is written
    if (Outcome status = executor_->emit({done, second_input, b, first}); !status.ok())
        return status;
    if (double_rate)
        if (Outcome status = executor_->emit({done, second_input, d, other}); !status.ok())
            return status;
    return {};
}

Outcome Sequencer::run_steps(const DeintHostStep* steps, int32_t count) {
    Outcome status;
    for (int32_t i = 0; i < count && status.ok(); ++i) {
        const DeintHostStep& step = steps[i];
        const Held& held = held_.at(step.frame);
        switch (step.kind) {
            case DEINT_HOST_STEP_PASS:
                status = pass(step, held.frame);
                break;
            case DEINT_HOST_STEP_SINGLE: {
                const Reference none;
                const Reference& reference =
                    step.second == DEINT_HOST_NO_FRAME ? none : held_.at(step.second).reference;
                status = run_single(step, held.frame, held.reference.copied, reference);
                break;
            }
            case DEINT_HOST_STEP_PAIR:
                status = run_pair(step, held.frame, held_.at(step.second).frame, false);
                break;
            case DEINT_HOST_STEP_PAIR_ALONE: {
                const FramePtr partner = copy_buffer();
                status = partner ? run_pair(step, held.frame, partner, true)
                                 : executor_->status();  // stopped
                break;
            }
        }
    }
    // Frames the sequencer no longer names go once their outputs hold them; of the previous
    // frame only its luma as delivered stays, so that its buffer returns to the pool.
    std::erase_if(held_, [this](const auto& entry) {
        return !deint_host_sequencer_holds(&rules_, entry.first);
    });
    for (auto& [number, held] : held_)
        if (number != rules_.pending) held.frame.reset();
    return status;
}

Outcome Sequencer::push(FramePtr frame) {
    if (Outcome status = executor_->status(); !status.ok()) return status;
    frame->fill_padding();
    const int64_t number = next_number_++;
    // A reference method's frames are all references, passing ones too.
    Reference reference =
        rules_.role == DEINT_HOST_ROLE_REFERENCE ? keep_reference(frame) : Reference{};
    const DeintHostField field = host_field(first_field(*frame));
    held_[number] = {std::move(frame), std::move(reference)};
    DeintHostStep steps[DEINT_HOST_MAX_STEPS];
    return run_steps(steps, deint_host_sequencer_push(&rules_, number, field, steps));
}

Outcome Sequencer::finish() {
    Outcome status = executor_->status();
    if (status.ok()) {
        // What is held back: a first frame waiting for its reference (a one-frame stream is
        // compared with itself), the odd last frame of a pair method.
        DeintHostStep steps[DEINT_HOST_MAX_STEPS];
        status = run_steps(steps, deint_host_sequencer_finish(&rules_, steps));
    }
    Outcome drained = executor_->drain();
    return status.ok() ? drained : status;
}

Outcome Sequencer::stop(std::optional<int64_t>& left_out) {
    left_out.reset();
    if (rules_.pending != DEINT_HOST_NO_FRAME)
        if (const auto held = held_.find(rules_.pending); held != held_.end() && held->second.frame)
            left_out = held->second.frame->index;
    const Outcome status = executor_->status();
    const Outcome drained = executor_->drain();
    return status.ok() ? drained : status;
}

}  // namespace tool
