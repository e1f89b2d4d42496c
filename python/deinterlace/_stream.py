# SPDX-License-Identifier: BSD-2-Clause
"""_stream.py: deinterlace.Stream, the command-line tool's frame rules over an iterable."""

from __future__ import annotations

from typing import Iterable, Iterator, List, Optional, Sequence, Tuple, Union, cast

import numpy as np

from . import _core
from ._core import (BOTTOM, DEFAULT_METHOD, PAIR_METHODS, REFERENCE_METHODS, TOP, Geometry, Plane,
                    Planes)

_KEEPS = ("auto", TOP, BOTTOM, "per-frame")
_ORDERS = ("tff", "bff", "progressive", "mixed")
_FRAME_ORDERS = ("tff", "bff", "progressive", None)

# An input frame: (y, u, v), (y, u, v, order) with field_order="mixed", or a bare 2-D array.
FrameInput = Union[Plane, Sequence[object]]
Output = Tuple[Plane, Optional[Plane], Optional[Plane]]


def _other(field: str) -> str:
    return BOTTOM if field == TOP else TOP


def _field_of(order: Optional[str]) -> Optional[str]:
    """The first field kept for a field order; None: progressive, the frame passes through."""
    if order == "progressive":
        return None
    return BOTTOM if order == "bff" else TOP


class _Frame:
    """One frame in aligned, padded planes laid out as the tool's, with its own field order."""

    def __init__(self, geometry: Geometry, planes: Optional[Sequence[Plane]] = None,
                 order: Optional[str] = None) -> None:
        self.geometry, self.order = geometry, order
        self.strides = [Geometry.padded_stride(p[2]) for p in geometry.planes]
        self.planes: List[Plane] = []
        if planes is not None:
            self.planes = [_core.padded_plane(a, p, s)
                           for a, p, s in zip(planes, geometry.planes, self.strides)]

    def copy(self) -> _Frame:
        out = _Frame(self.geometry, order=self.order)
        out.planes = [a.copy() for a in self.planes]
        return out

    def job_planes(self) -> Planes:
        p = self.planes
        return (p[0], p[1], p[2]) if len(p) == 3 else (p[0], None, None)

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
    method: identifier or short name. Methods 2002 to 2005 and 3003 compare each frame with the
        previous input frame (3003 its chroma too) (the first with the second; a single frame with itself); 2006 and 2007 take
        frames in pairs (1 with 2, 3 with 4, an odd last frame with a copy of itself, of which
        only its own output is given), both frames keeping the first one's field.
    keep: "auto" follows the field order: tff keeps the top field, bff the bottom one,
        progressive frames pass through unchanged; "top" or "bottom" forces a field for every
        frame (progressive ones too); "per-frame" deinterlaces every frame, keeping the field of
        its own order (tff top, bff bottom) and, for a progressive or unknown one, the
        stream's (bff bottom, else top).
    rate: "frame", one output per input frame; "field", two, keeping each field in turn in the
        field order (the first field kept first), for twice the frame rate.
    field_order: "tff" (default), "bff", "progressive" or "mixed" (per frame, as above).

    Yields (y, u, v) tuples of new arrays of the input's shapes (u, v None for grey). When
    `frames` raises, or gives a frame that is not taken, the frames held back for a reference
    or a partner are given first, as the tool writes them before it reports a truncated or
    malformed input; then the exception comes."""

    def __init__(self, frames: Iterable[FrameInput], *, method: Union[int, str] = DEFAULT_METHOD,
                 keep: str = "auto", rate: str = "frame", field_order: str = "tff") -> None:
        self.method = _core.method_id(method)
        if keep not in _KEEPS:
            raise ValueError(f"keep must be 'auto', 'top', 'bottom' or 'per-frame', not {keep!r}")
        if rate not in ("frame", "field"):
            raise ValueError(f"rate must be 'frame' or 'field', not {rate!r}")
        if field_order not in _ORDERS:
            raise ValueError(f"field_order must be one of {', '.join(_ORDERS)}, "
                             f"not {field_order!r}")
        self.keep, self.rate, self.field_order = keep, rate, field_order
        self._outputs = self._run(iter(frames))

    def __iter__(self) -> Stream:
        return self

    def __next__(self) -> Output:
        return next(self._outputs)

    # --- the rules ------------------------------------------------------------------------

    def _first_field(self, frame: _Frame) -> Optional[str]:
        """The first field kept for a frame, or None: the frame passes through."""
        order = frame.order if self.field_order == "mixed" else self.field_order
        if self.keep == "per-frame":
            if order in ("tff", "bff"):
                return _field_of(order)
            return BOTTOM if self.field_order == "bff" else TOP
        if self.keep != "auto":
            return self.keep
        return _field_of(order)

    def _fields(self, first: str) -> Tuple[str, ...]:
        return (first, _other(first)) if self.rate == "field" else (first,)

    def _deinterlace(self, current: _Frame, second: Optional[_Frame], field: str) -> None:
        s = current.strides
        _core.run_job(current.geometry, current.job_planes(),
                      second.job_planes() if second is not None else None, s[0],
                      s[1] if len(s) == 3 else 0, _core.field_code(field), self.method)

    def _pass(self, frame: _Frame) -> Iterator[Output]:
        for _ in self._fields(TOP):
            yield frame.output()

    def _single(self, current: _Frame, reference: _Frame) -> Iterator[Output]:
        first = self._first_field(current)
        if first is None:
            yield from self._pass(current)
            return
        for field in self._fields(first):
            work = current.copy()
            # Methods 2002 to 2005 and 3003 only read the reference; the others do not look at it.
            self._deinterlace(work, reference if self.method in REFERENCE_METHODS else None,
                              field)
            yield work.output()

    def _pair(self, first_frame: _Frame, second_frame: _Frame,
              second_is_copy: bool = False) -> Iterator[Output]:
        # One decision per block needs one kept field for both frames: the first frame's.
        first = self._first_field(first_frame) or TOP
        outputs = []
        for field in self._fields(first):
            a, b = first_frame.copy(), second_frame.copy()
            self._deinterlace(a, b, field)
            outputs.append((a, b))
        # In time order: each frame's fields before the next frame's.
        for a, _ in outputs:
            yield a.output()
        if not second_is_copy:
            for _, b in outputs:
                yield b.output()

    def _read(self, frames: Iterator[FrameInput]) -> Iterator[_Frame]:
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
                raise ValueError(f"{what}: expected a (y, u, v) tuple or a 2-D array")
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
            taken = cast(Sequence[Plane], planes[:len(geometry.planes)])
            yield _Frame(geometry, taken, cast(Optional[str], order))

    def _run(self, frames: Iterator[FrameInput]) -> Iterator[Output]:
        previous: Optional[_Frame] = None
        pending: Optional[_Frame] = None
        failure: Optional[Exception] = None
        reader = self._read(frames)
        while True:
            try:
                frame = next(reader)
            except StopIteration:
                break
            except Exception as error:  # the source's, or a frame not taken: held frames first
                failure = error
                break
            if self.method in PAIR_METHODS:
                if self._first_field(frame) is None:
                    # A progressive frame of a mixed stream takes no part in pairing.
                    if pending is not None:
                        yield from self._pair(pending, pending.copy(), second_is_copy=True)
                        pending = None
                    yield from self._pass(frame)
                elif pending is None:
                    pending = frame
                else:
                    yield from self._pair(pending, frame)
                    pending = None
            elif self.method in REFERENCE_METHODS:
                if previous is None and pending is None:
                    pending = frame  # the first frame is compared with the second: wait for it
                    continue
                if pending is not None:
                    yield from self._single(pending, frame)
                    previous, pending = pending, None
                assert previous is not None
                yield from self._single(frame, previous)
                previous = frame
            else:
                yield from self._single(frame, frame)
        if pending is not None:
            if self.method in PAIR_METHODS:
                # An odd frame out is paired with a copy of itself; only its own output is given.
                yield from self._pair(pending, pending.copy(), second_is_copy=True)
            else:
                yield from self._single(pending, pending)  # a one-frame stream: with itself
        if failure is not None:
            raise failure
