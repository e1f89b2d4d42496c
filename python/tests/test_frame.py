# SPDX-License-Identifier: BSD-2-Clause
"""test_frame.py: deinterlace.frame() against the command-line tool, a C host of the library, on
the same planes, through every plane layout; methods(), version() and the errors."""

import concurrent.futures
import os
import subprocess
import sys

import numpy as np
import pytest

import deinterlace
from deinterlace import _core, _frame, _library

import helpers

METHODS = [m.id for m in deinterlace.methods()]
# The methods that read a reference frame, and those that rebuild a pair, by the host table.
COMPARING = {m for m in METHODS if _core.role(m) == _core.ROLE_REFERENCE}
PAIRS = {m for m in METHODS if _core.role(m) == _core.ROLE_PAIR}

# (width, height, chroma): geometries the library takes as they are, and ones that need the
# padding the tool gives (odd sizes, widths not a multiple of the write extent, short planes).
GEOMETRIES = [
    (64, 32, "420"),
    (720, 16, "422"),
    (48, 16, "444"),
    (32, 12, None),
    (40, 22, "420"),
    (37, 13, "422"),
    (8, 6, "444"),
    (17, 2, None),
    (50, 5, "420"),
    (20, 2, "420"),
    (9, 3, "420"),
]

SENTINEL = 0x99


def _layout(kind, content):
    """A writable view holding `content` in the named layout, its parent buffer and a mask of
    the view's samples in the parent (None when the view is its own buffer)."""
    h, w = content.shape
    stride = (w + 24 + 3) // 4 * 4
    pick = {
        "contiguous": None,
        "padded": ((h + 2, stride), lambda a: a[1:h + 1, 4:4 + w]),
        "misaligned": ((h + 2, stride), lambda a: a[1:h + 1, 1:1 + w]),
        "interleaved": ((h, 2 * w), lambda a: a[:, ::2]),
        "bottom-up": ((h + 2, stride), lambda a: a[h:0:-1, 4:4 + w]),
    }[kind]
    if pick is None:
        return content.copy(), None, None
    shape, select = pick
    parent = np.full(shape, SENTINEL, np.uint8)
    mask = np.zeros(shape, bool)
    view = select(parent)
    view[...] = content
    select(mask)[...] = True
    return view, parent, mask


def _laid_out(kind, frame):
    out = [_layout(kind, p) if p is not None else (None, None, None) for p in frame]
    return tuple(o[0] for o in out), [o for o in out if o[1] is not None]


@pytest.mark.parametrize("width,height,chroma", GEOMETRIES)
def test_frame_equals_the_tool_in_every_layout(tool, tmp_path, rng, width, height, chroma):
    current = helpers.random_frame(rng, width, height, chroma)
    reference = helpers.partly_moved(rng, current)
    partner = helpers.partly_moved(rng, current)
    for method in METHODS:
        for keep in ("top", "bottom"):
            if method in PAIRS:
                stream = [current, partner]
            elif method in COMPARING:
                stream = [current, reference]
            else:
                stream = [current]
            want = helpers.tool_on_raw(tool, tmp_path, stream, width, height, chroma, method, keep)
            if method in COMPARING:
                want = want[:1]  # the first frame, compared with the second
            for kind in ("contiguous", "padded", "misaligned", "interleaved", "bottom-up"):
                what = f"{width}x{height} {chroma} method {method} keep {keep} {kind}"
                planes, parents = _laid_out(kind, current)
                other, other_parents = _laid_out(kind, partner)
                parents += other_parents
                before = [p.copy() for _, p, _ in parents]
                ref = tuple(None if p is None else p.copy() for p in reference)
                for p in ref:
                    if p is not None:
                        p.setflags(write=False)  # only read
                kwargs = {}
                if method in PAIRS:
                    kwargs["partner"] = other
                if method in COMPARING:
                    kwargs["reference"] = ref
                returned = deinterlace.frame(*planes, method=method, keep=keep, **kwargs)
                assert all(a is b for a, b in zip(returned, planes)), what
                got = [planes] + ([other] if method in PAIRS else [])
                helpers.frames_equal(got, want, what)
                helpers.frames_equal([ref], [reference], what + " (the reference)")
                for (_, parent, mask), old in zip(parents, before):
                    assert np.array_equal(parent[~mask], old[~mask]), \
                        f"{what}: bytes outside the view were written"


# (case, width, height, chroma, method, layout, luma in place, chroma in place)
IN_PLACE_CASES = [
    ("PAL 4:2:0, block method", 720, 576, "420", 2004, "contiguous", True, True),
    ("padded rows", 720, 576, "420", 2006, "padded", True, True),
    ("1080 lines, line averaging", 1920, 1080, "420", 0, "contiguous", True, True),
    ("width not a multiple of 16", 712, 576, "420", 2004, "contiguous", False, False),
    ("line averaging takes multiples of 8", 712, 576, "444", 0, "contiguous", True, True),
    ("4:2:0 height not a multiple of 4", 64, 34, "420", 2004, "contiguous", False, False),
    ("odd height", 64, 33, "422", 2004, "contiguous", False, False),
    ("misaligned start", 64, 32, "420", 2004, "misaligned", False, False),
    ("columns not contiguous", 64, 32, "420", 2004, "interleaved", False, False),
    ("bottom-up rows", 64, 32, "420", 2004, "bottom-up", False, False),
    ("chroma narrower than 16", 16, 16, "420", 2004, "contiguous", True, False),
]


@pytest.mark.parametrize("case", IN_PLACE_CASES, ids=[c[0] for c in IN_PLACE_CASES])
def test_planes_that_fit_are_rewritten_where_they_lie(rng, case):
    _, width, height, chroma, method, kind, luma_in_place, chroma_in_place = case
    planes, _ = _laid_out(kind, helpers.random_frame(rng, width, height, chroma))
    second, _ = _laid_out(kind, helpers.random_frame(rng, width, height, chroma))
    kwargs = {"partner": second} if method in PAIRS else {}
    if method in COMPARING:
        kwargs["reference"] = second
    placed = _frame._in_place(*planes, method, "top", **kwargs)
    assert placed == (luma_in_place, chroma_in_place)


@pytest.mark.parametrize("keep", ["top", "bottom"])
def test_an_odd_widths_repeated_column_counts_in_the_measurement(tool, tmp_path, rng, keep):
    # Width 17: the last block holds column 16 and its repeat in column 17. The missing rows of
    # column 16 differ from the reference by 25, 200 over the first band (the one measured;
    # the last band is always rebuilt): with the repeat the block sums 400 and is rebuilt,
    # without it 200 and it would stay.
    y = rng.integers(100, 150, (32, 17), dtype=np.uint8)
    reference = y.copy()
    missing = slice(1, None, 2) if keep == "top" else slice(0, None, 2)
    reference[missing, 16] += 25
    want = helpers.tool_on_raw(tool, tmp_path, [(y, None, None), (reference, None, None)], 17, 32,
                               None, 2002, keep)[:1]
    assert not np.array_equal(want[0][0][:16, 16], y[:16, 16]), "the tool kept the block"
    deinterlace.frame(y, method=2002, keep=keep, reference=reference)
    helpers.frames_equal([(y, None, None)], want, f"width 17, keep {keep}")


def test_a_reference_may_be_the_frame_itself(tool, tmp_path, rng):
    y, u, v = helpers.random_frame(rng, 64, 32, "420")
    want = helpers.tool_on_raw(tool, tmp_path, [(y, u, v)], 64, 32, "420", 2005, "top")
    deinterlace.frame(y, u, v, method=2005, reference=y)
    helpers.frames_equal([(y, u, v)], want, "reference=y")


def _planes(shape_y=(16, 32), shape_c=(8, 16)):
    return (np.zeros(shape_y, np.uint8), np.zeros(shape_c, np.uint8), np.zeros(shape_c, np.uint8))


def _read_only(array):
    array.setflags(write=False)
    return array


def _bad_cases():
    y, u, v = _planes()
    return [
        ("not an array", lambda: deinterlace.frame([[0] * 32] * 16), "numpy array"),
        ("dtype", lambda: deinterlace.frame(y.astype(np.uint16)), "uint8"),
        ("three dimensions", lambda: deinterlace.frame(np.zeros((16, 32, 3), np.uint8)), "2-D"),
        ("one dimension", lambda: deinterlace.frame(np.zeros(32, np.uint8)), "2-D"),
        ("one row", lambda: deinterlace.frame(np.zeros((1, 32), np.uint8), method=0), "too small"),
        ("no columns", lambda: deinterlace.frame(np.zeros((16, 0), np.uint8), method=0),
         "too small"),
        ("too wide", lambda: deinterlace.frame(np.zeros((2, 70000), np.uint8), method=0),
         "larger than"),
        ("u without v", lambda: deinterlace.frame(y, u, method=0), "both chroma"),
        ("u and v differ", lambda: deinterlace.frame(y, u, np.zeros((16, 16), np.uint8), method=0),
         "differ"),
        ("chroma fits no sampling", lambda: deinterlace.frame(
            y, np.zeros((8, 8), np.uint8), np.zeros((8, 8), np.uint8), method=0), "does not fit"),
        ("read-only y", lambda: deinterlace.frame(_read_only(y.copy()), method=0), "read-only"),
        ("read-only v", lambda: deinterlace.frame(y, u, _read_only(v.copy()), method=0),
         "read-only"),
        ("unknown identifier", lambda: deinterlace.frame(y, method=2009), "unknown method"),
        ("unknown name", lambda: deinterlace.frame(y, method="yadif"), "unknown method"),
        ("not a method", lambda: deinterlace.frame(y, method=True), "unknown method"),
        ("keep", lambda: deinterlace.frame(y, method=0, keep="middle"), "keep"),
        ("no reference", lambda: deinterlace.frame(y, method=2004), "reference="),
        ("the default method, no reference", lambda: deinterlace.frame(y, u, v),
         r"2003 \(frame-sad-bob\) \(the default\).*pass reference="),
        ("an unused reference", lambda: deinterlace.frame(y, method=0, reference=y),
         "reads no reference frame: leave out reference="),
        ("a reference for a pair method", lambda: deinterlace.frame(
            y, u, v, method=2006, reference=y.copy(), partner=_planes()), "leave out reference="),
        ("an unused reference of another shape", lambda: deinterlace.frame(
            y, method="try", reference=np.zeros((4, 4), np.uint8)), "leave out reference="),
        ("reference of another size",
         lambda: deinterlace.frame(y, method=2004, reference=np.zeros((16, 48), np.uint8)),
         "differs"),
        ("reference dtype",
         lambda: deinterlace.frame(y, method=2004, reference=y.astype(np.int8)), "uint8"),
        ("no partner", lambda: deinterlace.frame(y, u, v, method=2006), "partner="),
        ("partner for a single-frame method",
         lambda: deinterlace.frame(y, u, v, method=2004, reference=y, partner=_planes()),
         "no partner"),
        ("partner without chroma", lambda: deinterlace.frame(y, u, v, method=2007,
                                                             partner=(y.copy(), None, None)),
         "differ in shape"),
        ("partner of another size",
         lambda: deinterlace.frame(y, u, v, method=2007, partner=_planes((16, 48), (8, 24))),
         "differ in shape"),
        ("read-only partner", lambda: deinterlace.frame(
            y, u, v, method=2006, partner=(_read_only(y.copy()), u.copy(), v.copy())), "read-only"),
        ("reference chroma of another shape", lambda: deinterlace.frame(
            y, u, v, method=2003, reference=(y.copy(), np.zeros((16, 16), np.uint8),
                                             np.zeros((16, 16), np.uint8))), "differ in shape"),
        ("reference chroma for a grey frame", lambda: deinterlace.frame(
            y.copy(), method=2005, reference=(y, u, v)), "differ in shape"),
        ("the reference's chroma missing where it is read", lambda: deinterlace.frame(
            y, u, v, method="frame-sad-clamp", reference=y.copy()),
         r"3003 \(frame-sad-clamp\) reads the reference's chroma too: pass reference=\(y, u, v\)"),
        ("u is v", lambda: deinterlace.frame(y, u, u, method=0), "overlap"),
        ("partner is the frame", lambda: deinterlace.frame(y, u, v, method=2006,
                                                           partner=(y, u, v)), "overlap"),
        ("rows overlap a chroma plane", lambda: deinterlace.frame(y, y[:8, :16], v, method=0),
         "overlap"),
    ]


@pytest.mark.parametrize("case", _bad_cases(), ids=[c[0] for c in _bad_cases()])
def test_bad_inputs_raise_and_leave_the_planes_alone(case):
    _, call, message = case
    with pytest.raises(ValueError, match=message):
        call()


def _wrong_types():
    y, u, v = _planes()
    return [
        ("a list for y", lambda: deinterlace.frame([[0] * 32] * 16), "numpy array, not list"),
        ("a list for u", lambda: deinterlace.frame(y, [[0] * 16] * 8, v, method=0),
         "frame's u must be a numpy array"),
        ("dtype", lambda: deinterlace.frame(y.astype(np.float32), method=0), "uint8"),
        ("a float method", lambda: deinterlace.frame(y, method=2004.0), "unknown method"),
        ("a bool method", lambda: deinterlace.frame(y, method=True), "unknown method"),
        ("keep not a str", lambda: deinterlace.frame(y, method=0, keep=0), "keep must be a str"),
        ("a str reference", lambda: deinterlace.frame(y, method=2004, reference="previous"),
         "reference must be a 2-D array or a"),
        ("a reference's y a list", lambda: deinterlace.frame(y, method=2004, reference=([[0]],)),
         "reference's y must be a numpy array"),
        ("Stream keep not a str", lambda: deinterlace.Stream([], keep=None), "keep must be a str"),
        ("Stream rate not a str", lambda: deinterlace.Stream([], rate=2), "rate must be a str"),
        ("Stream of bytes", lambda: list(deinterlace.Stream([b"frame"])), "not bytes"),
    ]


@pytest.mark.parametrize("case", _wrong_types(), ids=[c[0] for c in _wrong_types()])
def test_wrong_types_raise_type_error(case):
    # numpy's convention; the error is a ValueError too, as the package raised before.
    _, call, message = case
    with pytest.raises(TypeError, match=message) as raised:
        call()
    assert isinstance(raised.value, ValueError)
    assert type(raised.value).__module__ == "deinterlace"


def test_public_names_in_reprs_and_errors():
    assert repr(deinterlace.Stream([], method=2004, rate="field")) == (
        "deinterlace.Stream(method='field-sad-4tap', keep='auto', rate='field', "
        "field_order='tff')")
    for public in (deinterlace.Stream, deinterlace.Method, deinterlace.LibraryNotFoundError,
                   deinterlace.FrameTypeError):
        assert public.__module__ == "deinterlace", public
    assert repr(deinterlace.methods()[0]) == "Method(id=0, name='bob', display_name='Line averaging')"


def test_a_library_without_a_listed_method_is_refused_at_import():
    # A library built before 3003 lists the same catalogue and leaves a 3003 job's frame alone.
    older = os.environ.get("DEINTERLACE_OLDER_LIBRARY")
    if not older:
        pytest.skip("DEINTERLACE_OLDER_LIBRARY is not set (CTest sets it)")
    env = dict(os.environ, DEINTERLACE_LIBRARY=older)
    result = subprocess.run([sys.executable, "-c", "import deinterlace"], env=env,
                            capture_output=True, text=True)
    assert result.returncode != 0
    message = result.stderr.strip().splitlines()[-1]
    assert message.startswith("deinterlace.LibraryNotFoundError: "), message
    assert "does not carry out method 3003 (frame-sad-clamp): it is older than this package" in \
        message


def test_the_package_version_is_the_projects():
    project = os.environ.get("DEINTERLACE_PROJECT_VERSION")
    if not project:
        pytest.skip("DEINTERLACE_PROJECT_VERSION is not set (CTest sets it)")
    assert deinterlace.__version__ == project


def test_methods_and_version(tool):
    listed = deinterlace.methods()
    assert [m.id for m in listed] == [0, 2002, 2003, 2004, 2005, 2006, 2007, 2008, 3003]
    assert listed[3] == (2004, "field-sad-4tap", "New Block VT, Field SAD, 4 tap")
    # The same default as the command-line tool, whose help names it.
    help_text = subprocess.run([tool, "--help"], capture_output=True, text=True, check=True).stdout
    assert f"(default {deinterlace.DEFAULT_METHOD})" in help_text
    assert [deinterlace.method_id(m.name) for m in listed] == [m.id for m in listed]
    assert [deinterlace.method_id(str(m.id)) for m in listed] == [m.id for m in listed]
    assert deinterlace.method_id(np.int32(2007)) == 2007
    assert deinterlace.version().startswith("DEINTERLACE_01.02.00  build on ")
    # The package is released with the library's version.
    numbers = deinterlace.version().split()[0].split("_")[1].split(".")
    assert deinterlace.__version__ == ".".join(str(int(n)) for n in numbers)


def test_a_plan_settled_for_one_call_does_not_stand_for_the_next(tool, tmp_path, rng):
    # frame() settles its checks once per kind of call (shapes, strides, method): what depends on
    # the arrays themselves (addresses, writability, overlap) is still decided for every call.
    y, u, v = helpers.random_frame(rng, 64, 32, "420")
    want = helpers.tool_on_raw(tool, tmp_path, [(y, u, v)], 64, 32, "420", 0, "top")
    aligned, _ = _laid_out("padded", (y, u, v))
    misaligned, _ = _laid_out("misaligned", (y, u, v))
    assert aligned[0].strides == misaligned[0].strides
    assert _frame._in_place(*aligned, 0, "top") == (True, True)
    assert _frame._in_place(*misaligned, 0, "top") == (False, False)
    deinterlace.frame(*aligned, method=0)
    deinterlace.frame(*misaligned, method=0)
    helpers.frames_equal([aligned, misaligned], want * 2, "an aligned, then a misaligned frame")

    planes = _planes()
    deinterlace.frame(*planes, method=0)
    refused = [
        ("read-only", lambda: deinterlace.frame(_read_only(planes[0].copy()), *planes[1:],
                                                method=0), "read-only"),
        ("False after 0", lambda: deinterlace.frame(*planes, method=False), "unknown method"),
        ("u is v", lambda: deinterlace.frame(planes[0], planes[1], planes[1], method=0),
         "overlap"),
    ]
    for what, call, message in refused:
        with pytest.raises(ValueError, match=message):
            call()


def test_threads_at_once_write_what_one_thread_writes(rng):
    # Calls on threads of their own share the settled plans; each must keep to its own planes.
    jobs = []
    for i in range(24):
        method = METHODS[i % len(METHODS)]
        width, height, chroma = GEOMETRIES[i % 4]
        current = helpers.random_frame(rng, width, height, chroma)
        second = helpers.partly_moved(rng, current)
        jobs.append((method, current, second))

    def run(job):
        method, current, second = job
        planes = tuple(None if p is None else p.copy() for p in current)
        other = tuple(None if p is None else p.copy() for p in second)
        kwargs = {}
        if method in PAIRS:
            kwargs["partner"] = other
        elif method in COMPARING:
            kwargs["reference"] = other
        for _ in range(20):
            deinterlace.frame(*planes, method=method, **kwargs)
        return planes + other

    serial = [run(job) for job in jobs]
    with concurrent.futures.ThreadPoolExecutor(8) as pool:
        at_once = list(pool.map(run, jobs))
    for job, got, want in zip(jobs, at_once, serial):
        helpers.frames_equal([got], [want], f"method {job[0]} on 8 threads")


@pytest.mark.parametrize("override", [None, "/nonexistent/libdeinterlace.so.1", "libm.so.6"])
def test_a_missing_or_wrong_library_is_an_import_error_naming_the_places_searched(override):
    # A cross build's CTest names a command that runs this interpreter under the emulator.
    python = os.environ.get("DEINT_TEST_PYTHON", sys.executable)
    env = {k: v for k, v in os.environ.items()
           if k not in ("DEINTERLACE_LIBRARY", "LD_LIBRARY_PATH")}
    if override:
        env["DEINTERLACE_LIBRARY"] = override
    elif _library._installed_libdir() is not None:
        pytest.skip("the package was installed with its library (or carries it)")
    elif subprocess.run([python, "-c", "import ctypes; ctypes.CDLL('libdeinterlace.so.1')"],
                        env=env, capture_output=True).returncode == 0 or \
            any(os.path.exists(os.path.join(d, "libdeinterlace.so.1"))
                for d in ("/usr/local/lib", os.path.expanduser("~/.local/lib"))):
        pytest.skip("an installed libdeinterlace.so.1 is found")
    result = subprocess.run([python, "-c", "import deinterlace"], env=env,
                            capture_output=True, text=True)
    assert result.returncode != 0
    message = result.stderr.strip().splitlines()[-1]
    # The public name, as the package exports it.
    assert message.startswith("deinterlace.LibraryNotFoundError: cannot load")
    wanted = ([f"$DEINTERLACE_LIBRARY ({override})"] if override else
              ["not installed by `cmake --install`", "the default install prefix",
               "the user's prefix", "the dynamic loader's search path"])
    if override == "libm.so.6":
        wanted.append("another library: it lacks DeinterlaceSafe")
    for place in wanted:
        assert place in message, message


@pytest.mark.parametrize("method", METHODS)
def test_a_batch_writes_what_frame_writes_on_each(rng, method):
    # Frames of several layouts (in place and through copies) in one call, on 1 and 4 threads,
    # a reference shared by two of them.
    kinds = ["contiguous", "padded", "misaligned", "interleaved", "bottom-up", "contiguous"]
    width, height, chroma = (40, 22, "420") if method % 2 else (64, 32, "422")
    currents = [helpers.random_frame(rng, width, height, chroma) for _ in kinds]
    seconds = [helpers.partly_moved(rng, c) for c in currents]
    seconds[1] = seconds[0]
    pair = method in PAIRS
    for threads in (1, 4):
        want, batch, others = [], [], []
        for kind, current, second in zip(kinds, currents, seconds):
            planes = _copy(current)
            other = _copy(second)
            kwargs = {}
            if pair:
                kwargs["partner"] = other
            elif method in COMPARING:
                kwargs["reference"] = second
            deinterlace.frame(*planes, method=method, keep="bottom", **kwargs)
            want.append(planes + (other if pair else ()))
            batch.append(_laid_out(kind, current)[0])
            others.append(_laid_out(kind, second)[0] if pair else second)
        kwargs = {}
        if pair:
            kwargs["partners"] = others
        elif method in COMPARING:
            kwargs["references"] = others
        assert deinterlace.frames(batch, method=method, keep="bottom", threads=threads,
                                  **kwargs) is None
        got = [b + (o if pair else ()) for b, o in zip(batch, others)]
        helpers.frames_equal(got, want, f"method {method}, a batch on {threads} threads")


def _copy(frame):
    return tuple(None if p is None else p.copy() for p in frame)


def test_a_batch_refuses_frames_that_share_what_is_rewritten():
    y, u, v = _planes()
    bad = [
        ("the same frame twice", lambda: deinterlace.frames([(y, u, v), (y, u, v)], method=0),
         "frames 0 and 1 of the batch share memory"),
        ("a partner that is another frame", lambda: deinterlace.frames(
            [(y, u, v), _planes()], method=2006, partners=[_planes(), (y, u, v)]),
         "frames 0 and 1 of the batch share memory"),
        ("a reference rewritten by another frame", lambda: deinterlace.frames(
            [(y, u, v), _planes()], method=2004, references=[_planes()[0], y]),
         "frames 0 and 1 of the batch share memory"),
        ("references of another length", lambda: deinterlace.frames(
            [(y, u, v)], method=2004, references=[]), "references holds 0 frames, the batch 1"),
        ("no threads", lambda: deinterlace.frames([(y, u, v)], method=0, threads=0),
         "threads must be at least 1"),
    ]
    for what, call, message in bad:
        with pytest.raises(ValueError, match=message):
            call()
    with pytest.raises(TypeError, match="threads must be an int"):
        deinterlace.frames([(y, u, v)], method=0, threads=2.0)
    # A reference only read may be shared, and a batch may be empty.
    deinterlace.frames([_planes(), _planes()], method=2004, references=[y, y])
    deinterlace.frames([], method=0)


def test_a_call_through_copies_allocates_no_frame_sized_buffer_once_seen(rng):
    # An odd width goes through padded copies; once its kind of call has been seen, the copies
    # are this thread's buffers again (numpy's allocations are traced by tracemalloc).
    helpers.skip_under_valgrind(pytest)
    import tracemalloc
    y, u, v = helpers.random_frame(rng, 719, 576, "420")
    reference = helpers.partly_moved(rng, (y, u, v))
    deinterlace.frame(y, u, v, reference=reference)
    tracemalloc.start()
    try:
        before = tracemalloc.get_traced_memory()[0]
        deinterlace.frame(y, u, v, reference=reference)
        peak = tracemalloc.get_traced_memory()[1]
    finally:
        tracemalloc.stop()
    assert peak - before < y.nbytes // 4, f"{peak - before} bytes allocated by one call"
