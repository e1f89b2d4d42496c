# SPDX-License-Identifier: BSD-2-Clause
"""helpers.py: YUV4MPEG2 and raw planar I/O, test content, and runs of the command-line tool."""

import os
import subprocess

import numpy as np

def under_valgrind():
    """Whether this process runs under valgrind (its preloaded objects name it)."""
    return "vgpreload" in os.environ.get("LD_PRELOAD", "")


def skip_under_valgrind(pytest):
    # tracemalloc's blocks, still held when tracing stops, read to valgrind as lost.
    if under_valgrind():
        pytest.skip("tracemalloc under valgrind: its blocks read as lost; run without valgrind")


CHROMA_TAGS = {"420": "420jpeg", "422": "422", "444": "444", None: "mono"}


def plane_shapes(width, height, chroma):
    shapes = [(height, width)]
    if chroma is not None:
        cw = (width + 1) // 2 if chroma != "444" else width
        ch = (height + 1) // 2 if chroma == "420" else height
        shapes += [(ch, cw)] * 2
    return shapes


def random_frame(rng, width, height, chroma):
    """(y, u, v) of independent noise; u, v None for grey."""
    planes = [rng.integers(0, 256, s, dtype=np.uint8) for s in plane_shapes(width, height, chroma)]
    return tuple(planes) if chroma is not None else (planes[0], None, None)


def partly_moved(rng, frame, share=0.5):
    """A copy of `frame` in which about `share` of its 8x8 tiles are new noise and the others
    are the same or nearly (small noise), so a block method keeps some blocks and rebuilds
    others."""
    out = []
    for plane in frame:
        if plane is None:
            out.append(None)
            continue
        p = plane.astype(np.int16)
        p += rng.integers(-2, 3, p.shape, dtype=np.int16)
        h, w = p.shape
        for r in range(0, h, 8):
            for c in range(0, w, 8):
                if rng.random() < share:
                    tile = p[r:r + 8, c:c + 8]
                    tile[...] = rng.integers(0, 256, tile.shape)
        out.append(np.clip(p, 0, 255).astype(np.uint8))
    return tuple(out)


def moving_sequence(rng, count, width, height, chroma):
    frames = [random_frame(rng, width, height, chroma)]
    while len(frames) < count:
        frames.append(partly_moved(rng, frames[-1], share=rng.choice([0.0, 0.3, 0.7])))
    return frames


def write_raw(path, frames):
    with open(path, "wb") as f:
        for frame in frames:
            for plane in frame:
                if plane is not None:
                    f.write(np.ascontiguousarray(plane).tobytes())


def read_raw(path, width, height, chroma):
    data = np.fromfile(path, np.uint8)
    shapes = plane_shapes(width, height, chroma)
    size = sum(h * w for h, w in shapes)
    assert data.size % size == 0, f"{path}: {data.size} bytes are not whole frames of {size}"
    frames = []
    for start in range(0, data.size, size):
        planes, at = [], start
        for h, w in shapes:
            planes.append(data[at:at + h * w].reshape(h, w))
            at += h * w
        frames.append(tuple(planes) if chroma is not None else (planes[0], None, None))
    return frames


def write_y4m(path, frames, width, height, chroma, interlace, frame_tags=None):
    """interlace: the header's I letter ('t', 'b', 'p', 'm') or None for no I tag; frame_tags:
    each frame's I value (or None for none) in a mixed stream."""
    header = f"YUV4MPEG2 W{width} H{height} F25:1"
    if interlace is not None:
        header += f" I{interlace}"
    header += f" A1:1 C{CHROMA_TAGS[chroma]}\n"
    with open(path, "wb") as f:
        f.write(header.encode())
        for i, frame in enumerate(frames):
            tag = frame_tags[i] if frame_tags else None
            f.write(b"FRAME" + (f" I{tag}".encode() if tag else b"") + b"\n")
            for plane in frame:
                if plane is not None:
                    f.write(np.ascontiguousarray(plane).tobytes())


def read_y4m(path):
    """(width, height, chroma, frames) of a YUV4MPEG2 file."""
    data = open(path, "rb").read()
    end = data.index(b"\n")
    params = {t[0]: t[1:] for t in data[:end].decode().split()[1:]}
    width, height = int(params["W"]), int(params["H"])
    chroma = {v: k for k, v in CHROMA_TAGS.items()}.get(params.get("C", "420jpeg"), "420")
    shapes = plane_shapes(width, height, chroma)
    at, frames = end + 1, []
    while at < len(data):
        line_end = data.index(b"\n", at)
        assert data[at:at + 5] == b"FRAME", f"{path}: no FRAME at byte {at}"
        at = line_end + 1
        planes = []
        for h, w in shapes:
            planes.append(np.frombuffer(data, np.uint8, h * w, at).reshape(h, w))
            at += h * w
        frames.append(tuple(planes) if chroma is not None else (planes[0], None, None))
    return width, height, chroma, frames


def run_tool(tool, args, cwd):
    result = subprocess.run([tool, "-q", *args], cwd=cwd, capture_output=True, text=True)
    assert result.returncode == 0, f"{tool} {' '.join(args)} exited {result.returncode}: " \
                                   f"{result.stderr.strip()}"


def tool_on_raw(tool, workdir, frames, width, height, chroma, method, keep):
    """The tool's output frames for a raw stream of `frames`, keeping `keep`."""
    src, dst = os.path.join(workdir, "in.yuv"), os.path.join(workdir, "out.yuv")
    write_raw(src, frames)
    run_tool(tool, ["--size", f"{width}x{height}", "--chroma", chroma or "mono", "-m", str(method),
                    "--keep", keep, src, dst], workdir)
    return read_raw(dst, width, height, chroma)


def first_difference(name, got, want):
    """None when equal, else where the arrays first differ."""
    if got is None and want is None:
        return None
    if got.shape != want.shape:
        return f"{name}: shape {got.shape}, expected {want.shape}"
    diff = np.argwhere(got != want)
    if diff.size == 0:
        return None
    r, c = diff[0]
    return (f"{name}: {len(diff)} samples differ, first at row {r} column {c}: "
            f"{got[r, c]} instead of {want[r, c]}")


def frames_equal(got, want, what):
    assert len(got) == len(want), f"{what}: {len(got)} frames, expected {len(want)}"
    for i, (g, w) in enumerate(zip(got, want)):
        for name, a, b in zip("yuv", g, w):
            problem = first_difference(name, a, b)
            assert problem is None, f"{what}: output frame {i + 1}: {problem}"
