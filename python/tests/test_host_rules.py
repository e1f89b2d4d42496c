# SPDX-License-Identifier: BSD-2-Clause
"""test_host_rules.py: the host rules as the binding reads them from libdeinterlace-host.so.1,
against the static host layer that the tool, the element and the fuzzers link (through its dump
program): methods, roles, default, geometry, padding, the kept field; and the binding's Stream
against the outputs the host layer's sequencer decides, on every short sequence of frames."""

import itertools
import json
import os
import subprocess
import types

import numpy as np
import pytest

import deinterlace
from deinterlace import _core, _library, _stream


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


def test_methods_names_roles_and_default():
    (host,) = ask(["methods"])
    roles = {_core.ROLE_ALONE: "alone", _core.ROLE_REFERENCE: "reference",
             _core.ROLE_PAIR: "pair"}
    table = [(m.id, m.name, roles[_core.role(m.id)]) for m in _core.methods()]
    assert table == [tuple(m) for m in host["methods"]]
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
        assert [_library.host.deint_host_line_average_extent(width),
                _library.host.deint_host_block_extent(width)] == host, width


SAMPLINGS = {"420": "420", "422": "422", "444": "444", None: "grey"}


def test_geometry_of_every_small_frame():
    cases = [(c, w, h) for c in SAMPLINGS for w in range(1, 41) for h in range(1, 14)]
    answers = ask([f"geometry {SAMPLINGS[c]} {w} {h}" for c, w, h in cases])
    for (chroma, width, height), host in zip(cases, answers):
        g = _core.Geometry(width, height, chroma)
        mine = [list(p) + [s] for p, s in zip(g.planes, g.strides)]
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
        # Over a buffer that held something else: every byte of it is written.
        padded = np.full((plane[3], g.strides[p]), 0x5A, np.uint8)
        _core.pad_into(padded, source, plane, g.host_planes[p])
        assert padded.tobytes().hex() == expected, f"plane {p}"


FIELDS = {0: "top", 1: "bottom", 2: None}


def test_first_field_of_every_keep_order_and_tag():
    # The binding's spelling of the host layer's enums: keep auto, top, bottom, per-frame;
    # orders unknown (a frame without a tag), top first, bottom first, progressive, mixed.
    (host,) = ask(["first-field"])
    codes = _stream._ORDER_CODES
    for k, keep in enumerate(_stream._KEEPS):
        for stream_order in _stream._ORDERS:
            s = codes[stream_order]
            tags = _stream._FRAME_ORDERS if stream_order == "mixed" else (None,)
            for tag in tags:
                f = codes[tag]
                field = _library.host.deint_host_first_field(k, s, f)
                assert FIELDS[field] == host[(k * 5 + s) * 5 + f], (keep, stream_order, tag)


LETTERS = {"t": "tff", "b": "bff", "p": "progressive"}


def _copy(frame):
    return tuple(None if p is None else p.copy() for p in frame)


def host_outputs(method_id, frames, calls):
    """The outputs of the host layer's steps, each carried out by deinterlace.frame()."""
    outputs = []
    for step in (s for call in calls for s in call):
        current = frames[step["frame"]]
        if step["kind"] == "pass":
            outputs += [_copy(current) for _ in step["fields"]]
            continue
        firsts, seconds = [], []
        for field in step["fields"]:
            out = _copy(current)
            kwargs = {}
            if step["kind"] in ("pair", "pair-alone"):
                other = _copy(frames[step["second"]] if step["kind"] == "pair" else current)
                kwargs["partner"] = other
                seconds.append(other)
            elif step["second"] is not None:
                kwargs["reference"] = frames[step["second"]]
            deinterlace.frame(*out, method=method_id, keep=field, **kwargs)
            firsts.append(out)
        outputs += firsts + (seconds if step["kind"] == "pair" else [])
    return outputs


def test_stream_gives_the_host_sequencers_outputs_on_every_sequence_of_up_to_four_frames():
    rng = np.random.default_rng(26)
    pool = [(rng.integers(0, 256, (8, 16), dtype=np.uint8),
             rng.integers(0, 256, (4, 8), dtype=np.uint8),
             rng.integers(0, 256, (4, 8), dtype=np.uint8)) for _ in range(4)]
    sequences = ["".join(s) for n in range(5) for s in itertools.product("tbp", repeat=n)]
    cases = [(m.id, rate, s) for m in _core.methods() for rate in ("frame", "field")
             for s in sequences]
    answers = ask([f"sequence {m} {rate} {s or '-'}" for m, rate, s in cases])
    for (method_id, rate, letters), host in zip(cases, answers):
        frames = pool[:len(letters)]
        stream = deinterlace.Stream([f + (LETTERS[c],) for f, c in zip(frames, letters)],
                                    method=method_id, rate=rate, field_order="mixed")
        got, want = list(stream), host_outputs(method_id, frames, host)
        assert len(got) == len(want), (method_id, rate, letters)
        for i, (a, b) in enumerate(zip(got, want)):
            for p, q in zip(a, b):
                assert np.array_equal(p, q), (method_id, rate, letters, i)
