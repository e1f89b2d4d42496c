# SPDX-License-Identifier: BSD-2-Clause
"""_core.py: the host rules that frame() and Stream share with the command-line tool: the
methods, their short names and roles, the default method, the geometry the library is given,
the padding of copies; and the job record."""

from __future__ import annotations

import ctypes
import numbers
from typing import Dict, List, NamedTuple, Optional, Tuple

import numpy as np
import numpy.typing as npt

from ._library import CATALOGUE_SIZE, DeinterlaceMethodInfo, lib, pack_job, run_packed_job

Plane = npt.NDArray[np.uint8]
# (visible width, visible height, work width, work height) of a plane.
PlaneGeometry = Tuple[int, int, int, int]

# The method used when none is named: the command-line tool's default. frame() and Stream
# both read it from here.
DEFAULT_METHOD = "frame-sad-bob"

# The command-line spelling of each method, as the tool's --method takes it.
_SHORT_NAMES = {
    0: "bob",
    2002: "field-sad-bob",
    2003: "frame-sad-bob",
    2004: "field-sad-4tap",
    2005: "frame-sad-4tap",
    2006: "pair-4tap",
    2007: "pair-bob",
    2008: "try",
    3003: "frame-sad-clamp",
}
REFERENCE_METHODS = frozenset((2002, 2003, 2004, 2005, 3003))  # compared with a reference frame
# Reference methods that read the reference's chroma too (refU, refV).
REFERENCE_CHROMA_METHODS = frozenset((3003,))
PAIR_METHODS = frozenset((2006, 2007))  # rebuild two frames together


class Method(NamedTuple):
    """A method: identifier, short name (the tool's --method), catalogue name."""

    id: int
    name: str
    display_name: str


TOP, BOTTOM = "top", "bottom"

# Largest width or height taken: the job record's fields and strides stay far inside 32 bits.
MAX_DIMENSION = 1 << 16

# Rows of padded copies start on this boundary, as the tool's do (the library needs 4).
_ALIGNMENT = 64


def version() -> str:
    """The library's version string, e.g. 'DEINTERLACE_01.02.00  build on Nov 12 2008 11:22:30'."""
    version: bytes = lib.GetDeinterlaceVersionInfo()
    return version.decode("ascii")


def _catalogue() -> Tuple[Method, ...]:
    table = (DeinterlaceMethodInfo * CATALOGUE_SIZE)()
    count = ctypes.c_int32(0)
    lib.InitDeinterlaceSafe(table, ctypes.byref(count))
    found = [Method(0, _SHORT_NAMES[0], "Line averaging")]
    for info in table[:min(count.value, CATALOGUE_SIZE)]:
        found.append(Method(info.id, _SHORT_NAMES.get(info.id, f"method-{info.id}"),
                            info.name.decode("ascii")))
    # 3003, outside the catalogue like line averaging.
    found.append(Method(3003, _SHORT_NAMES[3003], "Frame SAD, clamped around the previous frame"))
    return tuple(found)


# The catalogue is constant: read once, when the package is imported.
_METHODS = _catalogue()


def methods() -> List[Method]:
    """Line averaging (0), the library's catalogue in its order, then 3003, as Method tuples."""
    return list(_METHODS)


def method_id(method: object) -> int:
    """The identifier of a method given by identifier (2004, "2004") or short name."""
    if isinstance(method, numbers.Integral) and not isinstance(method, bool):
        wanted = int(method)
        for m in _METHODS:
            if m.id == wanted:
                return wanted
    elif isinstance(method, str):
        for m in _METHODS:
            if method in (m.name, str(m.id)):
                return m.id
    names = ", ".join(f"{m.id} ({m.name})" for m in methods())
    raise ValueError(f"unknown method {method!r}; the methods are {names}")


def method_name(method: int) -> str:
    """A method as messages name it: "2004 (field-sad-4tap)"."""
    return f"{method} ({_SHORT_NAMES.get(method, f'method-{method}')})"


def field_code(keep: str) -> int:
    """The job record's field word: 0 keeps the top field, 1 the bottom one."""
    if keep == TOP:
        return 0
    if keep == BOTTOM:
        return 1
    raise ValueError(f"keep must be 'top' or 'bottom', not {keep!r}")


def _round_up(value: int, multiple: int) -> int:
    return (value + multiple - 1) // multiple * multiple


def line_average_extent(width: int) -> int:
    """Columns a line-averaged row writes: max(16, width rounded up to 8)."""
    return max(16, _round_up(width, 8))


def block_extent(width: int) -> int:
    """Columns the block methods write in a luma row: the width rounded up to 16."""
    return _round_up(width, 16)


class Geometry:
    """A frame's planes as the stream holds them and as the library is given them.

    As in the command-line tool, the library gets an even width (an odd width's last column is
    repeated) and a height rounded up to 2, or to 4 for 4:2:0 (rows below the picture repeat the
    row two above, so each field goes on), so that every sample is deinterlaced."""

    CHROMA_FORMATS: Dict[Optional[str], int] = {"420": 0, "422": 1, "444": 2, None: 2}

    def __init__(self, width: int, height: int, chroma: Optional[str]) -> None:
        self.width, self.height, self.chroma = width, height, chroma
        self.work_width = width + (width & 1)
        self.work_height = _round_up(height, 4 if chroma == "420" else 2)
        self.chroma_format = self.CHROMA_FORMATS[chroma]
        # (visible width, visible height, work width, work height) of each plane.
        self.planes: List[PlaneGeometry] = [(width, height, self.work_width, self.work_height)]
        if chroma is not None:
            half_w = chroma != "444"
            half_h = chroma == "420"
            pw = (width + 1) // 2 if half_w else width
            ph = (height + 1) // 2 if half_h else height
            ww = self.work_width // 2 if half_w else self.work_width
            wh = self.work_height // 2 if half_h else self.work_height
            self.planes += [(pw, ph, ww, wh)] * 2

    def __eq__(self, other: object) -> bool:
        if not isinstance(other, Geometry):
            return NotImplemented
        return (self.width, self.height, self.chroma) == (other.width, other.height, other.chroma)

    def describe(self) -> str:
        return f"{self.width}x{self.height} " + (f"4:{self.chroma[1]}:{self.chroma[2]}"
                                                 if self.chroma else "grey")

    @staticmethod
    def padded_stride(work_width: int) -> int:
        # The widest row any method writes, one group of slack, whole cache lines (as the tool).
        return _round_up(_round_up(max(work_width, 16), 16) + 16, _ALIGNMENT)


def check_plane(array: object, name: str, writable: bool) -> Plane:
    """The array, once it is a 2-D uint8 array (writable, if asked)."""
    if not isinstance(array, np.ndarray):
        raise ValueError(f"{name} must be a numpy array, not {type(array).__name__}")
    if array.dtype != np.uint8:
        raise ValueError(f"{name} must have dtype uint8, not {array.dtype}")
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
    if width > MAX_DIMENSION or height > MAX_DIMENSION:
        raise ValueError(f"{what}: y of shape {y.shape} is larger than the {MAX_DIMENSION} "
                         "samples a side that are taken")
    if u is None:
        return Geometry(width, height, None)
    u = check_plane(u, f"{what}'s u", writable)
    v = check_plane(v, f"{what}'s v", writable)
    if u.shape != v.shape:
        raise ValueError(f"{what}: u and v differ in shape: {u.shape} and {v.shape}")
    half_w, half_h = (width + 1) // 2, (height + 1) // 2
    shapes: Dict[Tuple[int, ...], str] = {(height, width): "444", (height, half_w): "422",
                                          (half_h, half_w): "420"}
    if u.shape not in shapes:
        raise ValueError(
            f"{what}: chroma of shape {u.shape} does not fit y of shape {y.shape}: expected "
            f"{(half_h, half_w)} (4:2:0), {(height, half_w)} (4:2:2) or {(height, width)} (4:4:4)")
    return Geometry(width, height, shapes[u.shape])


def padded_plane(source: Plane, plane: PlaneGeometry, stride: int) -> Plane:
    """A copy of one plane in a fresh aligned buffer of `stride` bytes per row, padded as the
    tool pads its frames: an odd width's extra column repeats the last sample, the rest of each
    row is zero, and rows below the picture repeat the row two above."""
    pw, ph, ww, wh = plane
    raw = np.empty(stride * wh + _ALIGNMENT, np.uint8)
    offset = -raw.ctypes.data % _ALIGNMENT
    out = raw[offset:offset + stride * wh].reshape(wh, stride)
    out[:ph, :pw] = source[:ph, :pw]
    fill_padding(out, plane)
    return out


def fill_padding(out: Plane, plane: PlaneGeometry) -> None:
    pw, ph, ww, wh = plane
    out[:ph, pw:ww] = out[:ph, pw - 1:pw]
    out[:ph, ww:] = 0
    for r in range(ph, wh):
        out[r] = out[r - 2 if r >= 2 else r - 1]


def address(array: Optional[Plane]) -> int:
    return array.ctypes.data if array is not None else 0


Planes = Tuple[Plane, Optional[Plane], Optional[Plane]]


def run_job(geometry: Geometry, cur: Planes, second: Optional[Planes], luma_stride: int,
            chroma_stride: int, field: int, method: int) -> None:
    """One DeinterlaceSafe call. `cur` and `second` are (y, u, v) arrays (u, v None for grey;
    `second` None, a reference, or a partner) whose rows are `luma_stride` and `chroma_stride`
    bytes apart."""
    ref = (0, 0, 0)
    if second is not None:
        # Only the pair methods and 3003 touch the second frame's chroma.
        ref = ((address(second[0]), address(second[1]), address(second[2]))
               if method in PAIR_METHODS or method in REFERENCE_CHROMA_METHODS
               else (address(second[0]), 0, 0))
    run_packed_job(pack_job((address(cur[0]), address(cur[1]), address(cur[2])), ref,
                            luma_stride, chroma_stride, geometry.chroma_format,
                            geometry.work_width, geometry.work_height, field, method))
