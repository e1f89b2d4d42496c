#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""quality.py: luma (and chroma) PSNR of every method against the progressive truth.

Usage: bench/lab/quality.py [--tool PATH] [--frames N] [--rates frame,field] [--photos DIR]
                        [--clips DIR] [--only NAME,...] [--no-peers] [--keep-files] [--workdir DIR]

For each content the script makes a progressive 50 frames/s sequence of N frames (default 100), and
from it, with ffmpeg:
  truth.y4m        the even progressive frames 0, 2, 4, ... (framestep=2), 25 frames/s;
  interlaced.y4m   tinterlace=interleave_top: interlaced frame k holds rows 0, 2, 4, ... (the top
                   field) of progressive frame 2k and rows 1, 3, 5, ... (the bottom field) of
                   progressive frame 2k+1, on every plane; top field first, tagged `It`.
At one frame per input frame each method keeps the top field (--keep top) and rebuilds the bottom
field, so output frame k is compared with progressive frame 2k by the tool's --psnr (per plane, MSE
over all samples of all frames); at one frame per field (--rate field) output frame 2k keeps the top
field and 2k+1 the bottom one, and both are compared with the whole progressive sequence.
Method 2008 ("try") leaves luma woven: it is the weave baseline. ffmpeg's yadif, bwdif and w3fdif,
at the same rates with parity=tff, are measured the same way by ffmpeg's psnr filter (also the MSE
over all frames).

Contents: ffmpeg's testsrc2 at 1920x1080 (at 50 frames/s, and its default 25 frames/s taken as
50, which doubles the motion between the fields), SMPTE HD bars with moving text and a mandelbrot zoom at
720x576, and pans, a zoom and a moving object over photographs of Debian's mate-backgrounds package
(/usr/share/backgrounds/mate; `apt-get install mate-backgrounds`), rendered at twice the size and
scaled down (so motion is in half pixels) with temporal noise. Photograph rows are skipped with a
note when the files are missing.

Camera footage at its native resolution: the clips of Debian's opencv-doc package
(/usr/share/doc/opencv-doc; `apt-get install opencv-doc`): vtest.avi (a street with walkers,
768x576), tree.avi (a tree in the wind, 320x240), box.mp4 and cup.mp4 (hand-held, 640x480), and
Megamind.avi (a film trailer, 720x528, rendered rather than filmed). Each clip's frames, decoded by
ffmpeg, are taken as the 50 frames/s progressive sequence and interlaced as above; rows of missing
clips are skipped with a note. The mean over the camera rows is printed beside the mean over all.

Prints markdown tables: luma PSNR (methods x contents, mean and worst over the contents), and chroma.
Exit codes: 0 tables printed, 1 ffmpeg or the tool failed, 2 bad usage or missing programs.
"""
import argparse
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
METHODS = [
    ("0", "0 line average"),
    ("2002", "2002 field SAD, 2-tap"),
    ("2003", "2003 frame SAD, 2-tap"),
    ("2004", "2004 field SAD, 4-tap"),
    ("2005", "2005 frame SAD, 4-tap"),
    ("2006", "2006 pair, 4-tap"),
    ("2007", "2007 pair, 2-tap"),
    ("2008", "2008 try (weave)"),
    ("3003", "3003 frame SAD, clamped"),
]
# ffmpeg's deinterlacers at one frame per input frame and at one per field
PEERS = [
    ("yadif", {"frame": "yadif=mode=send_frame:parity=tff",
               "field": "yadif=mode=send_field:parity=tff"}),
    ("bwdif", {"frame": "bwdif=mode=send_frame:parity=tff",
               "field": "bwdif=mode=send_field:parity=tff"}),
    ("w3fdif", {"frame": "w3fdif=mode=frame:parity=tff", "field": "w3fdif=mode=field:parity=tff"}),
]
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
PHOTO_DIR = "/usr/share/backgrounds/mate"
CLIP_DIR = "/usr/share/doc/opencv-doc"
# (name, description, path under CLIP_DIR, width, height, filmed by a camera)
CLIPS = [
    ("street 576", "opencv-doc vtest.avi: a street with walkers, fixed camera",
     "examples/data/vtest.avi", 768, 576, True),
    ("tree 240", "opencv-doc tree.avi: a tree in the wind", "examples/data/tree.avi", 320, 240,
     True),
    ("box 480", "opencv-doc box.mp4: a box on a table, hand-held camera",
     "opencv4/html/box.mp4.gz", 640, 480, True),
    ("cup 480", "opencv-doc cup.mp4: a cup, hand-held camera", "opencv4/html/cup.mp4.gz", 640,
     480, True),
    ("trailer 528", "opencv-doc Megamind.avi: an animated film's trailer",
     "examples/data/Megamind.avi", 720, 528, False),
]
NOISE = "noise=c0s=4:c1s=2:c2s=2:allf=t"  # temporal (per-frame) noise, like a camera's


class Failure(Exception):
    pass


def run(cmd, what):
    proc = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if proc.returncode != 0:
        tail = proc.stderr.strip().splitlines()[-3:]
        raise Failure(f"{what} failed (exit {proc.returncode}): {' | '.join(tail)}")
    return proc


def probe_size(path):
    out = run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
               "stream=width,height", "-of", "csv=p=0", path], f"ffprobe {path}").stdout
    w, h = out.strip().split(",")[:2]
    return int(w), int(h)


def cover(photo, w, h):
    """ffmpeg scale arguments that make the photograph cover at least w x h."""
    pw, ph = probe_size(photo)
    f = max(w / pw, h / ph) * 1.001
    sw, sh = int(pw * f + 1) // 2 * 2, int(ph * f + 1) // 2 * 2
    return sw, sh


def photo(dirname, name):
    path = os.path.join(dirname, name)
    return path if os.path.isfile(path) else None


def contents(n, photos, clips):
    """(name, description, width, height, ffmpeg input and filter arguments or a reason to skip)."""
    out = []
    for name, desc, rel, w, h, _ in CLIPS:
        path = os.path.join(clips, rel)
        # Each decoded frame is one frame of the 50/s sequence: no frame is repeated to make up
        # the clip's own lower rate (repeated frames would weave into progressive pictures).
        out.append((name, desc, w, h, ["-i", path, "-vf", "settb=1/50,setpts=N"]
                    if os.path.isfile(path) else f"no {path}"))
    out.append(("testsrc2 1080", "ffmpeg testsrc2 at 50 frames/s, 1920x1080", 1920, 1080,
                ["-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=50"]))
    # testsrc2's own default rate, 25 frames/s, taken as 50 frames/s: twice the motion per field.
    out.append(("testsrc2 fast 1080",
                "ffmpeg testsrc2 at its default 25 frames/s, frames taken as 50/s (2x motion)",
                1920, 1080, ["-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=25,setpts=N/(50*TB)"]))
    text = (f"drawtext=fontfile={FONT}:text='LIBDEINTERLACE 576i':fontsize=56:fontcolor=white:"
            "box=1:boxcolor=black@0.6:x=w-mod(n*6\\,w+tw):y=h/2+150*sin(n/15)")
    out.append(("bars+text 576", "SMPTE HD bars, text moving 6 px/frame across and up and down",
                720, 576, ["-f", "lavfi", "-i", "smptehdbars=s=720x576:r=50", "-vf", text]
                if os.path.isfile(FONT) else f"no font {FONT}"))
    out.append(("mandelbrot 576", "ffmpeg mandelbrot zoom, 720x576", 720, 576,
                ["-f", "lavfi", "-i", "mandelbrot=s=720x576:r=50"]))

    def still(name):
        return ["-loop", "1", "-framerate", "50", "-i", name]

    dune = photo(photos, "nature/Dune.jpg")
    if dune:
        sw, sh = cover(dune, 1440 + 5 * n, 1152 + 3 * n)
        vf = (f"scale={sw}:{sh},crop=1440:1152:x='n*5':y='n*3',scale=720:576:flags=area,{NOISE}")
        out.append(("photo pan 576", "grass (Dune.jpg) panned 2.5 px/frame across, 1.5 down",
                    720, 576, still(dune) + ["-vf", vf]))
    else:
        out.append(("photo pan 576", "", 720, 576, f"no {photos}/nature/Dune.jpg"))

    drops = photo(photos, "nature/RainDrops.jpg")
    if drops:
        sw, sh = cover(drops, 1440, 1152)
        vf = (f"scale=w='{sw}*(1+0.004*n)':h='{sh}*(1+0.004*n)':eval=frame:flags=bicubic,"
              f"crop=1440:1152,scale=720:576:flags=area,{NOISE}")
        out.append(("photo zoom 576", "leaves with drops (RainDrops.jpg), zoom in 0.4 %/frame",
                    720, 576, still(drops) + ["-vf", vf]))
    else:
        out.append(("photo zoom 576", "", 720, 576, f"no {photos}/nature/RainDrops.jpg"))

    garden, bird = photo(photos, "nature/Garden.jpg"), photo(photos, "nature/LadyBird.jpg")
    if garden and bird:
        sw, sh = cover(garden, 1440, 1152)
        bw, bh = cover(bird, 640, 400)
        fc = (f"[0]scale={sw}:{sh},crop=1440:1152[bg];[1]scale={bw}:{bh},crop=640:400[fg];"
              f"[bg][fg]overlay=x='mod(400+n*7\\,1440+640)-640':y='200+n*3':eof_action=repeat,"
              f"scale=720:576:flags=area,{NOISE}")
        out.append(("photo object 576",
                    "still flower (Garden.jpg), a ladybird photo crossing 3.5 px/frame, 1.5 down",
                    720, 576, still(garden) + still(bird) + ["-filter_complex", fc]))
    else:
        out.append(("photo object 576", "", 720, 576, f"no {photos}/nature/Garden.jpg, LadyBird.jpg"))

    eleph = photo(photos, "abstract/Elephants_5640x3172.jpg")
    if eleph:
        sw, sh = cover(eleph, 3840 + 6 * n, 2160 + 4 * n)
        vf = (f"scale={sw}:{sh},crop=3840:2160:x='n*6':y='n*4',scale=1920:1080:flags=area,{NOISE}")
        out.append(("photo pan 1080", "painting (Elephants_5640x3172.jpg) panned 3 px/frame, 2 down",
                    1920, 1080, still(eleph) + ["-vf", vf]))
    else:
        out.append(("photo pan 1080", "", 1920, 1080,
                    f"no {photos}/abstract/Elephants_5640x3172.jpg"))
    return out


def unpacked(args, work):
    """args with a gzip-compressed input file unpacked into work (ffmpeg reads no .gz)."""
    out = list(args)
    for k, a in enumerate(out):
        if k > 0 and out[k - 1] == "-i" and a.endswith(".gz"):
            dst = os.path.join(work, os.path.basename(a)[:-3])
            with gzip.open(a, "rb") as src, open(dst, "wb") as f:
                shutil.copyfileobj(src, f)
            out[k] = dst
    return out


def make_sequences(args, work, n):
    """Writes progressive.y4m, truth.y4m (its even frames) and interlaced.y4m into work."""
    args = unpacked(args, work)
    prog = os.path.join(work, "progressive.y4m")
    run(["ffmpeg", "-nostdin", "-v", "error", "-y"] + args +
        ["-frames:v", str(n), "-pix_fmt", "yuv420p", "-r", "50", "-f", "yuv4mpegpipe", prog],
        "ffmpeg (making the progressive sequence)")
    truth = os.path.join(work, "truth.y4m")
    inter = os.path.join(work, "interlaced.y4m")
    run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-i", prog, "-vf", "framestep=2",
         "-f", "yuv4mpegpipe", truth], "ffmpeg framestep")
    run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-i", prog, "-vf",
         "tinterlace=interleave_top,setfield=tff", "-f", "yuv4mpegpipe", inter],
        "ffmpeg tinterlace")
    return prog, truth, inter


PSNR_TOOL = re.compile(r"PSNR Y (\S+) U (\S+) V (\S+) dB")
PSNR_FFMPEG = re.compile(r"PSNR y:(\S+) u:(\S+) v:(\S+)")


def to_db(s):
    return float("inf") if s == "inf" else float(s)


def tool_psnr(tool, method, rate, truth, inter):
    proc = run([tool, "-q", "-m", method, "--keep", "top", "--rate", rate, "--psnr", truth, inter,
                os.devnull], f"deinterlace -m {method} --rate {rate}")
    m = PSNR_TOOL.search(proc.stderr + proc.stdout)
    if not m:
        raise Failure(f"deinterlace -m {method}: no PSNR line in its output")
    return tuple(to_db(x) for x in m.groups())


def peer_psnr(flt, truth, inter, keep=None):
    """The peer's PSNR; with keep, its output is also written there as y4m."""
    if keep is None:
        graph, out = f"[0]{flt}[d];[d][1]psnr", ["-f", "null", "-"]
    else:
        graph = f"[0]{flt},split[d][o];[d][1]psnr[s]"
        out = ["-map", "[o]", "-f", "yuv4mpegpipe", "-y", keep, "-map", "[s]", "-f", "null", "-"]
    proc = run(["ffmpeg", "-nostdin", "-hide_banner", "-i", inter, "-i", truth, "-lavfi", graph] +
               out, f"ffmpeg {flt}")
    m = PSNR_FFMPEG.search(proc.stderr)
    if not m:
        raise Failure(f"ffmpeg {flt}: no PSNR line in its output")
    return tuple(to_db(x) for x in m.groups())


def fmt(x):
    return "inf" if x == float("inf") else f"{x:.2f}"


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--tool", default=os.path.join(ROOT, "build/default/tools/deinterlace"))
    ap.add_argument("--frames", type=int, default=100,
                    help="progressive frames per content at 50/s, a multiple of 4 "
                    "(default 100: 50 interlaced)")
    ap.add_argument("--photos", default=PHOTO_DIR, help="mate-backgrounds folder")
    ap.add_argument("--clips", default=CLIP_DIR, help="opencv-doc folder (camera footage)")
    ap.add_argument("--only", help="comma-separated content names (e.g. 'testsrc2 1080')")
    ap.add_argument("--rates", default="frame,field",
                    help="frame (one output frame per input frame), field (one per field) or both")
    ap.add_argument("--no-peers", action="store_true", help="skip ffmpeg's deinterlacers")
    ap.add_argument("--keep-files", action="store_true", help="keep the sequences")
    ap.add_argument("--workdir", default=os.path.join(ROOT, "build"),
                    help="where the temporary folder goes (default build/)")
    a = ap.parse_args()
    if a.frames < 4 or a.frames % 4:
        # an even number of interlaced frames, so 2006 and 2007 never pair a frame with itself
        ap.error("--frames must be a multiple of 4")
    rates = [r.strip() for r in a.rates.split(",")]
    if not rates or any(r not in ("frame", "field") for r in rates):
        ap.error("--rates takes frame, field or frame,field")
    for prog in ("ffmpeg", "ffprobe"):
        if not shutil.which(prog):
            print(f"quality.py: {prog} not found on PATH (apt-get install ffmpeg)", file=sys.stderr)
            return 2
    if not os.access(a.tool, os.X_OK):
        print(f"quality.py: no tool at {a.tool} (build it: cmake --workflow --preset default)",
              file=sys.stderr)
        return 2

    os.makedirs(a.workdir, exist_ok=True)
    work = tempfile.mkdtemp(prefix="quality-", dir=a.workdir)
    wanted = set(s.strip() for s in a.only.split(",")) if a.only else None
    rows = [(m, name) for m, name in METHODS]
    if not a.no_peers:
        rows += [(p, f"ffmpeg {p}") for p, _ in PEERS]
    results = {}  # (rate, content, row key) -> (y, u, v)
    done = []
    try:
        for name, desc, w, h, source in contents(a.frames, a.photos, a.clips):
            if wanted is not None and name not in wanted:
                continue
            if isinstance(source, str):
                print(f"quality.py: skipping '{name}': {source}", file=sys.stderr)
                continue
            print(f"quality.py: {name}: {desc}", file=sys.stderr)
            files = make_sequences(source, work, a.frames)
            prog, even, inter = files
            for rate in rates:
                truth = even if rate == "frame" else prog
                for m, _ in METHODS:
                    results[(rate, name, m)] = tool_psnr(a.tool, m, rate, truth, inter)
                if not a.no_peers:
                    for p, flt in PEERS:
                        # kept files: the peers' frames at one per input frame, beside the truth
                        out = (os.path.join(work, f"{p}.y4m")
                               if a.keep_files and rate == "frame" else None)
                        results[(rate, name, p)] = peer_psnr(flt[rate], truth, inter, out)
                        if out:
                            files = files + (out,)
            if a.keep_files:
                keep = os.path.join(work, name.replace(" ", "_").replace("+", "_"))
                os.makedirs(keep)
                for f in files:
                    os.rename(f, os.path.join(keep, os.path.basename(f)))
            else:
                for f in files:
                    os.remove(f)
            done.append((name, desc))
    except Failure as e:
        print(f"quality.py: {e}", file=sys.stderr)
        return 1
    finally:
        if not a.keep_files:
            shutil.rmtree(work, ignore_errors=True)
        else:
            print(f"quality.py: sequences kept in {work}", file=sys.stderr)
    if not done:
        print("quality.py: no content was measured", file=sys.stderr)
        return 2

    names = [n for n, _ in done]
    camera = [n for n in names if any(c[0] == n and c[5] for c in CLIPS)]
    mean = lambda xs: sum(xs) / len(xs)
    for rate in rates:
        r = lambda n, key: results[(rate, n, key)]
        if rate == "frame":
            print(f"Luma PSNR (dB) against the progressive truth, one output frame per input frame "
                  f"(top field kept), {a.frames // 2} frames per content\n")
        else:
            print(f"Luma PSNR (dB) against the progressive truth, one output frame per field "
                  f"(--rate field), {a.frames} frames per content\n")
        extra = " camera mean |" if camera else ""
        print("| method | " + " | ".join(names) + " | mean | worst |" + extra)
        print("|---|" + "---:|" * (len(names) + 2 + (1 if camera else 0)))
        for key, label in rows:
            ys = [r(n, key)[0] for n in names]
            cells = f" {fmt(mean([r(n, key)[0] for n in camera]))} |" if camera else ""
            print(f"| {label} | " + " | ".join(fmt(y) for y in ys) +
                  f" | {fmt(mean(ys))} | {fmt(min(ys))} |" + cells)

        print(f"\nChroma PSNR (dB), U / V, --rate {rate}\n")
        # Methods whose chroma differs from line averaging get rows of their own.
        own = [(m, label) for m, label in METHODS
               if m != "0" and any(r(n, m)[1:] != r(n, "0")[1:] for n in names)]
        chroma_rows = [("0", "tool, line averaging (every other method)")] + own
        if not a.no_peers:
            chroma_rows += [(p, f"ffmpeg {p}") for p, _ in PEERS]
        extra = " camera mean |" if camera else ""
        print("| chroma | " + " | ".join(names) + " |" + extra)
        print("|---|" + "---:|" * (len(names) + (1 if camera else 0)))
        for key, label in chroma_rows:
            cells = [f"{fmt(r(n, key)[1])} / {fmt(r(n, key)[2])}" for n in names]
            if camera:
                cells.append(f"{fmt(mean([r(n, key)[1] for n in camera]))} / "
                             f"{fmt(mean([r(n, key)[2] for n in camera]))}")
            print(f"| {label} | " + " | ".join(cells) + " |")
        print()
    print("Contents:\n")
    for n, d in done:
        print(f"- {n}: {d}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
