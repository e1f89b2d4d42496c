# SPDX-License-Identifier: BSD-2-Clause
"""test_pyav.py: an interlaced file decoded by PyAV and deinterlaced frame by frame equals the
command-line tool's output on the YUV4MPEG2 of the same frames."""

import os
import subprocess

import av
import numpy as np
import pytest

import deinterlace

import helpers

# (width, height, pixel format, field order): ffmpeg's interlace filter weaves two frames of a
# moving test picture into one, top or bottom field first; FFV1 keeps every sample.
FILES = [(176, 144, "yuv420p", "tff"), (90, 50, "yuv422p", "bff")]


def _make(workdir, width, height, pix_fmt, order):
    mkv, y4m = os.path.join(workdir, "in.mkv"), os.path.join(workdir, "in.y4m")
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                    f"testsrc2=size={width}x{height}:rate=50", "-vf",
                    f"interlace=scan={order},format={pix_fmt}", "-frames:v", "7", "-c:v", "ffv1",
                    mkv], check=True)
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", mkv, "-f", "yuv4mpegpipe", y4m],
                   check=True)
    return mkv, y4m


def _planes(frame):
    """Views of a decoded frame's planes where the decoder put them (rows line_size apart)."""
    out = []
    for plane in frame.planes:
        rows = np.frombuffer(plane, np.uint8)[:plane.line_size * plane.height]
        out.append(rows.reshape(plane.height, plane.line_size)[:, :plane.width])
    return tuple(out)


def _decoded(mkv):
    """Every frame of the file, with the PyAV frames kept alive beside their planes."""
    with av.open(mkv) as container:
        frames = list(container.decode(video=0))
    return frames, [_planes(f) for f in frames]


def _tool(tool, workdir, y4m, *args):
    out = os.path.join(workdir, "out.y4m")
    helpers.run_tool(tool, [*args, y4m, out], workdir)
    return helpers.read_y4m(out)[3]


@pytest.mark.parametrize("width,height,pix_fmt,order", FILES)
def test_pyav_frames_deinterlaced_equal_the_tool(tool, tmp_path, width, height, pix_fmt, order):
    mkv, y4m = _make(tmp_path, width, height, pix_fmt, order)
    decoded, planes = _decoded(mkv)
    assert all(f.interlaced_frame for f in decoded)
    helpers.frames_equal(planes, helpers.read_y4m(y4m)[3], "PyAV's decode against ffmpeg's y4m")

    for method in (deinterlace.DEFAULT_METHOD, "pair-4tap", "bob"):
        for rate in ("frame", "field"):
            want = _tool(tool, tmp_path, y4m, "-m", method, "--rate", rate)
            got = list(deinterlace.Stream((p for p in planes), method=method, rate=rate,
                                          field_order=order))
            helpers.frames_equal(got, want, f"{pix_fmt} {order} Stream {method} rate {rate}")

    # frame() in place on the decoder's own buffers, each frame compared with the previous one
    # as decoded (the first with the second), as the tool does.
    keep = "top" if order == "tff" else "bottom"
    want = _tool(tool, tmp_path, y4m, "-m", "field-sad-4tap")
    originals = [p[0].copy() for p in planes]
    for i, (y, u, v) in enumerate(planes):
        deinterlace.frame(y, u, v, method="field-sad-4tap", keep=keep,
                          reference=originals[i - 1 if i else 1])
    helpers.frames_equal(planes, want, f"{pix_fmt} {order} frame() in place")
