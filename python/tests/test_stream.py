# SPDX-License-Identifier: BSD-2-Clause
"""test_stream.py: deinterlace.Stream against the command-line tool on the same YUV4MPEG2 stream,
for every method, both rates, every field-order rule and kept field."""

import os
import subprocess
import threading
import time

import numpy as np
import pytest

import deinterlace

import helpers

METHODS = [m.id for m in deinterlace.methods()]
GEOMETRIES = [(40, 22, "420"), (33, 9, "422"), (32, 16, None)]

# A mixed stream's frames: top first, bottom first, progressive, no tag (top), ...
MIXED_TAGS = ["t", "b", "1", None, "b", "2", "t"]
MIXED_ORDERS = {"t": "tff", "b": "bff", "1": "progressive", "2": "progressive", None: None}

# (header I letter, Stream field_order, keep): every rule of keep auto, and forced fields over a
# mixed stream (progressive frames included).
SETTINGS = [
    ("t", "tff", "auto"),
    ("b", "bff", "auto"),
    ("p", "progressive", "auto"),
    (None, "tff", "auto"),
    ("m", "mixed", "auto"),
    ("m", "mixed", "top"),
    ("m", "mixed", "bottom"),
    ("m", "mixed", "per-frame"),
    ("p", "progressive", "per-frame"),
]


def _tool_stream(tool, workdir, frames, geometry, interlace, method, keep, rate):
    width, height, chroma = geometry
    src, dst = os.path.join(workdir, "in.y4m"), os.path.join(workdir, "out.y4m")
    tags = MIXED_TAGS[:len(frames)] if interlace == "m" else None
    helpers.write_y4m(src, frames, width, height, chroma, interlace, tags)
    helpers.run_tool(tool, ["-m", str(method), "--keep", keep, "--rate", rate, src, dst], workdir)
    return helpers.read_y4m(dst)[3]


def _stream_input(frames, field_order):
    if field_order != "mixed":
        return frames
    return [f + (MIXED_ORDERS[t],) for f, t in zip(frames, MIXED_TAGS)]


@pytest.mark.parametrize("method", METHODS)
@pytest.mark.parametrize("width,height,chroma", GEOMETRIES)
def test_stream_equals_the_tool(tool, tmp_path, rng, width, height, chroma, method):
    geometry = (width, height, chroma)
    frames = helpers.moving_sequence(rng, len(MIXED_TAGS), width, height, chroma)
    for count in (len(frames), 1):
        for interlace, field_order, keep in SETTINGS:
            for rate in ("frame", "field"):
                what = (f"{width}x{height} {chroma} method {method}, {count} frames, "
                        f"I{interlace} keep {keep} rate {rate}")
                want = _tool_stream(tool, tmp_path, frames[:count], geometry, interlace, method,
                                    keep, rate)
                stream = deinterlace.Stream(_stream_input(frames[:count], field_order),
                                            method=method, keep=keep, rate=rate,
                                            field_order=field_order)
                helpers.frames_equal(list(stream), want, what)


@pytest.mark.parametrize("method", METHODS)
def test_stream_without_padding_equals_the_tool(tool, tmp_path, rng, method):
    # 64x32 4:2:0: the library reads and writes exactly the picture's samples, and the stream
    # rebuilds each output in the output's own arrays. A mixed stream (passing frames and both
    # fields) and a bottom-first one, at both rates.
    geometry = (64, 32, "420")
    frames = helpers.moving_sequence(rng, len(MIXED_TAGS), *geometry)
    for interlace, field_order, keep in [("m", "mixed", "auto"), ("b", "bff", "auto")]:
        for rate in ("frame", "field"):
            want = _tool_stream(tool, tmp_path, frames, geometry, interlace, method, keep, rate)
            stream = deinterlace.Stream(_stream_input(frames, field_order), method=method,
                                        keep=keep, rate=rate, field_order=field_order)
            helpers.frames_equal(list(stream), want, f"64x32 method {method}, I{interlace} {rate}")


class SourceFault(Exception):
    """What the source of a stream raises where its input is cut short."""


def _cut_short(frames):
    yield from frames
    raise SourceFault("the input ends inside a frame")


@pytest.mark.parametrize("method", METHODS)
def test_a_source_that_raises_gets_the_frames_held_back_first(tool, tmp_path, rng, method):
    # The tool writes every whole frame of a truncated input, those held back for a reference
    # or a partner too, before it reports the fault (exit code 4).
    width, height, chroma = 40, 22, "420"
    frames = helpers.moving_sequence(rng, 3, width, height, chroma)
    for count in (1, 2, 3):
        for rate in ("frame", "field"):
            what = f"method {method}, {count} whole frames, rate {rate}"
            src, dst = os.path.join(tmp_path, "in.y4m"), os.path.join(tmp_path, "out.y4m")
            helpers.write_y4m(src, frames[:count] + [frames[count % 3]], width, height, chroma,
                              "t")
            with open(src, "r+b") as f:
                f.truncate(os.path.getsize(src) - 100)  # the last frame loses 100 bytes
            result = subprocess.run([tool, "-q", "-m", str(method), "--rate", rate, src, dst],
                                    capture_output=True, text=True)
            assert result.returncode == 4, f"{what}: the tool exited {result.returncode}"
            want = helpers.read_y4m(dst)[3]
            assert len(want) == count * (2 if rate == "field" else 1), what

            got = []
            with pytest.raises(SourceFault):
                for output in deinterlace.Stream(_cut_short(frames[:count]), method=method,
                                                 rate=rate):
                    got.append(output)
            helpers.frames_equal(got, want, what)


def test_a_frame_not_taken_raises_after_the_frames_held_back(rng):
    frames = helpers.moving_sequence(rng, 2, 32, 16, "420")
    whole = list(deinterlace.Stream(frames[:1], method="pair-4tap"))
    got = []
    with pytest.raises(ValueError, match="frame 2 is 48x16"):
        for output in deinterlace.Stream(frames[:1] + _frames((16, 48)), method="pair-4tap"):
            got.append(output)
    helpers.frames_equal(got, whole, "the odd frame out before the fault")


def test_outputs_are_new_arrays_and_inputs_are_only_read(rng):
    frames = helpers.moving_sequence(rng, 3, 32, 16, "420")
    before = [tuple(p.copy() for p in f) for f in frames]
    for f in frames:
        for p in f:
            p.setflags(write=False)
    outputs = list(deinterlace.Stream(iter(frames), rate="field"))
    assert len(outputs) == 6
    helpers.frames_equal(frames, before, "inputs")
    planes = [p for out in outputs for p in out]
    assert all(p.flags.writeable and p.flags.c_contiguous for p in planes)
    assert not any(np.shares_memory(a, b) for i, a in enumerate(planes) for b in planes[:i])


def test_grey_frames_may_be_bare_arrays(rng):
    frames = [helpers.random_frame(rng, 32, 16, None) for _ in range(3)]
    as_tuples = list(deinterlace.Stream(frames, method="pair-4tap"))
    bare = list(deinterlace.Stream([f[0] for f in frames], method="pair-4tap"))
    helpers.frames_equal(bare, as_tuples, "bare arrays")


def _frames(*shapes):
    return [(np.zeros(s, np.uint8), np.zeros((s[0] // 2, s[1] // 2), np.uint8),
             np.zeros((s[0] // 2, s[1] // 2), np.uint8)) for s in shapes]


BAD_STREAMS = [
    ("keep", dict(keep="first"), _frames((16, 32)), "keep"),
    ("rate", dict(rate="double"), _frames((16, 32)), "rate"),
    ("field order", dict(field_order="tb"), _frames((16, 32)), "field_order"),
    ("method", dict(method="nope"), _frames((16, 32)), "unknown method"),
    ("size changes", {}, _frames((16, 32), (16, 32), (16, 48)), "frame 3 is 48x16"),
    ("not a frame", {}, [b"frame"], "frame 1"),
    ("mixed without orders", dict(field_order="mixed"), _frames((16, 32)), "order"),
    ("an order without mixed", {}, [_frames((16, 32))[0] + ("tff",)], "mixed"),
    ("a bad order", dict(field_order="mixed"), [_frames((16, 32))[0] + ("top",)], "order"),
    ("chroma of another size", {}, [(np.zeros((16, 32), np.uint8),) + _frames((8, 16))[0][1:]],
     "does not fit"),
    ("one row", {}, [(np.zeros((1, 32), np.uint8), None, None)], "too small"),
]


@pytest.mark.parametrize("case", BAD_STREAMS, ids=[c[0] for c in BAD_STREAMS])
def test_bad_streams_raise(case):
    _, kwargs, frames, message = case
    with pytest.raises(ValueError, match=message):
        list(deinterlace.Stream(frames, **kwargs))


def test_two_threads_may_share_a_stream(rng):
    # Each output goes to one thread; together they are the stream's outputs. The source is
    # slow, so that one thread asks for an output while the other is still making one.
    frames = helpers.moving_sequence(rng, 12, 32, 16, "420")
    want = list(deinterlace.Stream(frames, method="pair-bob", rate="field"))

    def slow():
        for f in frames:
            time.sleep(0.002)
            yield f

    stream = deinterlace.Stream(slow(), method="pair-bob", rate="field")
    got, errors = [], []

    def drain():
        try:
            for output in stream:
                got.append(output)
        except Exception as error:  # a stream that cannot be shared raises here
            errors.append(error)

    threads = [threading.Thread(target=drain) for _ in range(2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert errors == []
    key = [b"".join(p.tobytes() for p in out) for out in got]
    assert sorted(key) == sorted(b"".join(p.tobytes() for p in out) for out in want)


@pytest.mark.parametrize("width,height", [(720, 576), (719, 575)])
def test_each_output_allocates_only_its_own_arrays(rng, width, height):
    # The stream's frames and work copies are its buffers, reused from frame to frame; a new
    # output costs its own planes (numpy's allocations are traced by tracemalloc). Both the
    # padded path (odd sizes) and the one without padding.
    helpers.skip_under_valgrind(pytest)
    import tracemalloc
    frames = helpers.moving_sequence(rng, 6, width, height, "420")
    output_bytes = sum(p.nbytes for p in frames[0])
    stream = deinterlace.Stream(frames, method="frame-sad-bob", rate="field")
    for _ in range(4):
        next(stream)  # the stream's buffers exist by now
    tracemalloc.start()
    try:
        for _ in range(4):
            before = tracemalloc.get_traced_memory()[0]
            tracemalloc.reset_peak()
            output = next(stream)
            peak = tracemalloc.get_traced_memory()[1]
            del output
            assert peak - before < output_bytes * 5 // 4, (
                f"{peak - before} bytes allocated for an output of {output_bytes}")
    finally:
        tracemalloc.stop()


def test_outputs_come_as_their_frames_do(rng):
    # An output as soon as its frame (and the one it waits for) is read, passing frames too:
    # the source is not read ahead.
    frames = helpers.moving_sequence(rng, 12, 32, 16, "420")
    for field_order, method, ahead in (("progressive", "bob", 0), ("tff", "bob", 0),
                                       ("tff", "frame-sad-bob", 1), ("tff", "pair-bob", 1)):
        read = []

        def source():
            for f in frames:
                read.append(f)
                yield f
        stream = deinterlace.Stream(source(), method=method, field_order=field_order)
        for count in range(1, 7):
            next(stream)
            assert len(read) <= count + ahead, (field_order, method, count, len(read))
