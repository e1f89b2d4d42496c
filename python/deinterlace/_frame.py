# SPDX-License-Identifier: BSD-2-Clause
"""_frame.py: deinterlace.frame(), one library call on numpy planes, in place where they fit."""

import numpy as np

from . import _core
from ._core import DEFAULT_METHOD, PAIR_METHODS, REFERENCE_METHODS, Geometry


def _as_planes(value, what):
    """(y, u, v) from a tuple or list of planes, or from a single 2-D array (grey)."""
    if isinstance(value, np.ndarray):
        return value, None, None
    if isinstance(value, (tuple, list)) and len(value) in (1, 3):
        return tuple(value) + (None, None) if len(value) == 1 else tuple(value)
    raise ValueError(f"{what} must be a 2-D array or a (y, u, v) tuple")


class _Group:
    """Planes that share one stride in the job record: the luma planes, or the chroma planes.

    They are handed to the library as they are when every one has rows of contiguous bytes,
    the same positive stride, pointer and stride multiples of 4, and a geometry for which the
    library reads and writes only their own samples (no padding columns or rows). Otherwise each
    goes through a padded copy, and the planes the call rewrites are copied back."""

    def __init__(self, arrays, rewritten, plane, extent):
        self.arrays, self.rewritten, self.plane = arrays, rewritten, plane
        self.in_place = self._fits(extent)
        if self.in_place:
            self.planes = list(arrays)
            self.stride = arrays[0].strides[0] if arrays else 0
        else:
            self.stride = Geometry.padded_stride(plane[2])
            self.planes = [_core.padded_plane(a, plane, self.stride) for a in arrays]

    def _fits(self, extent):
        if not self.arrays:
            return True
        pw, ph, ww, wh = self.plane
        if (pw, ph) != (ww, wh) or extent > pw:
            return False
        stride = self.arrays[0].strides[0]
        return all(a.strides == (stride, 1) and pw <= stride < 2**31 and stride % 4 == 0 and
                   a.ctypes.data % 4 == 0 for a in self.arrays)

    def write_back(self):
        if self.in_place:
            return
        pw, ph = self.plane[0], self.plane[1]
        for array, padded, rewritten in zip(self.arrays, self.planes, self.rewritten):
            if rewritten:
                array[...] = padded[:ph, :pw]


class _Job:
    def __init__(self, y, u, v, method, keep, reference, partner):
        self.method = _core.method_id(method)
        self.field = _core.field_code(keep)
        self.geometry = geometry = _core.geometry_of(y, u, v)
        luma, luma_rewritten = [y], [self.method != 2008]
        chroma = [] if u is None else [u, v]
        if self.method in REFERENCE_METHODS:
            if reference is None:
                raise ValueError(f"method {self.method} compares the frame with a reference frame: "
                                 "pass reference= (the previous frame, for example)")
            ref_y = _as_planes(reference, "reference")[0]
            _core.check_plane(ref_y, "reference's y", writable=False)
            if ref_y.shape != y.shape:
                raise ValueError(f"reference's y of shape {ref_y.shape} differs from y's {y.shape}")
            luma.append(ref_y)
            luma_rewritten.append(False)
        if partner is not None and self.method not in PAIR_METHODS:
            raise ValueError(f"method {self.method} takes no partner; the pair methods are "
                             "2006 and 2007")
        if self.method in PAIR_METHODS:
            if partner is None:
                raise ValueError(f"method {self.method} deinterlaces a pair of frames: pass "
                                 "partner= (the next frame), which is rewritten too")
            py, pu, pv = _as_planes(partner, "partner")
            if _core.geometry_of(py, pu, pv, "partner") != geometry:
                raise ValueError("partner's planes differ in shape from the frame's")
            luma.append(py)
            luma_rewritten.append(True)
            chroma += [] if pu is None else [pu, pv]
        self._check_no_overlap(luma + chroma, luma_rewritten + [True] * len(chroma))

        extent = {0: _core.line_average_extent(geometry.work_width), 2008: 0}.get(
            self.method, _core.block_extent(geometry.work_width))
        self.luma = _Group(luma, luma_rewritten, geometry.planes[0], extent)
        self.chroma = None
        if chroma:
            self.chroma = _Group(chroma, [True] * len(chroma), geometry.planes[1],
                                 _core.line_average_extent(geometry.planes[1][2]))

    @staticmethod
    def _check_no_overlap(arrays, rewritten):
        for i, a in enumerate(arrays):
            for j in range(i):
                b = arrays[j]
                same = (a.ctypes.data, a.strides, a.shape) == (b.ctypes.data, b.strides, b.shape)
                # A reference may be the frame itself; anything else that shares memory with a
                # plane the call rewrites would be read half rewritten.
                if same and not (rewritten[i] and rewritten[j]):
                    continue
                if (rewritten[i] or rewritten[j]) and np.shares_memory(a, b):
                    raise ValueError("the planes of a job must not overlap one another "
                                     "(a plane that is rewritten shares memory with another)")

    def run(self):
        luma = self.luma.planes
        chroma = self.chroma.planes if self.chroma else [None] * 4
        cur = (luma[0], chroma[0], chroma[1])
        second = None
        if self.method in REFERENCE_METHODS:
            second = (luma[1], None, None)
        elif self.method in PAIR_METHODS:
            second = (luma[1], chroma[2] if self.chroma else None,
                      chroma[3] if self.chroma else None)
        _core.run_job(self.geometry, cur, second, self.luma.stride,
                      self.chroma.stride if self.chroma else 0, self.field, self.method)
        self.luma.write_back()
        if self.chroma:
            self.chroma.write_back()


def frame(y, u=None, v=None, *, method=DEFAULT_METHOD, keep="top", reference=None, partner=None):
    """Deinterlaces one frame in place and returns (y, u, v), the same arrays.

    y, u, v: 2-D uint8 arrays; u and v are both None for a grey frame. The chroma sampling
    follows from their shapes: ((h+1)//2, (w+1)//2) is 4:2:0, (h, (w+1)//2) 4:2:2, (h, w) 4:4:4.
    method: an identifier (2004) or a short name ("field-sad-4tap"); see methods().
    keep: "top" keeps the even rows and rebuilds the odd ones, "bottom" the other way round.
    reference: for methods 2002 to 2005, the frame to compare with (its y, or a (y, u, v)
        tuple); only read.
    partner: for methods 2006 and 2007, the other frame of the pair as (y, u, v) (or its y
        for grey); rewritten in place too.

    Planes whose rows are contiguous, with a stride and start address that are multiples of 4,
    are rewritten where they lie when the library touches none of their padding: luma widths a
    multiple of 16 (line averaging: of 8, at least 16), chroma widths a multiple of 8 (at least
    16), even heights (4:2:0: luma a multiple of 4). Other planes go through padded copies
    that are copied back. Either way the result is the same, and no byte outside the given
    arrays is written.
    Raises ValueError for anything the library cannot take."""
    job = _Job(y, u, v, method, keep, reference, partner)
    job.run()
    return y, u, v
