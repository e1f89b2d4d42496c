# SPDX-License-Identifier: BSD-2-Clause
"""test_host_rules.py: the binding's own copy of the host rules against the C host layer that the
tool, the element and the fuzzers use: methods, roles, default, geometry, padding, the kept field
and the frame sequencer's decisions on every short sequence of frames."""

import itertools
import json
import os
import subprocess
import types

import numpy as np
import pytest

from deinterlace import _core, _stream


def ask(requests):
    """The host layer's answers (deinterlace_host_dump, one JSON line per request)."""
    dump = os.environ.get("DEINTERLACE_HOST_DUMP")
    if not dump:
        pytest.skip("DEINTERLACE_HOST_DUMP is not set to the host layer's dump program (CTest "
                    "sets it)")
    done = subprocess.run([dump], input="".join(r + "\n" for r in requests), text=True,
                          capture_output=True, check=True)
    answers = [json.loads(line) for line in done.stdout.splitlines()]
    assert len(answers) == len(requests), done.stderr
    return answers


def python_role(method_id):
    if method_id in _core.REFERENCE_METHODS:
        return "reference"
    return "pair" if method_id in _core.PAIR_METHODS else "alone"


def test_methods_names_roles_and_default():
    (host,) = ask(["methods"])
    table = [(m.id, m.name, python_role(m.id)) for m in _core.methods()]
    assert table == [tuple(m) for m in host["methods"]]
    ids = {m.id for m in _core.methods()}
    assert _core.REFERENCE_METHODS <= ids and _core.PAIR_METHODS <= ids
    assert _core.method_id(_core.DEFAULT_METHOD) == host["default"]
    assert _core.methods()[0].display_name == host["line_averaging"]
    for method_id, name, _ in host["methods"]:
        assert _core.method_id(name) == _core.method_id(str(method_id)) == method_id
    for text in ("2009", "1", "", "-", "Bob", "bob "):
        with pytest.raises(ValueError):
            _core.method_id(text)


def test_extents():
    widths = range(0, 70)
    answers = ask([f"extents {w}" for w in widths])
    for width, host in zip(widths, answers):
        assert [_core.line_average_extent(width), _core.block_extent(width)] == host, width


SAMPLINGS = {"420": "420", "422": "422", "444": "444", None: "grey"}


def test_geometry_of_every_small_frame():
    cases = [(c, w, h) for c in SAMPLINGS for w in range(1, 41) for h in range(1, 14)]
    answers = ask([f"geometry {SAMPLINGS[c]} {w} {h}" for c, w, h in cases])
    for (chroma, width, height), host in zip(cases, answers):
        g = _core.Geometry(width, height, chroma)
        mine = [list(p) + [_core.Geometry.padded_stride(p[2])] for p in g.planes]
        assert g.chroma_format == host["chroma_format"], (chroma, width, height)
        assert mine == [p[:4] + p[5:] for p in host["planes"]], (chroma, width, height)


@pytest.mark.parametrize("chroma,width,height", [
    ("420", 3, 2), ("420", 17, 9), ("420", 48, 16), ("422", 5, 3), ("444", 33, 6), (None, 1, 2),
    (None, 20, 7)])
def test_padding(chroma, width, height):
    (host,) = ask([f"padding {SAMPLINGS[chroma]} {width} {height}"])
    g = _core.Geometry(width, height, chroma)
    for p, (plane, expected) in enumerate(zip(g.planes, host)):
        pw, ph = plane[:2]
        rows, columns = np.indices((ph, pw))
        source = ((7 * rows + 13 * columns + p) % 256).astype(np.uint8)
        padded = _core.padded_plane(source, plane, _core.Geometry.padded_stride(plane[2]))
        assert padded.tobytes().hex() == expected, f"plane {p}"


# The host layer's enums, in order: keep auto, top, bottom, per-frame; orders unknown (a frame
# without a tag), top first, bottom first, progressive, mixed.
KEEPS = ["auto", "top", "bottom", "per-frame"]
STREAM_ORDERS = {"tff": 1, "bff": 2, "progressive": 3, "mixed": 4}
FRAME_ORDERS = {None: 0, "tff": 1, "bff": 2, "progressive": 3}


def test_first_field_of_every_keep_order_and_tag():
    (host,) = ask(["first-field"])
    for k, keep in enumerate(KEEPS):
        for stream_order, s in STREAM_ORDERS.items():
            stream = _stream.Stream(iter(()), keep=keep, field_order=stream_order)
            # Only a mixed stream's frames carry tags of their own.
            tags = FRAME_ORDERS if stream_order == "mixed" else {None: 0}
            for tag, f in tags.items():
                frame = types.SimpleNamespace(order=tag)
                assert stream._first_field(frame) == host[(k * 5 + s) * 5 + f], (keep,
                                                                                  stream_order,
                                                                                  tag)


class FakeFrame:
    """A frame that only remembers its number and the field it was last rebuilt keeping."""

    def __init__(self, index, order, copy=False):
        self.index, self.order, self.is_copy, self.kept = index, order, copy, None

    def copy(self):
        return FakeFrame(self.index, self.order, copy=True)

    def output(self):
        return (self.index, self.kept)


LETTERS = {"t": "tff", "b": "bff", "p": "progressive"}


def python_decisions(method_id, rate, frames):
    """Stream's library jobs (frame, second frame, field) and outputs (frame, field kept)."""
    stream = _stream.Stream(iter(()), method=method_id, rate=rate, field_order="mixed")
    jobs = []

    def deinterlace(current, second, field):
        jobs.append((current.index, second.index if second is not None else None, field))
        current.kept = field
        if second is not None and second.is_copy:  # a partner, rebuilt too
            second.kept = field

    stream._read = lambda _: iter([FakeFrame(i, LETTERS[f]) for i, f in enumerate(frames)])
    stream._deinterlace = deinterlace
    return jobs, list(stream)


def host_decisions(calls):
    """The same, from the host layer's steps."""
    jobs, outputs = [], []
    for step in (s for call in calls for s in call):
        frame, second, fields = step["frame"], step["second"], step["fields"]
        if step["kind"] == "pass":
            outputs += [(frame, None)] * len(fields)
            continue
        if step["kind"] == "pair-alone":
            second = frame  # a copy of itself
        jobs += [(frame, second, f) for f in fields]
        outputs += [(frame, f) for f in fields]
        if step["kind"] == "pair":
            outputs += [(second, f) for f in fields]
    return jobs, outputs


def test_sequencer_decisions_on_every_sequence_of_up_to_four_frames():
    sequences = ["".join(s) for n in range(5) for s in itertools.product("tbp", repeat=n)]
    cases = [(m.id, rate, s) for m in _core.methods() for rate in ("frame", "field")
             for s in sequences]
    answers = ask([f"sequence {m} {rate} {s or '-'}" for m, rate, s in cases])
    for (method_id, rate, frames), host in zip(cases, answers):
        assert python_decisions(method_id, rate, frames) == host_decisions(host), (
            method_id, rate, frames)
