# SPDX-License-Identifier: BSD-2-Clause
"""_core.py: what frame() and Stream share: the methods and their needs, the geometry the library
is given and the padding of copies, all asked of the host layer that the command-line tool
links; the plane checks; and the job record."""

from __future__ import annotations

import atexit
import ctypes
import numbers
import os
import threading
from typing import Dict, List, NamedTuple, Optional, Sequence, Tuple

import numpy as np
import numpy.typing as npt

from ._library import (CATALOGUE_SIZE, DeinterlaceMethodInfo, DeinterlaceParams, HostFrame,
                       HostGeometry, HostPlane, LibraryNotFoundError, host, lib, pack_job,
                       run_packed_job)

Plane = npt.NDArray[np.uint8]
# (visible width, visible height, work width, work height) of a plane.
PlaneGeometry = Tuple[int, int, int, int]


class FrameTypeError(TypeError, ValueError):
    """An argument of the wrong type: a TypeError, as numpy raises; a ValueError too, as this
    package raised before it followed numpy."""


FrameTypeError.__module__ = "deinterlace"


class Method(NamedTuple):
    """A method: identifier, short name (the tool's --method), catalogue name."""

    id: int
    name: str
    display_name: str


Method.__module__ = "deinterlace"

TOP, BOTTOM = "top", "bottom"

# The host layer's roles: what a method needs beside the frame it rebuilds.
ROLE_ALONE, ROLE_REFERENCE, ROLE_PAIR = 0, 1, 2
# The planes of the second frame a job takes: none, its luma, or all.
SECOND_NONE, SECOND_LUMA, SECOND_ALL = 0, 1, 2
# What a method writes in luma (DeintHostLumaWork).
LUMA_NONE, LUMA_LINE_AVERAGED, LUMA_BLOCKS = 0, 1, 2

# Rows of padded copies start on this boundary, as the host layer's strides are whole lines.
_ALIGNMENT = 64


def version() -> str:
    """The library's version string, e.g. 'DEINTERLACE_01.02.00  build on Nov 12 2008 11:22:30'."""
    version: bytes = lib.GetDeinterlaceVersionInfo()
    return version.decode("ascii")


def _catalogue() -> Dict[int, str]:
    table = (DeinterlaceMethodInfo * CATALOGUE_SIZE)()
    count = ctypes.c_int32(0)
    lib.InitDeinterlaceSafe(table, ctypes.byref(count))
    return {info.id: info.name.decode("ascii") for info in table[:min(count.value,
                                                                      CATALOGUE_SIZE)]}


def _probe_changes_luma(method: int, role: int) -> bool:
    """Whether the library rebuilds the missing rows of a small frame with `method`: a frame of
    stripes, its missing rows far from its kept ones, and a second frame unlike it."""
    height, width = 16, 32
    stride = int(host.deint_host_padded_stride(ctypes.byref(HostPlane(width, height, width,
                                                                      height, width))))
    y = np.zeros((height, stride), np.uint8)
    y[0::2, :width], y[1::2, :width] = 200, 20
    second = np.full((height, stride), 110, np.uint8)
    if role == ROLE_PAIR:
        second[...] = y
    before = y.copy()
    run_packed_job(pack_job((y.ctypes.data, 0, 0), (second.ctypes.data if role else 0, 0, 0),
                            stride, 0, 2, width, height, 0, method))
    return not np.array_equal(y, before)


def _methods() -> Tuple[Method, ...]:
    """The host layer's methods, named by the library's catalogue (or the host layer, for those
    it leaves out), once the library is found to have every one of them."""
    catalogue = _catalogue()
    found = []
    for index in range(host.deint_host_method_count()):
        entry = host.deint_host_method_at(index).contents
        method_id, name = int(entry.id), entry.name.decode("ascii")
        display: Optional[bytes] = host.deint_host_display_name(method_id)
        if display is None and method_id not in catalogue:
            raise LibraryNotFoundError(
                f"{lib._name} lists no method {method_id} ({name}) in its catalogue: it is older "
                "than this package; install the library this package came with")
        # Outside the catalogue, a method the library has rebuilds a striped frame's missing
        # rows; an older library leaves an identifier it does not know alone.
        if display is not None and method_id != 0 and not _probe_changes_luma(
                method_id, int(entry.role)):
            raise LibraryNotFoundError(
                f"{lib._name} does not carry out method {method_id} ({name}): it is older than "
                "this package; install the library this package came with")
        found.append(Method(method_id, name, display.decode("ascii") if display is not None
                            else catalogue[method_id]))
    return tuple(found)


# The catalogue and the host layer's table are constant: read once, when the package is
# imported.
_METHODS = _methods()
_ROLES = {m.id: int(host.deint_host_role(m.id)) for m in _METHODS}
_REFERENCE_CHROMA = {m.id: bool(host.deint_host_reads_reference_chroma(m.id)) for m in _METHODS}
_LUMA_WORK = {m.id: int(host.deint_host_luma_work(m.id)) for m in _METHODS}
_SECONDS = {int(host.deint_host_method_at(i).contents.id):
            int(host.deint_host_method_at(i).contents.second)
            for i in range(host.deint_host_method_count())}
_NAMES = {m.id: m.name for m in _METHODS}

# The method used when none is named: the command-line tool's default.
DEFAULT_METHOD = _NAMES[int(host.deint_host_default_method())]


def methods() -> List[Method]:
    """Line averaging (0), the library's catalogue in its order, then 3003, as Method tuples."""
    return list(_METHODS)


def role(method: int) -> int:
    """What a method needs: ROLE_ALONE, ROLE_REFERENCE (a reference, only read) or ROLE_PAIR."""
    return _ROLES[method]


def reads_reference_chroma(method: int) -> bool:
    """Whether a reference method reads the reference's chroma planes too."""
    return _REFERENCE_CHROMA[method]


def luma_extent(method: int, width: int) -> int:
    """The columns of each missing luma row that a method writes at luma width `width`:
    0 for a method that leaves luma alone."""
    work = _LUMA_WORK[method]
    if work == LUMA_LINE_AVERAGED:
        return int(host.deint_host_line_average_extent(width))
    if work == LUMA_BLOCKS:
        return int(host.deint_host_block_extent(width))
    return 0


def _unknown(method: object) -> str:
    names = ", ".join(f"{m.id} ({m.name})" for m in _METHODS)
    return f"unknown method {method!r}; the methods are {names}"


def method_id(method: object) -> int:
    """The identifier of a method given by identifier (2004, "2004") or short name."""
    if isinstance(method, bool) or not isinstance(method, (numbers.Integral, str)):
        raise FrameTypeError(_unknown(method) + " (an identifier or a short name)")
    if isinstance(method, numbers.Integral):
        if int(method) in _NAMES:
            return int(method)
    else:
        for m in _METHODS:
            if method in (m.name, str(m.id)):
                return m.id
    raise ValueError(_unknown(method))


def short_name(method: int) -> str:
    """A method's short name, as the tool's --method takes it."""
    return _NAMES[method]


def method_name(method: int) -> str:
    """A method as messages name it: "2004 (field-sad-4tap)"."""
    return f"{method} ({_NAMES.get(method, f'method-{method}')})"


def methods_with_role(wanted: int) -> str:
    """The methods of one role, as messages list them: "2002 (field-sad-bob), ..."."""
    return ", ".join(method_name(m.id) for m in _METHODS if _ROLES[m.id] == wanted)


def check_option(value: object, name: str, choices: Sequence[str]) -> None:
    """A string option: a str (else FrameTypeError) among `choices` (else ValueError)."""
    spelled = " or ".join(", ".join(repr(c) for c in choices).rsplit(", ", 1))
    if not isinstance(value, str):
        raise FrameTypeError(f"{name} must be a str, {spelled}, not {type(value).__name__}")
    if value not in choices:
        raise ValueError(f"{name} must be {spelled}, not {value!r}")


def field_code(keep: object) -> int:
    """The job record's field word: 0 keeps the top field, 1 the bottom one."""
    check_option(keep, "keep", (TOP, BOTTOM))
    return 0 if keep == TOP else 1


# The host layer's samplings.
_SAMPLINGS: Dict[Optional[str], int] = {"420": 0, "422": 1, "444": 2, None: 3}


class Geometry:
    """A frame's planes as the stream holds them and as the library is given them: the host
    layer's geometry, as the command-line tool gives it to the library (an even width, an odd
    width's last column repeated; a height rounded up to 2, or to 4 for 4:2:0, rows below the
    picture continuing each field), so that every sample is deinterlaced."""

    def __init__(self, width: int, height: int, chroma: Optional[str]) -> None:
        self.width, self.height, self.chroma = width, height, chroma
        g = HostGeometry()
        if host.deint_host_geometry(_SAMPLINGS[chroma], width, height, ctypes.byref(g)) != 0:
            raise ValueError(f"a frame of {width}x{height} is not taken")
        self.host = g
        self.chroma_format = int(g.chroma_format)
        self.work_width, self.work_height = int(g.planes[0].work_width), int(g.planes[0].work_height)
        self.host_planes = [g.planes[i] for i in range(g.plane_count)]
        self.planes: List[PlaneGeometry] = [(p.width, p.height, p.work_width, p.work_height)
                                            for p in self.host_planes]
        self.strides = [int(host.deint_host_padded_stride(ctypes.byref(p)))
                        for p in self.host_planes]

    def __eq__(self, other: object) -> bool:
        if not isinstance(other, Geometry):
            return NotImplemented
        return (self.width, self.height, self.chroma) == (other.width, other.height, other.chroma)

    def describe(self) -> str:
        return f"{self.width}x{self.height} " + (f"4:{self.chroma[1]}:{self.chroma[2]}"
                                                 if self.chroma else "grey")


def check_plane(array: object, name: str, writable: bool) -> Plane:
    """The array, once it is a 2-D uint8 array (writable, if asked)."""
    if not isinstance(array, np.ndarray):
        raise FrameTypeError(f"{name} must be a numpy array, not {type(array).__name__}")
    if array.dtype != np.uint8:
        raise FrameTypeError(f"{name} must have dtype uint8, not {array.dtype}")
    if array.ndim != 2:
        raise ValueError(f"{name} must be 2-D (rows, columns), not of shape {array.shape}")
    if writable and not array.flags.writeable:
        raise ValueError(f"{name} is read-only; it is rewritten in place")
    return array


def geometry_of(y: object, u: object, v: object, what: str = "frame",
                writable: bool = True) -> Geometry:
    """Checks a frame's planes and finds its chroma sampling from their shapes."""
    y = check_plane(y, f"{what}'s y", writable)
    if (u is None) != (v is None):
        raise ValueError(f"{what}: give both chroma planes u and v, or neither (grey)")
    height, width = y.shape
    if width < 1 or height < 2:
        raise ValueError(f"{what}: y of shape {y.shape} is too small: a frame needs at least one "
                         "column and two rows (one of each field)")
    try:
        grey = Geometry(width, height, None)
    except ValueError:
        raise ValueError(f"{what}: y of shape {y.shape} is larger than the frames taken (the "
                         "job's sizes and strides stay far inside 32 bits)") from None
    if u is None:
        return grey
    u = check_plane(u, f"{what}'s u", writable)
    v = check_plane(v, f"{what}'s v", writable)
    if u.shape != v.shape:
        raise ValueError(f"{what}: u and v differ in shape: {u.shape} and {v.shape}")
    fits = {}
    for chroma in ("444", "422", "420"):
        g = Geometry(width, height, chroma)
        fits[chroma] = (g.planes[1][1], g.planes[1][0])
        if u.shape == fits[chroma]:
            return g
    raise ValueError(
        f"{what}: chroma of shape {u.shape} does not fit y of shape {y.shape}: expected "
        f"{fits['420']} (4:2:0), {fits['422']} (4:2:2) or {fits['444']} (4:4:4)")


def aligned_plane(plane: PlaneGeometry, stride: int) -> Plane:
    """A fresh buffer of `stride` bytes per row for one plane, its rows on 64-byte lines."""
    raw = np.empty(stride * plane[3] + _ALIGNMENT, np.uint8)
    offset = -raw.ctypes.data % _ALIGNMENT
    return raw[offset:offset + stride * plane[3]].reshape(plane[3], stride)


def pad_into(out: Plane, source: Plane, plane: PlaneGeometry, host_plane: HostPlane) -> None:
    """One plane's samples into a buffer of the host layer's stride, padded as the tool pads its
    frames: an odd width's extra column repeats the last sample, the rest of each row is zero,
    and rows below the picture repeat the row two above."""
    out[:plane[1], :plane[0]] = source[:plane[1], :plane[0]]
    host.deint_host_fill_padding(out.ctypes.data, out.strides[0], ctypes.byref(host_plane),
                                 out.shape[1])


def address(array: Optional[Plane]) -> int:
    return array.ctypes.data if array is not None else 0


def second_addresses(method: int, second: Sequence[int]) -> Tuple[int, int, int]:
    """The (y, u, v) addresses of a second frame as the job takes them: the planes the method's
    row of the host table names (none, the luma, or all)."""
    taken = _SECONDS[method]
    if taken == SECOND_ALL:
        return second[0], second[1], second[2]
    return (second[0], 0, 0) if taken == SECOND_LUMA else (0, 0, 0)


Planes = Tuple[Plane, Optional[Plane], Optional[Plane]]


def host_frame(planes: Sequence[Optional[Plane]]) -> HostFrame:
    """A frame's planes as the host layer's job builder takes them."""
    frame = HostFrame()
    for i, plane in enumerate(planes):
        if plane is not None:
            frame.data[i] = plane.ctypes.data
            frame.stride[i] = plane.strides[0]
    return frame


def build_job(geometry: Geometry, method: int, field: int, current: HostFrame,
              second: Optional[HostFrame]) -> DeinterlaceParams:
    """The host layer's job for rebuilding `field` of `current` (planar frames: no scratch)."""
    job = DeinterlaceParams()
    if host.deint_host_job(ctypes.byref(geometry.host), method, field, ctypes.byref(current),
                           ctypes.byref(second) if second is not None else None, None,
                           ctypes.byref(job)) != 0:
        raise ValueError(f"the host layer builds no job for method {method_name(method)} on "
                         f"{geometry.describe()}")
    return job


def run_job(job: DeinterlaceParams) -> None:
    lib.DeinterlaceSafe(ctypes.byref(job))


def job_bytes(job: DeinterlaceParams) -> bytes:
    """A job as the bytes of its record, for a batch."""
    return ctypes.string_at(ctypes.addressof(job), ctypes.sizeof(job))


class _Pool:
    """A host layer's pool of `threads` threads (the caller's among them), one batch at a time."""

    def __init__(self, threads: int) -> None:
        self.memory = ctypes.create_string_buffer(int(host.deint_host_pool_size()))
        if host.deint_host_pool_start(self.memory, threads) < 1:
            raise RuntimeError("cannot start the host layer's pool of threads")
        self.lock = threading.Lock()

    def run(self, records: bytes, count: int) -> None:
        with self.lock:
            host.deint_host_pool_run(self.memory, records, count)

    def stop(self) -> None:
        with self.lock:
            host.deint_host_pool_stop(self.memory)


# The pools started so far, by thread count; stopped when the interpreter exits.
_POOLS: Dict[int, _Pool] = {}
_POOLS_LOCK = threading.Lock()


def _stop_pools() -> None:
    with _POOLS_LOCK:
        for pool in _POOLS.values():
            pool.stop()
        _POOLS.clear()


atexit.register(_stop_pools)
# A forked child has none of the parent's workers (and maybe a pool's lock held by one): it
# starts pools of its own.
if hasattr(os, "register_at_fork"):
    os.register_at_fork(after_in_child=_POOLS.clear)


def run_jobs(records: Sequence[bytes], threads: int) -> None:
    """Several jobs in one call of the host layer, on `threads` threads (one: this one)."""
    if not records:
        return
    if threads <= 1 or len(records) == 1:
        for record in records:
            run_packed_job(record)
        return
    with _POOLS_LOCK:
        pool = _POOLS.get(threads)
        if pool is None:
            pool = _POOLS[threads] = _Pool(threads)
    pool.run(b"".join(records), len(records))
