# SPDX-License-Identifier: BSD-2-Clause
"""_library.py: finds libdeinterlace.so.1 and the host layer beside it, libdeinterlace-host.so.1,
and declares their records and functions for ctypes."""

from __future__ import annotations

import ctypes
import importlib
import os
import struct
from typing import List, Optional, Tuple

SONAME = "libdeinterlace.so.1"
# The rules every host keeps (methods, geometry, padding, frame sequencing), and several jobs
# per call: installed beside the library.
HOST_SONAME = "libdeinterlace-host.so.1"
# Set to a library file to use that one (an uninstalled build, for example).
ENV_OVERRIDE = "DEINTERLACE_LIBRARY"
# Where `cmake --install` puts the library when no prefix is given.
DEFAULT_PREFIX_LIBDIR = "/usr/local/lib"
# Where `cmake --install --prefix ~/.local` puts it.
USER_PREFIX_LIBDIR = os.path.expanduser("~/.local/lib")
# What a library must export to be taken for this one.
_REQUIRED_SYMBOLS = ("DeinterlaceSafe", "InitDeinterlaceSafe", "IsFrameReusableSafe",
                     "GetDeinterlaceVersionInfo", "deint_bob")
_VERSION_PREFIX = b"DEINTERLACE_01."


class LibraryNotFoundError(ImportError):
    """libdeinterlace.so.1 or libdeinterlace-host.so.1 was not found in any of the places
    searched, or the file found is another library, or one that lacks a method this package
    lists."""


LibraryNotFoundError.__module__ = "deinterlace"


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


# The same record as packed bytes: struct.pack builds one several times faster than filling a
# Structure field by field, which matters while the interpreter lock is held.
_RECORD = struct.Struct("@9P2iI2iIiI")
assert _RECORD.size == ctypes.sizeof(DeinterlaceParams)


def pack_job(cur: Tuple[int, int, int], ref: Tuple[int, int, int], luma_stride: int,
             chroma_stride: int, chroma_format: int, width: int, height: int, field: int,
             method: int) -> bytes:
    """A job record; `cur` and `ref` are the (y, u, v) addresses, 0 for none."""
    return _RECORD.pack(0, 0, 0, *cur, *ref, luma_stride, chroma_stride, chroma_format, width,
                        height, field, method, 0)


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


def _installed_libdir() -> Optional[str]:
    """The library directory that `cmake --install` recorded in _libpath.py, or None."""
    # Imported by name: the module exists only in an install, and a static import of it would
    # type-check differently with and without an installed copy of the package on the path.
    try:
        _libpath = importlib.import_module("._libpath", __package__)
    except ImportError:
        return None
    here = os.path.dirname(os.path.abspath(__file__))
    return os.path.normpath(os.path.join(here, _libpath.LIBDIR_FROM_PACKAGE))


def _candidates() -> Tuple[List[Tuple[str, str]], List[str]]:
    """(description, file or name) of each place to load the library from, in order, and the
    places passed over."""
    override = os.environ.get(ENV_OVERRIDE)
    if override:
        return [(f"${ENV_OVERRIDE}", override)], []  # named on purpose: nothing stands in
    candidates, passed = [], []
    libdir = _installed_libdir()
    if libdir is None:
        passed.append("no installed library directory (this package was not installed by "
                      "`cmake --install`)")
    else:
        candidates.append(("the installed library directory", os.path.join(libdir, SONAME)))
    # Installed there, the library is found before `ldconfig` has run, and in the user's
    # prefix (`cmake --install --prefix ~/.local`) without LD_LIBRARY_PATH.
    for description, prefix_libdir in (("the default install prefix", DEFAULT_PREFIX_LIBDIR),
                                       ("the user's prefix", USER_PREFIX_LIBDIR)):
        if libdir != prefix_libdir:
            candidates.append((description, os.path.join(prefix_libdir, SONAME)))
    candidates.append(("the dynamic loader's search path", SONAME))
    return candidates, passed


def _not_this_library(lib: ctypes.CDLL) -> Optional[str]:
    """Why a loaded library is not libdeinterlace, or None when it is."""
    missing = [name for name in _REQUIRED_SYMBOLS if not hasattr(lib, name)]
    if missing:
        return "it is another library: it lacks " + ", ".join(missing)
    version_of = lib.GetDeinterlaceVersionInfo
    version_of.restype = ctypes.c_char_p
    version = version_of() or b""
    if not version.startswith(_VERSION_PREFIX):
        return (f"its version {version.decode('ascii', 'replace')!r} is not "
                f"{_VERSION_PREFIX.decode()}xx")
    return None


def _host_beside(name: str) -> str:
    """The host library's file beside a library loaded as `name` (a path, or a bare soname
    that the dynamic loader finds, as it finds the host library then)."""
    directory = os.path.dirname(name)
    return os.path.join(directory, HOST_SONAME) if directory else HOST_SONAME


def load() -> Tuple[ctypes.CDLL, ctypes.CDLL]:
    """The library and its host layer: the file $DEINTERLACE_LIBRARY names, if set (and then
    only that one); else the installed library beside this package; else the one in the default
    install prefix, or in ~/.local; else whatever the dynamic loader finds. The host layer is
    the libdeinterlace-host.so.1 beside the library taken."""
    candidates, tried = _candidates()
    for description, name in candidates:
        try:
            lib = ctypes.CDLL(name)
        except OSError as error:
            tried.append(f"{description} ({name}): {error}")
            continue
        problem = _not_this_library(lib)
        if problem is None:
            host_name = _host_beside(name)
            try:
                return lib, ctypes.CDLL(host_name)
            except OSError as error:
                raise LibraryNotFoundError(
                    f"cannot load {HOST_SONAME}, the host layer, beside {name} "
                    f"({description}): {error}. It is built and installed with the library.")
        tried.append(f"{description} ({name}): {problem}")
    raise LibraryNotFoundError(
        f"cannot load {SONAME}; searched: " + "; ".join(tried) +
        f". Install the library, or set {ENV_OVERRIDE} to the library file.")


def _declare(lib: ctypes.CDLL) -> ctypes.CDLL:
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


class HostMethod(ctypes.Structure):
    """DeintHostMethod: one row of the host layer's method table."""

    _fields_ = [("id", ctypes.c_int32), ("name", ctypes.c_char_p), ("role", ctypes.c_int),
                ("display_name", ctypes.c_char_p), ("second", ctypes.c_int),
                ("chroma", ctypes.c_int), ("neighbour", ctypes.c_int), ("luma", ctypes.c_int)]


class HostPlane(ctypes.Structure):
    """DeintHostPlane: one plane's sizes, in bytes per row and rows."""

    _fields_ = [("width", ctypes.c_int32), ("height", ctypes.c_int32),
                ("work_width", ctypes.c_int32), ("work_height", ctypes.c_int32),
                ("extent", ctypes.c_int32)]


class HostGeometry(ctypes.Structure):
    """DeintHostGeometry: a frame's sampling and planes."""

    _fields_ = [("chroma", ctypes.c_int), ("plane_count", ctypes.c_int32),
                ("chroma_format", ctypes.c_uint32), ("planes", HostPlane * 3)]


class HostFrame(ctypes.Structure):
    """DeintHostFrame: one frame's planes and strides, as the job builder takes them."""

    _fields_ = [("data", ctypes.c_void_p * 3), ("stride", ctypes.c_int32 * 3)]


class HostStep(ctypes.Structure):
    """DeintHostStep: one thing the sequencer says to do."""

    _fields_ = [("kind", ctypes.c_int), ("frame", ctypes.c_int64), ("second", ctypes.c_int64),
                ("output_count", ctypes.c_int32), ("fields", ctypes.c_int * 2)]


class HostSequencer(ctypes.Structure):
    """DeintHostSequencer: the sequencer's state, held here."""

    _fields_ = [("role", ctypes.c_int), ("double_rate", ctypes.c_int32),
                ("pending", ctypes.c_int64), ("pending_field", ctypes.c_int),
                ("previous", ctypes.c_int64)]


HOST_MAX_STEPS = 2
HOST_NO_FRAME = -1


def _declare_host(host: ctypes.CDLL) -> ctypes.CDLL:
    i32, p = ctypes.c_int32, ctypes.POINTER
    signatures = {
        "deint_host_method_count": ([], i32),
        "deint_host_method_at": ([i32], p(HostMethod)),
        "deint_host_default_method": ([], i32),
        "deint_host_display_name": ([i32], ctypes.c_char_p),
        "deint_host_role": ([i32], ctypes.c_int),
        "deint_host_reads_reference_chroma": ([i32], ctypes.c_int),
        "deint_host_luma_work": ([i32], ctypes.c_int),
        "deint_host_line_average_extent": ([i32], i32),
        "deint_host_block_extent": ([i32], i32),
        "deint_host_geometry": ([ctypes.c_int, i32, i32, p(HostGeometry)], ctypes.c_int),
        "deint_host_padded_stride": ([p(HostPlane)], i32),
        "deint_host_fill_padding": ([ctypes.c_void_p, i32, p(HostPlane), i32], None),
        "deint_host_first_field": ([ctypes.c_int] * 3, ctypes.c_int),
        "deint_host_sequencer_init": ([p(HostSequencer), i32, i32], None),
        "deint_host_sequencer_push": ([p(HostSequencer), ctypes.c_int64, ctypes.c_int,
                                       p(HostStep)], i32),
        "deint_host_sequencer_finish": ([p(HostSequencer), p(HostStep)], i32),
        "deint_host_sequencer_holds": ([p(HostSequencer), ctypes.c_int64], ctypes.c_int),
        "deint_host_job": ([p(HostGeometry), i32, ctypes.c_int, p(HostFrame), p(HostFrame),
                            ctypes.c_void_p, p(DeinterlaceParams)], ctypes.c_int),
        "deint_host_pool_size": ([], ctypes.c_size_t),
        "deint_host_pool_start": ([ctypes.c_void_p, i32], i32),
        "deint_host_pool_run": ([ctypes.c_void_p, ctypes.c_char_p, i32], None),
        "deint_host_pool_stop": ([ctypes.c_void_p], None),
    }
    missing = [name for name in signatures if not hasattr(host, name)]
    if missing:
        raise LibraryNotFoundError(f"{HOST_SONAME} at {host._name} lacks " + ", ".join(missing))
    for name, (argtypes, restype) in signatures.items():
        function = getattr(host, name)
        function.argtypes = argtypes
        function.restype = restype
    return host


_lib, _host = load()
lib = _declare(_lib)
host = _declare_host(_host)

# DeinterlaceSafe on a packed record (pack_job); ctypes lets go of the interpreter lock for
# the call, so calls from several threads run at once.
run_packed_job = lib["DeinterlaceSafe"]
run_packed_job.argtypes = [ctypes.c_char_p]
run_packed_job.restype = None
