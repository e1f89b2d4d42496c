# SPDX-License-Identifier: BSD-2-Clause
"""_stream.py: deinterlace.Stream, the command-line tool's frame rules over an iterable: the host
layer's sequencer decides, frames live in buffers the stream reuses."""

from __future__ import annotations

import ctypes
import threading
from typing import Dict, Iterable, Iterator, List, Optional, Sequence, Tuple, Union, cast

import numpy as np

from . import _core
from ._core import DEFAULT_METHOD, FrameTypeError, Geometry, Plane, Planes
from ._library import HOST_MAX_STEPS, HostSequencer, HostStep, host
from ._options import FieldOrder, FrameOrder, MethodArg, Rate, StreamKeep

# The host layer's enums, in order.
_KEEPS = ("auto", "top", "bottom", "per-frame")
_ORDERS = ("tff", "bff", "progressive", "mixed")
_ORDER_CODES: Dict[Optional[str], int] = {None: 0, "tff": 1, "bff": 2, "progressive": 3,
                                          "mixed": 4}
_FRAME_ORDERS = ("tff", "bff", "progressive", None)
_FIELD_NONE = 2
_STEP_PASS, _STEP_SINGLE, _STEP_PAIR, _STEP_PAIR_ALONE = 0, 1, 2, 3

# An input frame: (y, u, v), (y, u, v, order) with field_order="mixed", or a bare 2-D array.
FrameInput = Union[Plane, Sequence[object]]
Output = Tuple[Plane, Optional[Plane], Optional[Plane]]


def _fits(geometry: Geometry) -> bool:
    """Whether the library, given planes of exactly the picture's samples with rows of their
    own width, reads and writes only those: no padding columns or rows, every row written
    within its width, and widths (the strides then) multiples of 4."""
    return all((p.width, p.height) == (p.work_width, p.work_height) and p.extent <= p.width and
               p.width % 4 == 0 for p in geometry.host_planes)


class _Frame:
    """One frame as the library is given it: contiguous planes of the picture's own samples
    when the geometry fits (`direct`), else aligned planes of the host layer's strides, padded as
    the tool pads."""

    def __init__(self, geometry: Geometry, direct: bool) -> None:
        self.geometry, self.direct = geometry, direct
        if direct:
            self.planes = [np.empty((p[1], p[0]), np.uint8) for p in geometry.planes]
        else:
            self.planes = [_core.aligned_plane(p, s) for p, s in zip(geometry.planes,
                                                                     geometry.strides)]
        self.order: Optional[str] = None
        # The planes as the host layer's job builder takes them: fixed with the buffers.
        self.host = _core.host_frame(self.planes)

    def fill(self, planes: Sequence[Plane], order: Optional[str]) -> None:
        g = self.geometry
        for out, source, plane, host_plane in zip(self.planes, planes, g.planes, g.host_planes):
            if self.direct:
                np.copyto(out, source)
            else:
                _core.pad_into(out, source, plane, host_plane)
        self.order = order

    def copy_from(self, other: _Frame) -> None:
        for out, source in zip(self.planes, other.planes):
            np.copyto(out, source)
        self.order = other.order

    def output(self) -> Output:
        """A fresh (y, u, v) of the visible samples."""
        out = [np.array(a[:p[1], :p[0]]) for a, p in zip(self.planes, self.geometry.planes)]
        return (out[0], out[1], out[2]) if len(out) == 3 else (out[0], None, None)


class Stream:
    """Deinterlaces a sequence of frames by the rules of the command-line tool; iterate over it
    for the output frames, which equal the tool's output on the same stream byte for byte.

    frames: an iterable of (y, u, v) tuples of 2-D uint8 arrays (u, v None, or a bare 2-D array,
        for grey), all of one geometry; with field_order="mixed", of (y, u, v, order) tuples
        whose order is "tff", "bff", "progressive" or None (unknown: top field first).
        The arrays are only read (copied as each frame arrives).
    method: identifier or short name. The methods that read a reference compare each frame with
        the previous input frame as delivered (the first with the second; a single frame with
        itself); those that read the reference's chroma too (3003) compare its chroma as well.
        The pair methods take frames in pairs (1 with 2, 3 with 4, an odd last frame with a
        copy of itself, of which only its own output is given), both frames keeping the first
        one's field.
    keep: "auto" follows the field order: tff keeps the top field, bff the bottom one,
        progressive frames pass through unchanged; "top" or "bottom" forces a field for every
        frame (progressive ones too); "per-frame" deinterlaces every frame, keeping the field of
        its own order (tff top, bff bottom) and, for a progressive or unknown one, the
        stream's (bff bottom, else top).
    rate: "frame", one output per input frame; "field", two, keeping each field in turn in the
        field order (the first field kept first), for twice the frame rate.
    field_order: "tff" (default), "bff", "progressive" or "mixed" (per frame, as above).

    Yields (y, u, v) tuples of new arrays of the input's shapes (u, v None for grey); the
    stream's own buffers are reused from frame to frame. When `frames` raises, or gives a frame
    that is not taken, the frames held back for a reference or a partner are given first, as
    the tool writes them before it reports a truncated or malformed input; then the exception
    comes. A Stream may be iterated from several threads: each output goes to one of them, in
    turn."""

    def __init__(self, frames: Iterable[FrameInput], *, method: MethodArg = DEFAULT_METHOD,
                 keep: StreamKeep = "auto", rate: Rate = "frame",
                 field_order: FieldOrder = "tff") -> None:
        self.method = _core.method_id(method)
        _core.check_option(keep, "keep", _KEEPS)
        _core.check_option(rate, "rate", ("frame", "field"))
        _core.check_option(field_order, "field_order", _ORDERS)
        self.keep, self.rate, self.field_order = keep, rate, field_order
        self._lock = threading.Lock()
        self._free: List[_Frame] = []
        self._direct = False
        self._outputs = self._run(iter(frames))

    def __repr__(self) -> str:
        return (f"deinterlace.Stream(method={_core.short_name(self.method)!r}, "
                f"keep={self.keep!r}, rate={self.rate!r}, field_order={self.field_order!r})")

    def __iter__(self) -> Stream:
        return self

    def __next__(self) -> Output:
        with self._lock:
            return next(self._outputs)

    # --- buffers --------------------------------------------------------------------------

    def _take(self, geometry: Geometry) -> _Frame:
        return self._free.pop() if self._free else _Frame(geometry, self._direct)

    def _work(self, geometry: Geometry) -> _Frame:
        """A frame to rebuild an output in: new arrays that become the output when the geometry
        fits (one copy fewer), else one of the stream's buffers."""
        return _Frame(geometry, True) if self._direct else self._take(geometry)

    def _result(self, work: _Frame) -> Output:
        """The output of a rebuilt frame, and `work` given back when it is the stream's."""
        if work.direct:
            p = work.planes
            return (p[0], p[1], p[2]) if len(p) == 3 else (p[0], None, None)
        out = work.output()
        self._give_back(work)
        return out

    def _give_back(self, frame: _Frame) -> None:
        self._free.append(frame)

    # --- the steps ------------------------------------------------------------------------

    def _deinterlace(self, current: _Frame, second: Optional[_Frame], field: int) -> None:
        _core.run_job(_core.build_job(current.geometry, self.method, field, current.host,
                                      second.host if second is not None else None))

    def _step(self, step: HostStep, frames: Dict[int, _Frame]) -> Iterator[Output]:
        frame = frames[step.frame]
        fields = [int(step.fields[i]) for i in range(step.output_count)]
        if step.kind == _STEP_PASS:
            for _ in fields:
                yield frame.output()
            return
        if step.kind == _STEP_SINGLE:
            second = frames.get(step.second)
            for field in fields:
                work = self._work(frame.geometry)
                work.copy_from(frame)
                self._deinterlace(work, second, field)
                yield self._result(work)
            return
        partner = frames[step.second] if step.kind == _STEP_PAIR else frame
        outputs = []
        for field in fields:
            a, b = self._work(frame.geometry), self._work(frame.geometry)
            a.copy_from(frame)
            b.copy_from(partner)
            self._deinterlace(a, b, field)
            outputs.append((self._result(a), self._result(b)))
        # In time order: each frame's fields before the next frame's.
        for first, _ in outputs:
            yield first
        if step.kind == _STEP_PAIR:
            for _, second_output in outputs:
                yield second_output

    def _read(self, frames: Iterator[FrameInput]) -> Iterator[Tuple[Planes, Optional[str],
                                                                    Geometry]]:
        geometry: Optional[Geometry] = None
        for index, item in enumerate(frames, 1):
            what = f"frame {index}"
            order = None
            planes: Tuple[object, ...]
            if isinstance(item, np.ndarray):
                planes = (item, None, None)
            elif isinstance(item, (tuple, list)) and len(item) in (3, 4):
                planes = tuple(item[:3])
                if len(item) == 4:
                    order = item[3]
            else:
                raise FrameTypeError(f"{what}: expected a (y, u, v) tuple or a 2-D array, not "
                                     f"{type(item).__name__}")
            if self.field_order == "mixed":
                if len(item) != 4 or order not in _FRAME_ORDERS:
                    raise ValueError(f"{what}: with field_order='mixed' each frame is (y, u, v, "
                                     "order), order 'tff', 'bff', 'progressive' or None")
            elif order is not None:
                raise ValueError(f"{what}: a frame's own field order needs field_order='mixed'")
            frame_geometry = _core.geometry_of(planes[0], planes[1], planes[2], what=what,
                                               writable=False)
            if geometry is None:
                geometry = frame_geometry
            elif frame_geometry != geometry:
                raise ValueError(f"{what} is {frame_geometry.describe()}, the stream "
                                 f"{geometry.describe()}")
            yield cast(Planes, planes), cast(Optional[str], order), geometry

    def _run(self, frames: Iterator[FrameInput]) -> Iterator[Output]:
        sequencer = HostSequencer()
        host.deint_host_sequencer_init(ctypes.byref(sequencer), self.method,
                                       int(self.rate == "field"))
        steps = (HostStep * HOST_MAX_STEPS)()
        keep = _KEEPS.index(self.keep)
        stream_order = _ORDER_CODES[self.field_order]
        held: Dict[int, _Frame] = {}
        failure: Optional[Exception] = None
        reader = self._read(frames)
        number = 0
        while True:
            try:
                planes, order, geometry = next(reader)
            except StopIteration:
                count = host.deint_host_sequencer_finish(ctypes.byref(sequencer), steps)
                break
            except Exception as error:  # the source's, or a frame not taken: held frames first
                failure = error
                count = host.deint_host_sequencer_finish(ctypes.byref(sequencer), steps)
                break
            if not held and not self._free:
                self._direct = _fits(geometry)
            frame = self._take(geometry)
            frame.fill(cast(Sequence[Plane], planes[:len(geometry.planes)]), order)
            held[number] = frame
            field = host.deint_host_first_field(keep, stream_order, _ORDER_CODES[order])
            count = host.deint_host_sequencer_push(ctypes.byref(sequencer), number, field, steps)
            for step in steps[:count]:
                yield from self._step(step, held)
            self._release(sequencer, held)
            number += 1
        for step in steps[:count]:
            yield from self._step(step, held)
        if failure is not None:
            raise failure

    def _release(self, sequencer: HostSequencer, held: Dict[int, _Frame]) -> None:
        """Gives back the buffers of the frames the sequencer no longer needs."""
        for number in [n for n in held
                       if not host.deint_host_sequencer_holds(ctypes.byref(sequencer), n)]:
            self._give_back(held.pop(number))


Stream.__module__ = "deinterlace"
