# SPDX-License-Identifier: BSD-2-Clause
"""_core.py: methods, geometry, padded planes and the job record, for frame() and Stream."""

import collections
import ctypes
import numbers

import numpy as np

from ._library import CATALOGUE_SIZE, DeinterlaceMethodInfo, DeinterlaceParams, lib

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
}
REFERENCE_METHODS = frozenset((2002, 2003, 2004, 2005))  # compared with a reference frame
PAIR_METHODS = frozenset((2006, 2007))  # rebuild two frames together

Method = collections.namedtuple("Method", "id name display_name")
Method.__doc__ = "A method: identifier, short name (the tool's --method), catalogue name."

TOP, BOTTOM = "top", "bottom"

# Largest width or height taken: the job record's fields and strides stay far inside 32 bits.
MAX_DIMENSION = 1 << 16

# Rows of padded copies start on this boundary, as the tool's do (the library needs 4).
_ALIGNMENT = 64


def version():
    """The library's version string, e.g. 'DEINTERLACE_01.02.00  build on Nov 12 2008 11:22:30'."""
    return lib.GetDeinterlaceVersionInfo().decode("ascii")


def _catalogue():
    table = (DeinterlaceMethodInfo * CATALOGUE_SIZE)()
    count = ctypes.c_int32(0)
    lib.InitDeinterlaceSafe(table, ctypes.byref(count))
    found = [Method(0, _SHORT_NAMES[0], "Line averaging")]
    for info in table[:min(count.value, CATALOGUE_SIZE)]:
        found.append(Method(info.id, _SHORT_NAMES.get(info.id, f"method-{info.id}"),
                            info.name.decode("ascii")))
    return tuple(found)


# The catalogue is constant: read once, when the package is imported.
_METHODS = _catalogue()


def methods():
    """Line averaging (0), then the library's catalogue in its order, as Method tuples."""
    return list(_METHODS)


def method_id(method):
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


def field_code(keep):
    """The job record's field word: 0 keeps the top field, 1 the bottom one."""
    if keep == TOP:
        return 0
    if keep == BOTTOM:
        return 1
    raise ValueError(f"keep must be 'top' or 'bottom', not {keep!r}")


def _round_up(value, multiple):
    return (value + multiple - 1) // multiple * multiple


def line_average_extent(width):
    """Columns a line-averaged row writes: max(16, width rounded up to 8)."""
    return max(16, _round_up(width, 8))


def block_extent(width):
    """Columns the block methods write in a luma row: the width rounded up to 16."""
    return _round_up(width, 16)


class Geometry:
    """A frame's planes as the stream holds them and as the library is given them.

    As in the command-line tool, the library gets an even width (an odd width's last column is
    repeated) and a height rounded up to 2, or to 4 for 4:2:0 (rows below the picture repeat the
    row two above, so each field goes on), so that every sample is deinterlaced."""

    CHROMA_FORMATS = {"420": 0, "422": 1, "444": 2, None: 2}

    def __init__(self, width, height, chroma):
        self.width, self.height, self.chroma = width, height, chroma
        self.work_width = width + (width & 1)
        self.work_height = _round_up(height, 4 if chroma == "420" else 2)
        self.chroma_format = self.CHROMA_FORMATS[chroma]
        # (visible width, visible height, work width, work height) of each plane.
        self.planes = [(width, height, self.work_width, self.work_height)]
        if chroma is not None:
            half_w = chroma != "444"
            half_h = chroma == "420"
            pw = (width + 1) // 2 if half_w else width
            ph = (height + 1) // 2 if half_h else height
            ww = self.work_width // 2 if half_w else self.work_width
            wh = self.work_height // 2 if half_h else self.work_height
            self.planes += [(pw, ph, ww, wh)] * 2

    def __eq__(self, other):
        return (self.width, self.height, self.chroma) == (other.width, other.height, other.chroma)

    def describe(self):
        return f"{self.width}x{self.height} " + (f"4:{self.chroma[1]}:{self.chroma[2]}"
                                                 if self.chroma else "grey")

    @staticmethod
    def padded_stride(work_width):
        # The widest row any method writes, one group of slack, whole cache lines (as the tool).
        return _round_up(_round_up(max(work_width, 16), 16) + 16, _ALIGNMENT)


def check_plane(array, name, writable):
    if not isinstance(array, np.ndarray):
        raise ValueError(f"{name} must be a numpy array, not {type(array).__name__}")
    if array.dtype != np.uint8:
        raise ValueError(f"{name} must have dtype uint8, not {array.dtype}")
    if array.ndim != 2:
        raise ValueError(f"{name} must be 2-D (rows, columns), not of shape {array.shape}")
    if writable and not array.flags.writeable:
        raise ValueError(f"{name} is read-only; it is rewritten in place")


def geometry_of(y, u, v, what="frame", writable=True):
    """Checks a frame's planes and finds its chroma sampling from their shapes."""
    check_plane(y, f"{what}'s y", writable)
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
    check_plane(u, f"{what}'s u", writable)
    check_plane(v, f"{what}'s v", writable)
    if u.shape != v.shape:
        raise ValueError(f"{what}: u and v differ in shape: {u.shape} and {v.shape}")
    half_w, half_h = (width + 1) // 2, (height + 1) // 2
    shapes = {(height, width): "444", (height, half_w): "422", (half_h, half_w): "420"}
    if u.shape not in shapes:
        raise ValueError(
            f"{what}: chroma of shape {u.shape} does not fit y of shape {y.shape}: expected "
            f"{(half_h, half_w)} (4:2:0), {(height, half_w)} (4:2:2) or {(height, width)} (4:4:4)")
    return Geometry(width, height, shapes[u.shape])


def padded_plane(source, plane, stride):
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


def fill_padding(out, plane):
    pw, ph, ww, wh = plane
    out[:ph, pw:ww] = out[:ph, pw - 1:pw]
    out[:ph, ww:] = 0
    for r in range(ph, wh):
        out[r] = out[r - 2 if r >= 2 else r - 1]


def address(array):
    return array.ctypes.data if array is not None else None


def run_job(geometry, cur, second, luma_stride, chroma_stride, field, method):
    """One DeinterlaceSafe call. `cur` and `second` are (y, u, v) arrays (u, v None for grey;
    `second` None, a reference, or a partner) whose rows are `luma_stride` and `chroma_stride`
    bytes apart."""
    job = DeinterlaceParams()
    job.curY, job.curU, job.curV = (address(p) for p in cur)
    if second is not None:
        job.refY = address(second[0])
        # Only the pair methods touch the second frame's chroma.
        if method in PAIR_METHODS:
            job.refU, job.refV = address(second[1]), address(second[2])
    job.lumaStride = luma_stride
    job.chromaStride = chroma_stride
    job.chromaFormat = geometry.chroma_format
    job.width = geometry.work_width
    job.height = geometry.work_height
    job.field = field
    job.method = method
    lib.DeinterlaceSafe(ctypes.byref(job))
