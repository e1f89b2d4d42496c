# SPDX-License-Identifier: BSD-2-Clause
"""_frame.py: deinterlace.frame(), one library call on numpy planes, in place where they fit."""

from __future__ import annotations

import ctypes
import os
import threading
from typing import Any, Dict, Hashable, List, Optional, Sequence, Tuple, Union, overload

import numpy as np

from . import _core
from ._core import (DEFAULT_METHOD, ROLE_PAIR, ROLE_REFERENCE, FrameTypeError, Plane, Planes)
from ._library import host, pack_job, run_packed_job
from ._options import Keep, MethodArg

# A second frame as frame() takes it: its y alone, or a (y, u, v) tuple.
FrameArg = Union[Plane, Sequence[Optional[Plane]]]


def _as_planes(value: object, what: str) -> Planes:
    """(y, u, v) from a tuple or list of planes, or from a single 2-D array (grey)."""
    if isinstance(value, np.ndarray):
        return value, None, None
    if isinstance(value, (tuple, list)) and len(value) in (1, 3):
        return (value[0], None, None) if len(value) == 1 else (value[0], value[1], value[2])
    raise FrameTypeError(f"{what} must be a 2-D array or a (y, u, v) tuple, not "
                         f"{type(value).__name__}")


class _Group:
    """Planes that share one stride in the job record: the luma planes, or the chroma planes.

    They are handed to the library as they are when every one has rows of contiguous bytes,
    the same positive stride, pointer and stride multiples of 4, and a geometry for which the
    library reads and writes only their own samples (no padding columns or rows). Otherwise each
    goes through a padded copy, and the planes the call rewrites are copied back. All but the
    pointers follows from the shapes and strides, and is settled once per layout."""

    def __init__(self, arrays: Sequence[Plane], plane: _core.PlaneGeometry, host_plane: Any,
                 padded_stride: int, extent: int) -> None:
        self.plane, self.host_plane = plane, host_plane
        self.padded_stride = padded_stride
        self.in_place_stride = arrays[0].strides[0] if arrays else 0
        pw, ph, ww, wh = plane
        stride = self.in_place_stride
        self.fits = not arrays or ((pw, ph) == (ww, wh) and extent <= pw and all(
            a.strides == (stride, 1) and pw <= stride < 2**31 and stride % 4 == 0
            for a in arrays))


# Each thread's padded copies, by job slot and size: reused from call to call, so that a call
# through copies allocates nothing once its kind of call has been seen.
_COPIES = threading.local()
_MAX_COPIES = 1024


def _padded_copy(slot: int, source: Plane, group: _Group) -> Plane:
    """`source` in this thread's buffer for `slot` of the group's size, padded as the tool pads."""
    buffers: Optional[Dict[Hashable, Plane]] = getattr(_COPIES, "buffers", None)
    if buffers is None:
        buffers = _COPIES.buffers = {}
    key = (slot, group.plane, group.padded_stride)
    out = buffers.get(key)
    if out is None:
        if len(buffers) >= _MAX_COPIES:
            buffers.clear()
        out = buffers[key] = _core.aligned_plane(group.plane, group.padded_stride)
    _core.pad_into(out, source, group.plane, group.host_plane)
    return out


# The plans of the layouts seen last: a plan is settled once per kind of call.
_PLANS: Dict[Hashable, "_Plan"] = {}
_MAX_PLANS = 64


class _NoKey(Exception):
    """An argument whose checks depend on more than its shape, strides and type."""


def _layout(value: object) -> Hashable:
    """What the checks of one argument depend on: an array's shape, strides and dtype."""
    if type(value) is np.ndarray:
        return value.shape, value.strides, value.dtype
    if value is None:
        return None
    if type(value) is tuple or type(value) is list:
        return tuple(_layout(v) for v in value)
    raise _NoKey


def _extent(array: Plane) -> Tuple[int, int]:
    """The first and one past the last byte offset of an array's samples, from its start."""
    low = high = 0
    for n, stride in zip(array.shape, array.strides):
        step = (n - 1) * stride
        if step < 0:
            low += step
        else:
            high += step
    return low, high + 1


class _Plan:
    """What frame() settles from the kind of its arguments alone (methods, shapes, strides):
    every check but writability and overlap, the job record's fixed fields, and where each
    plane lies. Job slots: the luma planes (the frame's, then the reference's or the
    partner's), then the chroma planes (the frame's, then the partner's)."""

    def __init__(self, y: Plane, u: Optional[Plane], v: Optional[Plane], method: object,
                 keep: object, reference: Optional[FrameArg],
                 partner: Optional[FrameArg]) -> None:
        self.method = method_ = _core.method_id(method)
        self.field = _core.field_code(keep)
        self.geometry = geometry = _core.geometry_of(y, u, v, writable=False)
        role = _core.role(method_)
        # How the second frame is given: 0 not at all, 1 as a bare array, 3 as a sequence.
        self.reference_form = self.partner_form = 0
        self.partner_chroma = self.reference_chroma = False
        luma: List[Plane] = [y]
        chroma: List[Plane] = [] if u is None or v is None else [u, v]
        self.names = ["frame's y"] + (["frame's u", "frame's v"] if chroma else [])
        luma_rewritten = [_core.luma_extent(method_, geometry.work_width) > 0]
        if role == ROLE_REFERENCE:
            if reference is None:
                default = " (the default)" if method is DEFAULT_METHOD else ""
                raise ValueError(
                    f"method {_core.method_name(method_)}{default} compares the frame with "
                    "another one: pass reference= (the previous frame; the frame itself for a "
                    "single frame, as the tool does), or a method that needs none, such as "
                    "method='bob'")
            ry, ru, rv = _as_planes(reference, "reference")
            ref_y = _core.check_plane(ry, "reference's y", writable=False)
            if ref_y.shape != y.shape:
                raise ValueError(f"reference's y of shape {ref_y.shape} differs from y's {y.shape}")
            self.reference_form = 1 if isinstance(reference, np.ndarray) else 3
            luma.append(ref_y)
            luma_rewritten.append(False)
            self.names.insert(1, "reference's y")
            if ru is not None or rv is not None:
                # Chroma given with the reference is the frame's kind of chroma, read or not.
                if _core.geometry_of(ry, ru, rv, "reference", writable=False) != geometry:
                    raise ValueError("reference's planes differ in shape from the frame's")
            if _core.reads_reference_chroma(method_) and chroma:
                if ru is None or rv is None:
                    raise ValueError(
                        f"method {_core.method_name(method_)} reads the reference's chroma too: "
                        "pass reference=(y, u, v), the previous frame's planes as delivered")
                self.reference_chroma = True
                chroma += [ru, rv]
                self.names += ["reference's u", "reference's v"]
        elif reference is not None:
            raise ValueError(f"method {_core.method_name(method_)} reads no reference frame: "
                             "leave out reference= (the methods that read a reference are "
                             f"{_core.methods_with_role(ROLE_REFERENCE)})")
        if partner is not None and role != ROLE_PAIR:
            raise ValueError(f"method {_core.method_name(method_)} takes no partner; the pair "
                             f"methods are {_core.methods_with_role(ROLE_PAIR)}")
        if role == ROLE_PAIR:
            if partner is None:
                raise ValueError(f"method {_core.method_name(method_)} deinterlaces a pair of "
                                 "frames: pass partner= (the next frame), which is rewritten too")
            py, pu, pv = _as_planes(partner, "partner")
            if _core.geometry_of(py, pu, pv, "partner", writable=False) != geometry:
                raise ValueError("partner's planes differ in shape from the frame's")
            self.partner_form = 1 if isinstance(partner, np.ndarray) else 3
            luma.append(py)
            luma_rewritten.append(True)
            self.names.insert(1, "partner's y")
            if pu is not None and pv is not None:
                self.partner_chroma = True
                chroma += [pu, pv]
                self.names += ["partner's u", "partner's v"]
        self.luma_slots = len(luma)
        # The frame's chroma and a partner's are rewritten, a reference's only read.
        chroma_rewritten = [not (self.reference_chroma and k >= 2) for k in range(len(chroma))]
        self.rewritten = tuple(luma_rewritten + chroma_rewritten)
        self.extents = [_extent(a) for a in luma + chroma]

        extent = _core.luma_extent(method_, geometry.work_width)
        self.luma = _Group(luma, geometry.planes[0], geometry.host_planes[0],
                           geometry.strides[0], extent)
        self.chroma = (_Group(chroma, geometry.planes[1], geometry.host_planes[1],
                              geometry.strides[1],
                              host.deint_host_line_average_extent(geometry.planes[1][2]))
                       if chroma else _Group([], (0, 0, 0, 0), None, 0, 0))

    def arrays(self, y: Plane, u: Optional[Plane], v: Optional[Plane], reference: Any,
               partner: Any) -> List[Plane]:
        """The planes of a call of this plan, in job slots (the arguments are of its kind)."""
        out = [y]
        if self.reference_form:
            out.append(reference if self.reference_form == 1 else reference[0])
        if self.partner_form:
            out.append(partner if self.partner_form == 1 else partner[0])
        if u is not None and v is not None:
            out += [u, v]
            if self.partner_chroma:
                out += [partner[1], partner[2]]
            if self.reference_chroma:
                out += [reference[1], reference[2]]
        return out

    def _check_no_overlap(self, arrays: Sequence[Plane], addresses: Sequence[int]) -> None:
        # Planes whose byte ranges are apart cannot overlap: the usual case, told in a sweep.
        spans = sorted((a + low, a + high) for a, (low, high) in zip(addresses, self.extents))
        end = spans[0][1]
        for start, stop in spans[1:]:
            if start < end:
                break
            end = stop
        else:
            return
        rewritten = self.rewritten
        for i, a in enumerate(arrays):
            for j in range(i):
                b = arrays[j]
                same = (addresses[i], a.strides, a.shape) == (addresses[j], b.strides, b.shape)
                # A reference may be the frame itself; anything else that shares memory with a
                # plane the call rewrites would be read half rewritten.
                if same and not (rewritten[i] and rewritten[j]):
                    continue
                if (rewritten[i] or rewritten[j]) and np.shares_memory(a, b):
                    raise ValueError("the planes of a job must not overlap one another "
                                     "(a plane that is rewritten shares memory with another)")

    def in_place(self, addresses: Sequence[int]) -> Tuple[bool, bool]:
        """Whether the luma and the chroma planes at these addresses are given as they are."""
        n, luma_bits, chroma_bits = self.luma_slots, 0, 0
        for a in addresses[:n]:
            luma_bits |= a
        for a in addresses[n:]:
            chroma_bits |= a
        return self.luma.fits and not luma_bits & 3, self.chroma.fits and not chroma_bits & 3

    def addresses(self, arrays: List[Plane]) -> List[int]:
        """Where the planes of a call lie; a plane the call rewrites must be writable."""
        addresses = []
        for array, rewritten, name in zip(arrays, self.rewritten, self.names):
            if rewritten:
                # A writable, contiguous array's address through its buffer costs a third of
                # the array interface's; the buffer is refused when it is read-only.
                try:
                    buffer = ctypes.c_char.from_buffer(array)  # type: ignore[arg-type]
                    addresses.append(ctypes.addressof(buffer))
                    continue
                except TypeError:
                    if not array.flags.writeable:
                        raise ValueError(f"{name} is read-only; it is rewritten in place") from None
            addresses.append(array.__array_interface__["data"][0])
        self._check_no_overlap(arrays, addresses)
        return addresses

    def prepare(self, arrays: List[Plane], addresses: List[int],
                slot: int = 0) -> Tuple[bytes, List[Tuple[int, Plane]]]:
        """The job record of a call, and the padded copies it goes through (from this thread's
        buffers from `slot` on), to be copied back by finish()."""
        luma_in_place, chroma_in_place = self.in_place(addresses)
        n = self.luma_slots
        copies = []
        if luma_in_place:
            luma_stride = self.luma.in_place_stride
        else:
            luma_stride = self.luma.padded_stride
            copies += [(i, _padded_copy(slot + i, arrays[i], self.luma)) for i in range(n)]
        if chroma_in_place:
            chroma_stride = self.chroma.in_place_stride
        else:
            chroma_stride = self.chroma.padded_stride
            copies += [(i, _padded_copy(slot + i, arrays[i], self.chroma))
                       for i in range(n, len(arrays))]
        addresses = list(addresses)
        for i, copy in copies:
            addresses[i] = copy.ctypes.data
        chroma = addresses[n:] + [0] * 4
        cur = (addresses[0], chroma[0], chroma[1])
        second = _core.second_addresses(self.method, (addresses[1] if n > 1 else 0, chroma[2],
                                                      chroma[3]))
        g = self.geometry
        return pack_job(cur, second, luma_stride, chroma_stride, g.chroma_format, g.work_width,
                        g.work_height, self.field, self.method), copies

    def finish(self, arrays: List[Plane], copies: List[Tuple[int, Plane]]) -> None:
        """Copies the rewritten planes of a call's padded copies back."""
        n = self.luma_slots
        for i, copy in copies:
            if self.rewritten[i]:
                plane = self.luma.plane if i < n else self.chroma.plane
                arrays[i][...] = copy[:plane[1], :plane[0]]

    def run(self, arrays: List[Plane]) -> None:
        record, copies = self.prepare(arrays, self.addresses(arrays))
        run_packed_job(record)
        self.finish(arrays, copies)


def _plan(y: Plane, u: Optional[Plane], v: Optional[Plane], method: object, keep: object,
          reference: Optional[FrameArg], partner: Optional[FrameArg]) -> _Plan:
    try:
        key: Optional[Hashable] = (method, type(method), keep, _layout(y), _layout(u),
                                   _layout(v), _layout(reference), _layout(partner))
        return _PLANS[key]
    except (_NoKey, TypeError):  # TypeError: a method that cannot be hashed
        key = None
    except KeyError:
        pass
    plan = _Plan(y, u, v, method, keep, reference, partner)
    if key is not None:
        if len(_PLANS) >= _MAX_PLANS:
            _PLANS.clear()
        _PLANS[key] = plan
    return plan


@overload
def frame(y: Plane, u: None = None, v: None = None, *, method: MethodArg = ...,
          keep: Keep = ..., reference: Optional[FrameArg] = ...,
          partner: Optional[FrameArg] = ...) -> Tuple[Plane, None, None]: ...


@overload
def frame(y: Plane, u: Plane, v: Plane, *, method: MethodArg = ..., keep: Keep = ...,
          reference: Optional[FrameArg] = ...,
          partner: Optional[FrameArg] = ...) -> Tuple[Plane, Plane, Plane]: ...


def frame(y: Plane, u: Optional[Plane] = None, v: Optional[Plane] = None, *,
          method: MethodArg = DEFAULT_METHOD, keep: Keep = "top",
          reference: Optional[FrameArg] = None,
          partner: Optional[FrameArg] = None) -> Tuple[Plane, Optional[Plane], Optional[Plane]]:
    """Deinterlaces one frame in place and returns (y, u, v), the same arrays.

    y, u, v: 2-D uint8 arrays; u and v are both None for a grey frame. The chroma sampling
    follows from their shapes: ((h+1)//2, (w+1)//2) is 4:2:0, (h, (w+1)//2) 4:2:2, (h, w) 4:4:4.
    method: an identifier (2004) or a short name ("field-sad-4tap"); see methods(). The
        default, the tool's, compares with a reference.
    keep: "top" keeps the even rows and rebuilds the odd ones, "bottom" the other way round.
    reference: for the methods that read a reference (and only those), the frame to compare
        with: its y, or a (y, u, v) tuple whose chroma is of the frame's shape; only read. The
        methods that read the reference's chroma too (3003) take the tuple for a frame with
        chroma. The previous frame; the frame itself for a lone frame, which is what the tool
        does with a stream of one frame.
    partner: for the pair methods (and only those), the other frame of the pair as (y, u, v)
        (or its y for grey); rewritten in place too.

    Planes whose rows are contiguous, with a stride and start address that are multiples of 4,
    are rewritten where they lie when the library touches none of their padding: luma widths a
    multiple of 16 (line averaging: of 8, at least 16), chroma widths a multiple of 8 (at least
    16), even heights (4:2:0: luma a multiple of 4). Other planes go through padded copies
    that are copied back. Either way the result is the same, and no byte outside the given
    arrays is written.

    The library runs without the interpreter lock: threads that deinterlace frames of their
    own run at once (frames() runs several in one call).
    Raises TypeError (FrameTypeError, a ValueError too) for arguments of the wrong type and
    ValueError for anything else the library cannot take. Returns the arrays given."""
    plan = _plan(y, u, v, method, keep, reference, partner)
    plan.run(plan.arrays(y, u, v, reference, partner))
    return y, u, v


def _in_place(y: Plane, u: Optional[Plane], v: Optional[Plane], method: object, keep: object,
              reference: Optional[FrameArg] = None,
              partner: Optional[FrameArg] = None) -> Tuple[bool, bool]:
    """Whether frame() would give the luma and the chroma planes to the library as they are."""
    plan = _plan(y, u, v, method, keep, reference, partner)
    return plan.in_place([a.ctypes.data for a in plan.arrays(y, u, v, reference, partner)])


# Job slots one call of a batch may take in a thread's buffers of copies (its planes).
_SLOTS_PER_JOB = 8


def _check_apart(spans: List[Tuple[int, int, int, bool, Plane]]) -> None:
    """Jobs of one batch must not share a plane that one of them rewrites: (start, stop, job,
    rewritten, array) of every plane of the batch. Planes whose byte ranges are apart cannot
    share memory: a sweep keeps the ranges still open, usually none."""
    spans.sort(key=lambda span: span[0])
    open_spans: List[Tuple[int, int, int, bool, Plane]] = []
    for span in spans:
        start, _, job, rewritten, array = span
        open_spans = [o for o in open_spans if o[1] > start]
        for other in open_spans:
            if other[2] != job and (rewritten or other[3]) and np.shares_memory(array, other[4]):
                raise ValueError(f"frames {min(job, other[2])} and {max(job, other[2])} of the "
                                 "batch share memory that one of them rewrites")
        open_spans.append(span)


def frames(batch: Sequence[FrameArg], *, method: MethodArg = DEFAULT_METHOD, keep: Keep = "top",
           references: Optional[Sequence[Optional[FrameArg]]] = None,
           partners: Optional[Sequence[Optional[FrameArg]]] = None,
           threads: Optional[int] = None) -> None:
    """Deinterlaces several frames in place in one call of the host layer, on up to `threads`
    threads (default: the processors this process may use), without the interpreter lock for
    the whole batch. Each item of `batch` is a frame as frame() takes it, (y, u, v) or a bare y
    for grey; `references` and `partners`, when given, hold each frame's reference= or
    partner=, in order. The result is what frame() on each would give. The frames must not
    share a plane that one of them rewrites (a reference may be shared: it is only read)."""
    if threads is None:
        threads = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else (
            os.cpu_count() or 1)
    if isinstance(threads, bool) or not isinstance(threads, int):
        raise FrameTypeError(f"threads must be an int, not {type(threads).__name__}")
    if threads < 1:
        raise ValueError(f"threads must be at least 1, not {threads}")
    for name, given in (("references", references), ("partners", partners)):
        if given is not None and len(given) != len(batch):
            raise ValueError(f"{name} holds {len(given)} frames, the batch {len(batch)}")
    calls = []
    spans: List[Tuple[int, int, int, bool, Plane]] = []
    for index, item in enumerate(batch):
        y, u, v = _as_planes(item, f"frame {index} of the batch")
        reference = references[index] if references is not None else None
        partner = partners[index] if partners is not None else None
        plan = _plan(y, u, v, method, keep, reference, partner)
        arrays = plan.arrays(y, u, v, reference, partner)
        addresses = plan.addresses(arrays)
        for a, (low, high), rewritten, array in zip(addresses, plan.extents, plan.rewritten,
                                                    arrays):
            spans.append((a + low, a + high, index, rewritten, array))
        calls.append((plan, arrays, addresses))
    _check_apart(spans)
    prepared = [plan.prepare(arrays, addresses, index * _SLOTS_PER_JOB)
                for index, (plan, arrays, addresses) in enumerate(calls)]
    _core.run_jobs([record for record, _ in prepared], threads)
    for (plan, arrays, _), (_, copies) in zip(calls, prepared):
        plan.finish(arrays, copies)
