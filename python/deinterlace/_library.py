# SPDX-License-Identifier: BSD-2-Clause
"""_library.py: finds libdeinterlace.so.1 and declares its records and functions for ctypes."""

import ctypes
import os

SONAME = "libdeinterlace.so.1"
# Set to a library file to use that one (an uninstalled build, for example).
ENV_OVERRIDE = "DEINTERLACE_LIBRARY"


class LibraryNotFoundError(ImportError):
    """libdeinterlace.so.1 was not found in any of the places searched."""


class DeinterlaceParams(ctypes.Structure):
    """The job record of one DeinterlaceSafe call (the layout of deinterlace.h)."""

    _fields_ = [
        ("reservedY", ctypes.c_void_p),
        ("reservedU", ctypes.c_void_p),
        ("reservedV", ctypes.c_void_p),
        ("curY", ctypes.c_void_p),
        ("curU", ctypes.c_void_p),
        ("curV", ctypes.c_void_p),
        ("refY", ctypes.c_void_p),
        ("refU", ctypes.c_void_p),
        ("refV", ctypes.c_void_p),
        ("lumaStride", ctypes.c_int32),
        ("chromaStride", ctypes.c_int32),
        ("chromaFormat", ctypes.c_uint32),
        ("width", ctypes.c_int32),
        ("height", ctypes.c_int32),
        ("field", ctypes.c_uint32),
        ("method", ctypes.c_int32),
        ("reserved", ctypes.c_uint32),
    ]


class DeinterlaceMethodInfo(ctypes.Structure):
    """One 72-byte catalogue entry."""

    _fields_ = [
        ("id", ctypes.c_int32),
        ("name", ctypes.c_char * 64),
        ("flagA", ctypes.c_uint8),
        ("flagB", ctypes.c_uint8),
        ("flagC", ctypes.c_uint8),
        ("unused", ctypes.c_uint8),
    ]


CATALOGUE_SIZE = 7
assert ctypes.sizeof(DeinterlaceMethodInfo) == 72


def _installed_libdir():
    """The library directory that `cmake --install` recorded in _libpath.py, or None."""
    try:
        from . import _libpath
    except ImportError:
        return None
    here = os.path.dirname(os.path.abspath(__file__))
    return os.path.normpath(os.path.join(here, _libpath.LIBDIR_FROM_PACKAGE))


def load():
    """The library: the file $DEINTERLACE_LIBRARY names, if set (and then only that one); else
    the installed library beside this package; else whatever the dynamic loader finds."""
    override = os.environ.get(ENV_OVERRIDE)
    tried = []
    if override:
        candidates = [(f"${ENV_OVERRIDE}", override)]  # named on purpose: nothing stands in
    else:
        candidates = []
        libdir = _installed_libdir()
        if libdir is None:
            tried.append("no installed library directory (this package was not installed by "
                         "`cmake --install`)")
        else:
            candidates.append(("the installed library directory", os.path.join(libdir, SONAME)))
        candidates.append(("the dynamic loader's search path", SONAME))
    for description, name in candidates:
        try:
            return ctypes.CDLL(name)
        except OSError as error:
            tried.append(f"{description} ({name}): {error}")
    raise LibraryNotFoundError(
        f"cannot load {SONAME}; searched: " + "; ".join(tried) +
        f". Install the library, or set {ENV_OVERRIDE} to the library file.")


def _declare(lib):
    u8p = ctypes.c_void_p
    lib.DeinterlaceSafe.argtypes = [ctypes.POINTER(DeinterlaceParams)]
    lib.DeinterlaceSafe.restype = None
    lib.InitDeinterlaceSafe.argtypes = [ctypes.POINTER(DeinterlaceMethodInfo),
                                        ctypes.POINTER(ctypes.c_int32)]
    lib.InitDeinterlaceSafe.restype = None
    lib.IsFrameReusableSafe.argtypes = [ctypes.c_int32]
    lib.IsFrameReusableSafe.restype = ctypes.c_int32
    lib.GetDeinterlaceVersionInfo.argtypes = []
    lib.GetDeinterlaceVersionInfo.restype = ctypes.c_char_p
    lib.deint_bob.argtypes = [u8p, ctypes.c_int32, ctypes.c_int32, ctypes.c_int32, ctypes.c_int32]
    lib.deint_bob.restype = None
    return lib


lib = _declare(load())
