/* SPDX-License-Identifier: BSD-2-Clause */
/* sequencer.c: the frame rules: the field each frame keeps, its reference or partner, outputs. */
#include "deinterlace_host.h"

static DeintHostField field_of(DeintHostOrder order) {
    switch (order) {
        case DEINT_HOST_ORDER_PROGRESSIVE:
            return DEINT_HOST_FIELD_NONE;
        case DEINT_HOST_ORDER_BOTTOM_FIRST:
            return DEINT_HOST_FIELD_BOTTOM;
        case DEINT_HOST_ORDER_TOP_FIRST:
        case DEINT_HOST_ORDER_MIXED:
        case DEINT_HOST_ORDER_UNKNOWN:
            break;
    }
    return DEINT_HOST_FIELD_TOP;
}

DeintHostField deint_host_first_field(DeintHostKeep keep, DeintHostOrder stream_order,
                                      DeintHostOrder frame_order) {
    switch (keep) {
        case DEINT_HOST_KEEP_TOP:
            return DEINT_HOST_FIELD_TOP;
        case DEINT_HOST_KEEP_BOTTOM:
            return DEINT_HOST_FIELD_BOTTOM;
        case DEINT_HOST_KEEP_PER_FRAME:
            /* Every frame is deinterlaced: an untagged or progressive one by the stream's order. */
            if (frame_order == DEINT_HOST_ORDER_TOP_FIRST ||
                frame_order == DEINT_HOST_ORDER_BOTTOM_FIRST)
                return field_of(frame_order);
            return stream_order == DEINT_HOST_ORDER_BOTTOM_FIRST ? DEINT_HOST_FIELD_BOTTOM
                                                                 : DEINT_HOST_FIELD_TOP;
        case DEINT_HOST_KEEP_AUTO:
            break;
    }
    return field_of(stream_order == DEINT_HOST_ORDER_MIXED ? frame_order : stream_order);
}

DeintHostField deint_host_other_field(DeintHostField field) {
    switch (field) {
        case DEINT_HOST_FIELD_TOP:
            return DEINT_HOST_FIELD_BOTTOM;
        case DEINT_HOST_FIELD_BOTTOM:
            return DEINT_HOST_FIELD_TOP;
        case DEINT_HOST_FIELD_NONE:
            break;
    }
    return DEINT_HOST_FIELD_NONE;
}

void deint_host_sequencer_init(DeintHostSequencer* sequencer, int32_t method, int32_t double_rate) {
    sequencer->role = deint_host_role(method);
    sequencer->double_rate = double_rate != 0;
    sequencer->pending = DEINT_HOST_NO_FRAME;
    sequencer->pending_field = DEINT_HOST_FIELD_NONE;
    sequencer->previous = DEINT_HOST_NO_FRAME;
}

/* One step with its outputs' fields: the first field, then at double rate the other one. */
static DeintHostStep make_step(const DeintHostSequencer* sequencer, DeintHostStepKind kind,
                               int64_t frame, int64_t second, DeintHostField field) {
    DeintHostStep step;
    step.kind = kind;
    step.frame = frame;
    step.second = second;
    step.output_count = sequencer->double_rate ? 2 : 1;
    step.fields[0] = field;
    step.fields[1] = deint_host_other_field(field);
    return step;
}

/* A frame on its own: passed when it keeps no field, else rebuilt against `reference`. */
static DeintHostStep single_step(const DeintHostSequencer* sequencer, int64_t frame,
                                 DeintHostField field, int64_t reference) {
    if (field == DEINT_HOST_FIELD_NONE)
        return make_step(sequencer, DEINT_HOST_STEP_PASS, frame, DEINT_HOST_NO_FRAME, field);
    return make_step(sequencer, DEINT_HOST_STEP_SINGLE, frame, reference, field);
}

/* The waiting frame of a pair method, paired with a copy of itself. */
static int32_t flush_pair(DeintHostSequencer* sequencer, DeintHostStep* steps) {
    if (sequencer->pending == DEINT_HOST_NO_FRAME) return 0;
    steps[0] = make_step(sequencer, DEINT_HOST_STEP_PAIR_ALONE, sequencer->pending,
                         DEINT_HOST_NO_FRAME, sequencer->pending_field);
    sequencer->pending = DEINT_HOST_NO_FRAME;
    return 1;
}

int32_t deint_host_sequencer_push(DeintHostSequencer* sequencer, int64_t frame,
                                  DeintHostField field, DeintHostStep* steps) {
    switch (sequencer->role) {
        case DEINT_HOST_ROLE_PAIR: {
            if (field == DEINT_HOST_FIELD_NONE) {
                /* A progressive frame of a mixed stream takes no part in pairing. */
                const int32_t count = flush_pair(sequencer, steps);
                steps[count] = single_step(sequencer, frame, field, DEINT_HOST_NO_FRAME);
                return count + 1;
            }
            if (sequencer->pending == DEINT_HOST_NO_FRAME) {
                sequencer->pending = frame;
                sequencer->pending_field = field;
                return 0;
            }
            /* One decision per block needs one kept field for both frames: the first frame's. */
            steps[0] = make_step(sequencer, DEINT_HOST_STEP_PAIR, sequencer->pending, frame,
                                 sequencer->pending_field);
            sequencer->pending = DEINT_HOST_NO_FRAME;
            return 1;
        }
        case DEINT_HOST_ROLE_REFERENCE: {
            if (sequencer->previous == DEINT_HOST_NO_FRAME &&
                sequencer->pending == DEINT_HOST_NO_FRAME) {
                /* The first frame is compared with the second: it waits for it. */
                sequencer->pending = frame;
                sequencer->pending_field = field;
                return 0;
            }
            int32_t count = 0;
            if (sequencer->pending != DEINT_HOST_NO_FRAME) {
                steps[count++] =
                    single_step(sequencer, sequencer->pending, sequencer->pending_field, frame);
                sequencer->previous = sequencer->pending;
                sequencer->pending = DEINT_HOST_NO_FRAME;
            }
            steps[count++] = single_step(sequencer, frame, field, sequencer->previous);
            sequencer->previous = frame;
            return count;
        }
        case DEINT_HOST_ROLE_ALONE:
            break;
    }
    steps[0] = single_step(sequencer, frame, field, DEINT_HOST_NO_FRAME);
    return 1;
}

int32_t deint_host_sequencer_finish(DeintHostSequencer* sequencer, DeintHostStep* steps) {
    if (sequencer->role == DEINT_HOST_ROLE_PAIR) return flush_pair(sequencer, steps);
    if (sequencer->pending == DEINT_HOST_NO_FRAME) return 0;
    /* A one-frame stream is compared with itself. */
    steps[0] =
        single_step(sequencer, sequencer->pending, sequencer->pending_field, sequencer->pending);
    sequencer->previous = sequencer->pending;
    sequencer->pending = DEINT_HOST_NO_FRAME;
    return 1;
}

int deint_host_sequencer_holds(const DeintHostSequencer* sequencer, int64_t frame) {
    return frame != DEINT_HOST_NO_FRAME &&
           (sequencer->pending == frame || sequencer->previous == frame);
}
