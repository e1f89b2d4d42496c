# SPDX-License-Identifier: BSD-2-Clause
"""deinterlace: the libdeinterlace frame deinterlacer for numpy planes (PyAV, OpenCV, ...).

    frame(y, u, v, method=..., keep="top", reference=..., partner=...)   one frame, in place
    frames(batch, method=..., references=..., partners=..., threads=...)
                                        several frames in place, in one call, on threads
    Stream(frames, method=..., keep="auto", rate="frame", field_order="tff")
                                        the command-line tool's frame rules over an iterable
    methods(), version()

The package loads libdeinterlace.so.1, and the host layer libdeinterlace-host.so.1 beside it,
through ctypes: the file named by $DEINTERLACE_LIBRARY
if set (and then only that one), then the library installed beside this package
(`cmake --install`), then the one in /usr/local/lib (the default install prefix) or in
~/.local/lib, then whatever the dynamic loader finds. numpy is its only dependency.
"""

from ._core import DEFAULT_METHOD, FrameTypeError, Method, method_id, methods, version
from ._frame import frame, frames
from ._library import LibraryNotFoundError
from ._stream import Stream

# The library's version, which this package is released with.
__version__ = "1.2.0"

__all__ = ["DEFAULT_METHOD", "FrameTypeError", "LibraryNotFoundError", "Method", "Stream", "frame",
           "frames", "method_id", "methods", "version"]
