/* SPDX-License-Identifier: BSD-2-Clause */
/* deinterlace_host.h: the rules every host of libdeinterlace keeps: methods, geometry, frames.
 *
 * The tool, the GStreamer element, the fuzzers and the ARM frame-cost program link this small
 * C99 library, so that they name the methods alike, build the same job from the same planes and
 * deinterlace the same frames with the same references and partners; the Python binding loads
 * the same code as libdeinterlace-host.so.1. It allocates nothing and keeps no state of its own:
 * every buffer and record is the caller's (the shared library's pool of threads too).
 */
#ifndef DEINTERLACE_HOST_H
#define DEINTERLACE_HOST_H

#include <stddef.h>
#include <stdint.h>

#include "deinterlace.h"

#ifdef __cplusplus
extern "C" {
#endif

/* --- methods ------------------------------------------------------------------------------ */

/* What a method needs beside the frame it rebuilds. */
typedef enum DeintHostRole {
    DEINT_HOST_ROLE_ALONE = 0,     /* nothing: the frame alone */
    DEINT_HOST_ROLE_REFERENCE = 1, /* a neighbouring frame as delivered, only read */
    DEINT_HOST_ROLE_PAIR = 2       /* a partner frame, rebuilt with it, one decision per block */
} DeintHostRole;

/* The planes of the second frame (the reference or the partner) a host passes in the job. */
typedef enum DeintHostSecond {
    DEINT_HOST_SECOND_NONE = 0, /* none: the method does not look at a second frame */
    DEINT_HOST_SECOND_LUMA = 1, /* its luma */
    DEINT_HOST_SECOND_ALL = 2   /* its luma and chroma: a reference's chroma as delivered */
} DeintHostSecond;

/* What the library does with the chroma planes of the frame it rebuilds. */
typedef enum DeintHostChromaWork {
    DEINT_HOST_CHROMA_LINE_AVERAGED = 0, /* each line-averaged alone (a partner's too) */
    DEINT_HOST_CHROMA_BLOCKS = 1 /* each rebuilt in its own blocks against the reference's plane
                                    of the same component (line-averaged without one) */
} DeintHostChromaWork;

/* What the library writes in the luma plane of the frame it rebuilds (a partner's too). */
typedef enum DeintHostLumaWork {
    DEINT_HOST_LUMA_NONE = 0,          /* nothing: the plane is left as it came */
    DEINT_HOST_LUMA_LINE_AVERAGED = 1, /* the missing rows, line-averaged over
                                          deint_host_line_average_extent columns */
    DEINT_HOST_LUMA_BLOCKS = 2         /* the missing rows, rebuilt in blocks over
                                          deint_host_block_extent columns */
} DeintHostLumaWork;

/* Which frame of the stream a reference method's reference is. */
typedef enum DeintHostNeighbour {
    DEINT_HOST_NEIGHBOUR_NONE = 0,    /* no reference (alone, or a pair's partner) */
    DEINT_HOST_NEIGHBOUR_PREVIOUS = 1 /* the previous frame as delivered */
} DeintHostNeighbour;

/* One row of the host layer's method table: every fact a host needs about a method. */
typedef struct DeintHostMethod {
    int32_t id;       /* the library's identifier, a DEINT_* value */
    const char* name; /* the short name hosts take: "field-sad-4tap" */
    DeintHostRole role;
    /* The name to show for a method outside the library's catalogue (0, 3003); NULL for the
     * catalogued ones, which InitDeinterlaceSafe names. */
    const char* display_name;
    DeintHostSecond second;
    DeintHostChromaWork chroma;
    DeintHostNeighbour neighbour;
    DeintHostLumaWork luma;
} DeintHostMethod;

/* The method used when none is named: frame SAD with 2-tap rebuild has the best worst case of the
 * single-frame methods on the footage of docs/quality.md, and keeps its quality when the two
 * fields of a frame lie far apart. The clamped method scores higher on camera footage but costs
 * several times as many instructions per sample on ARM (docs/performance.md), so it stays a
 * choice, not the default. */
#define DEINT_HOST_DEFAULT_METHOD DEINT_BLOCK_FRAME_SAD_BOB

/* DEINT_HOST_DEFAULT_METHOD, for hosts that load this library rather than include its header. */
int32_t deint_host_default_method(void);

/* Every method: line averaging (0), then the library's catalogue in its order, then the methods
 * outside the catalogue that read a reference (3003). */
int32_t deint_host_method_count(void);
/* The method at `index` in that order, or NULL outside 0 .. count - 1. */
const DeintHostMethod* deint_host_method_at(int32_t index);
/* The method with identifier `id`, or NULL. */
const DeintHostMethod* deint_host_method_by_id(int32_t id);
/* The method named by `length` bytes of `text` (no terminator needed): its short name, or its
 * identifier in decimal (an optional '-', then digits). NULL when neither names a method. */
const DeintHostMethod* deint_host_method_by_text(const char* text, size_t length);
/* The display name of a method that the library's catalogue leaves out (line averaging, 3003),
 * or NULL for a catalogued or unknown one: the catalogue names those. */
const char* deint_host_display_name(int32_t id);
/* What method `id` needs; an identifier that is not listed needs nothing. */
DeintHostRole deint_host_role(int32_t id);
/* Whether method `id` reads its reference's chroma planes as well (refU, refV): the host keeps
 * the reference's chroma as delivered beside its luma. 0 for an identifier that is not listed. */
int deint_host_reads_reference_chroma(int32_t id);
/* What method `id` writes in luma, and so over how many columns; an identifier that is not
 * listed writes nothing (the library leaves a frame it has no method for alone). */
DeintHostLumaWork deint_host_luma_work(int32_t id);

/* --- geometry ----------------------------------------------------------------------------- */

/* A frame's chroma sampling. SEMI_420 is 4:2:0 with both chroma planes interleaved in one,
 * two bytes per sample pair: deint_host_job gives the library the two planes separated. */
typedef enum DeintHostChroma {
    DEINT_HOST_CHROMA_420 = 0,
    DEINT_HOST_CHROMA_422 = 1,
    DEINT_HOST_CHROMA_444 = 2,
    DEINT_HOST_CHROMA_GREY = 3,
    DEINT_HOST_CHROMA_SEMI_420 = 4
} DeintHostChroma;

/* Largest width or height a host takes: the job's fields and strides stay far inside 32 bits. */
#define DEINT_HOST_MAX_DIMENSION (1 << 16)
/* Most planes of a frame. */
#define DEINT_HOST_MAX_PLANES 3

/* One plane, in bytes per row and rows. The stream's samples fill width x height; the library is
 * given work_width x work_height: the luma width rounded up to even (an odd width's last column
 * is repeated, so every column is deinterlaced) and the height rounded up to 2, or to 4 for
 * 4:2:0, so that every chroma plane has whole pairs of rows; extra rows continue each field.
 * `extent` is the widest row any method writes: the least stride the plane may have. */
typedef struct DeintHostPlane {
    int32_t width, height;
    int32_t work_width, work_height;
    int32_t extent;
} DeintHostPlane;

typedef struct DeintHostGeometry {
    DeintHostChroma chroma;
    int32_t plane_count;    /* 1 (grey), 2 (semi-planar) or 3 */
    uint32_t chroma_format; /* the job's chromaFormat */
    DeintHostPlane planes[DEINT_HOST_MAX_PLANES];
} DeintHostGeometry;

/* Columns a line-averaged row is written over: max(16, width rounded up to 8). */
int32_t deint_host_line_average_extent(int32_t width);
/* Columns a rebuilt block row is written over: the width rounded up to 16. */
int32_t deint_host_block_extent(int32_t width);
/* The chroma planes' width and height that the library derives from a job's chromaFormat and
 * its luma width and height (bit 0 of the height cleared first). */
void deint_host_job_chroma_size(uint32_t chroma_format, int32_t width, int32_t height,
                                int32_t* chroma_width, int32_t* chroma_height);

/* Fills `geometry` for a frame of `width` x `height` luma samples. Returns 0, or -1 (and leaves
 * `geometry` alone) for an unknown sampling, a width or height below 1 or either above
 * DEINT_HOST_MAX_DIMENSION. */
int deint_host_geometry(DeintHostChroma chroma, int32_t width, int32_t height,
                        DeintHostGeometry* geometry);

/* A roomy stride for a plane of the host's own: the widest row any method writes, one more
 * group of 16 samples of slack, in whole 64-byte lines. */
int32_t deint_host_padded_stride(const DeintHostPlane* plane);

/* Makes a plane's padding a function of its samples alone, so that block measurements past the
 * edge compare like with like: in each of the stream's rows the columns width .. work_width - 1
 * repeat the row's last sample and columns work_width .. columns - 1 are zero; each row below
 * the picture repeats `columns` bytes of the row two above (the row above when there is none),
 * so kept rows stay kept rows and the last missing row is rebuilt from real samples. `columns`
 * is at least the plane's work width (hosts pass its extent or its stride). Call after each
 * frame's samples are written. */
void deint_host_fill_padding(uint8_t* row0, int32_t stride, const DeintHostPlane* plane,
                             int32_t columns);

/* --- frames ------------------------------------------------------------------------------- */

/* The field a frame keeps first, or none: the frame passes through as it came. */
typedef enum DeintHostField {
    DEINT_HOST_FIELD_TOP = 0, /* the job's field word 0 */
    DEINT_HOST_FIELD_BOTTOM = 1,
    DEINT_HOST_FIELD_NONE = 2
} DeintHostField;

/* A stream's or a frame's field order. */
typedef enum DeintHostOrder {
    DEINT_HOST_ORDER_UNKNOWN = 0, /* no tag: taken as top field first */
    DEINT_HOST_ORDER_TOP_FIRST = 1,
    DEINT_HOST_ORDER_BOTTOM_FIRST = 2,
    DEINT_HOST_ORDER_PROGRESSIVE = 3,
    DEINT_HOST_ORDER_MIXED = 4 /* streams only: each frame says */
} DeintHostOrder;

/* Which field the host is asked to keep. */
typedef enum DeintHostKeep {
    DEINT_HOST_KEEP_AUTO = 0,     /* the stream's order; mixed: the frame's; progressive passes */
    DEINT_HOST_KEEP_TOP = 1,      /* every frame keeps the top field */
    DEINT_HOST_KEEP_BOTTOM = 2,   /* every frame keeps the bottom field */
    DEINT_HOST_KEEP_PER_FRAME = 3 /* every frame, by its own tag, else by the stream's order */
} DeintHostKeep;

/* The field a frame tagged `frame_order` keeps first in a stream of `stream_order`. */
DeintHostField deint_host_first_field(DeintHostKeep keep, DeintHostOrder stream_order,
                                      DeintHostOrder frame_order);
/* The field kept by a frame's second output at double rate. */
DeintHostField deint_host_other_field(DeintHostField field);

/* The frame sequencer: which frames to deinterlace, with what, and in what order the outputs go.
 * Frames are the caller's, named by a number of its choice (not DEINT_HOST_NO_FRAME); the
 * sequencer keeps at most two of those numbers and never looks at samples.
 *
 * - Methods that need nothing deinterlace each frame as it comes.
 * - Reference methods compare each frame with the previous frame as delivered; the first frame
 *   waits for the second and is compared with it; a single frame is compared with itself.
 *   Passing frames are references too.
 * - Pair methods rebuild frames 1 and 2, 3 and 4, ... together, both keeping the first frame's
 *   field; a passing frame flushes a waiting one, and at the end an odd frame out is paired with
 *   a copy of itself, of which only its own outputs are given.
 * - At double rate every frame gives two outputs, keeping each field in turn, the first field
 *   first; a passing frame is given twice.
 *
 * A host carries out the steps of each call in order and gives each step's outputs in order. */
#define DEINT_HOST_NO_FRAME (-1)
/* Most steps one push or finish gives. */
#define DEINT_HOST_MAX_STEPS 2

typedef enum DeintHostStepKind {
    DEINT_HOST_STEP_PASS = 0,      /* `frame` as it came, output_count times */
    DEINT_HOST_STEP_SINGLE = 1,    /* `frame` rebuilt; `second` its reference, or NO_FRAME */
    DEINT_HOST_STEP_PAIR = 2,      /* `frame` with partner `second`: frame's outputs, then
                                      second's */
    DEINT_HOST_STEP_PAIR_ALONE = 3 /* `frame` with a copy of itself: only frame's outputs */
} DeintHostStepKind;

typedef struct DeintHostStep {
    DeintHostStepKind kind;
    int64_t frame;
    int64_t second;
    int32_t output_count;     /* outputs of each frame the step gives: 1, or 2 at double rate */
    DeintHostField fields[2]; /* the field each output keeps, in order (NONE for PASS) */
} DeintHostStep;

/* The sequencer's state: plain data, the caller's to hold. */
typedef struct DeintHostSequencer {
    DeintHostRole role;
    int32_t double_rate;
    int64_t pending; /* a frame waiting for its reference or partner, or NO_FRAME */
    DeintHostField pending_field;
    int64_t previous; /* the last frame as delivered: the next one's reference, or NO_FRAME */
} DeintHostSequencer;

/* A sequencer for `method`; `double_rate` non-zero gives two outputs per frame. */
void deint_host_sequencer_init(DeintHostSequencer* sequencer, int32_t method, int32_t double_rate);
/* Takes frame number `frame`, which keeps `field` first (NONE: it passes). Writes the steps it
 * makes ready into `steps` and returns their count, 0 to DEINT_HOST_MAX_STEPS. */
int32_t deint_host_sequencer_push(DeintHostSequencer* sequencer, int64_t frame,
                                  DeintHostField field, DeintHostStep* steps);
/* At the end of the input: the steps for what is still held back (0 or 1), into `steps`. */
int32_t deint_host_sequencer_finish(DeintHostSequencer* sequencer, DeintHostStep* steps);
/* Whether the sequencer still needs frame `frame` (waiting, or the next reference): the host
 * keeps it (as delivered, when it is a reference) until this is 0 and its steps are done. */
int deint_host_sequencer_holds(const DeintHostSequencer* sequencer, int64_t frame);

/* --- jobs --------------------------------------------------------------------------------- */

/* One frame's planes as a host holds them, in the geometry's order: luma, then the chroma planes
 * (one plane of interleaved pairs for SEMI_420), each with its stride in bytes. Unused entries
 * are ignored. */
typedef struct DeintHostFrame {
    uint8_t* data[DEINT_HOST_MAX_PLANES];
    int32_t stride[DEINT_HOST_MAX_PLANES];
} DeintHostFrame;

/* Bytes of scratch deint_host_job needs for `method` on frames of `geometry`: 0 for planar and
 * grey frames; for SEMI_420, room for the current frame's chroma as two 4:2:0 planes, and the
 * second frame's too when the method is given its chroma (DEINT_HOST_SECOND_ALL), each of
 * deint_host_padded_stride bytes per row over the 4:2:0 chroma work height. */
size_t deint_host_job_scratch_size(const DeintHostGeometry* geometry, int32_t method);

/* Fills `job` for rebuilding `field` of `current` with `method`: the geometry's work size and
 * chroma format, the current frame's planes, and of `second` (the reference or the partner,
 * NULL for none) the planes the method's row names. Planes of a frame the library works on
 * directly must meet its limits (pointers and strides multiples of 4, strides at least the
 * plane's extent, padding filled by deint_host_fill_padding); `second`'s strides must equal
 * `current`'s, and the chroma planes' strides one another.
 *
 * Interleaved chroma (SEMI_420) is separated into two planes in `scratch` (the caller's, of
 * deint_host_job_scratch_size bytes, 4-byte aligned), their padding filled, so that the job is
 * the one a 4:2:0 frame of the same samples gives and the picture is the same byte for byte;
 * `second`'s interleaved plane is separated too when the method is given its chroma (a second
 * frame that is the current one shares its planes). deint_host_job_finish puts the rebuilt
 * chroma back. Returns 0, or -1 (and leaves `job` alone) for a field of NONE, a missing
 * current plane, unequal strides, or a scratch that is needed and NULL or misaligned. */
int deint_host_job(const DeintHostGeometry* geometry, int32_t method, DeintHostField field,
                   const DeintHostFrame* current, const DeintHostFrame* second, uint8_t* scratch,
                   DeinterlaceParams* job);

/* After the library has run `job`, made by deint_host_job from the same arguments: writes the
 * rebuilt chroma of separated planes back into the interleaved planes of `current` and, for a
 * pair method, of `second` (every work row). Nothing for planar and grey frames. */
void deint_host_job_finish(const DeintHostGeometry* geometry, const DeinterlaceParams* job,
                           const DeintHostFrame* current, const DeintHostFrame* second);

/* --- several jobs at once (libdeinterlace-host.so.1 only) --------------------------------- */

/* Most threads a pool has, the caller's among them. */
#define DEINT_HOST_MAX_THREADS 64

/* A pool of worker threads: the caller's memory, deint_host_pool_size() bytes aligned for any
 * type (malloc's alignment), opaque; started once, given batches of jobs, stopped once. */
typedef struct DeintHostPool DeintHostPool;
size_t deint_host_pool_size(void);
/* Starts `threads` - 1 workers (the caller's thread is the last one) and returns the threads the
 * pool has, at least 1 (a worker that cannot be started leaves its share to the others), or -1
 * when the pool's lock cannot be made. */
int32_t deint_host_pool_start(DeintHostPool* pool, int32_t threads);
/* Runs the `count` jobs (each one DeinterlaceSafe call) on the pool's threads and the caller's,
 * and returns when all are done. The jobs must not share a plane that any of them rewrites:
 * they run in no set order. One batch at a time per pool: a host that calls it from several
 * threads serialises the calls. A host that holds a lock of its own for its callers (a Python
 * thread holds the interpreter lock) lets go of it once per batch rather than once per frame. */
void deint_host_pool_run(DeintHostPool* pool, const DeinterlaceParams* jobs, int32_t count);
/* Stops and joins the workers; the memory is the caller's again. */
void deint_host_pool_stop(DeintHostPool* pool);

#ifdef __cplusplus
}
#endif

#endif /* DEINTERLACE_HOST_H */
