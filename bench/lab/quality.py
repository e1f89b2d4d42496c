#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""quality.py: luma and chroma PSNR of every method and ffmpeg's peers against a progressive truth.

Usage: bench/lab/quality.py [--tool PATH] [--frames N] [--rates frame,field] [--sets NAME,...]
                            [--footage DIR] [--fetch] [--photos DIR] [--only NAME,...]
                            [--methods ID,...] [--no-peers] [--keep-files] [--workdir DIR]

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

Sets of content (--sets, all three unless told):
  tuning     camera footage, rendered content and a screencast from Debian packages: the set that
             formulas and thresholds are chosen on;
  held-out   other clips of the same kinds from other packages, for reporting a choice made on the
             tuning set, never for making it;
  synthetic  ffmpeg's testsrc2 at 1920x1080 (at 50 frames/s, and its default 25 frames/s taken as
             50, which doubles the motion between the fields), SMPTE HD bars with moving text and a
             mandelbrot zoom at 720x576, and pans, a zoom and a moving object over photographs of
             Debian's mate-backgrounds package (--photos; rows skipped with a note when missing),
             rendered at twice the size and scaled down (so motion is in half pixels) with temporal
             noise.
Clips are taken at their native resolution (a last odd row or column cropped) from the packages
unpacked under --footage (default ~/.cache/deinterlace/footage: DIR/root/usr/...); --fetch runs
`apt-get download` and `dpkg-deb -x` there for the packages that are missing (root, or a user apt
lets download). Each decoded frame is one frame of the 50/s progressive sequence; a frame identical
to the one before it (a source that repeats frames to make up its rate) is dropped, so no two
consecutive frames are the same, and the count dropped is printed with the clip.

Prints markdown tables per set and rate: luma PSNR (a row per clip, a column per method and peer,
the camera mean and worst and the mean of the other rows below), then chroma (the mean of U's and
V's PSNR, per clip). --keep-files leaves each content's folder, SET/KIND@NAME (interlaced.y4m,
truth.y4m, progressive.y4m, and the outputs of 2003 and 3003 and of the peers at both rates, such as
3003-field.y4m and bwdif-frame.y4m), for bench/lab's programs.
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
FOOTAGE_DIR = os.path.expanduser("~/.cache/deinterlace/footage")
DOC = "usr/share/doc"
# (set, name, kind, Debian package, file in the package, what it shows, frames decoded from it).
# Kinds: camera (filmed), rendered (animation, games, titles), screencast.
FOOTAGE = [
    ("tuning", "street 576", "camera", "opencv-doc", f"{DOC}/opencv-doc/examples/data/vtest.avi",
     "a street with walkers, fixed camera, 768x576"),
    ("tuning", "box 480", "camera", "opencv-doc", f"{DOC}/opencv-doc/opencv4/html/box.mp4.gz",
     "a box on a table, hand-held camera, 640x480"),
    ("tuning", "city pan 404", "camera", "python-kivy-examples",
     "usr/share/kivy-examples/widgets/cityCC0.mpg",
     "towers of a city at night, the camera panning and tilting, 720x405 (last row cropped)"),
    ("tuning", "diver 480", "camera", "pd-extendedview", f"{DOC}/pd-extendedview/media/diver.mov",
     "under water, a hand-held camera drifting over the sea floor: soft and noisy, 640x480 MJPEG"),
    ("tuning", "coin grey 320", "camera", "node-opencv",
     f"{DOC}/node-opencv/examples/files/motion.mov",
     "a coin pushed over a table, fixed camera, grey (chroma flat), 568x320"),
    ("tuning", "lab ball 240", "camera", "python3-mecavideo",
     "usr/share/pymecavideo/data/video/balle1-vp9.avi",
     "a ball falling in a classroom, fixed camera, a dark first and last sensor row, 320x240"),
    ("tuning", "webcam 120", "camera", "kphotoalbum", "usr/share/kphotoalbum/demo/movie.avi",
     "a man talking to a webcam: small, noisy, 160x120 MJPEG"),
    ("tuning", "trailer 528", "rendered", "opencv-doc",
     f"{DOC}/opencv-doc/examples/data/Megamind.avi",
     "an animated film's trailer, 720x528"),
    ("tuning", "dice 240", "rendered", "gem-doc", "usr/share/gem/examples/data/alea.mpg",
     "rendered dice tumbling on black, 320x240"),
    ("tuning", "desktop 768", "screencast", "gnome-user-docs",
     "usr/share/help/C/gnome-help/figures/display-dual-monitors.webm",
     "a desktop's display settings being changed, the pointer moving, 1024x768"),
    ("held-out", "tree 240", "camera", "opencv-doc", f"{DOC}/opencv-doc/examples/data/tree.avi",
     "a tree in the wind, fixed camera, 320x240"),
    ("held-out", "cup 480", "camera", "opencv-doc", f"{DOC}/opencv-doc/opencv4/html/cup.mp4.gz",
     "a cup on a table, hand-held camera, 640x480"),
    ("held-out", "launch 360", "camera", "renpy-demo",
     "usr/share/games/renpy/demo/game/oa4_launch.webm",
     "a rocket on its pad and its launch, cameras following it, 640x360"),
    ("held-out", "film 1906 160", "camera", "python-nbsphinx-doc",
     f"{DOC}/python-nbsphinx/html/www/wikimediacommons/Shepard_Calais_1906_FrenchGP.ogv",
     "a 1906 motor race filmed on a road: grey, soft, grainy, 214x160"),
    ("held-out", "dog 1080", "camera", "forensics-samples-files",
     "usr/share/forensics-samples/original-files/movie1/VID_20191220_170832.mp4",
     "a dog on a floor, a hand-held phone, 1920x1080"),
    ("held-out", "cockatoo 720", "camera", "python3-imageio",
     "usr/lib/python3/dist-packages/imageio/resources/images/cockatoo.mp4",
     "a cockatoo close up, hand-held camera, 1280x720"),
    ("held-out", "ball throw 576", "camera", "python3-mecavideo",
     "usr/share/pymecavideo/data/video/balle-jbart.mp4",
     "a ball thrown in front of a board, fixed camera, 720x576"),
    ("held-out", "animation 352", "rendered", "openboard-common",
     "usr/share/openboard/library/videos/wannaworktogether.mp4",
     "a flat-coloured animated short with titles, 480x352"),
    ("held-out", "teapot 256", "rendered", "gem-doc", "usr/share/gem/examples/data/anim-1.mov",
     "a rendered teapot and objects turning, 256x256 MJPEG"),
    ("held-out", "terminal 720", "screencast", "forensics-samples-files",
     "usr/share/forensics-samples/original-files/movie2/movie-hello.mp4",
     "a terminal being typed in, a webcam picture beside it, a bright last row, 1280x720"),
]
SETS = ("tuning", "held-out", "synthetic")
NOISE = "noise=c0s=4:c1s=2:c2s=2:allf=t"  # temporal (per-frame) noise, like a camera's


class Failure(Exception):
    pass


def run(cmd, what, cwd=None):
    proc = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, cwd=cwd)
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


def footage_path(footage, rel):
    return os.path.join(footage, "root", rel)


def fetch(footage, packages):
    """Downloads and unpacks the packages into footage/root (apt-get download, dpkg-deb -x)."""
    debs = os.path.join(footage, "debs")
    os.makedirs(debs, exist_ok=True)
    run(["apt-get", "download"] + sorted(packages), "apt-get download", cwd=debs)
    for deb in sorted(os.listdir(debs)):
        if deb.endswith(".deb") and deb.split("_")[0] in packages:
            run(["dpkg-deb", "-x", os.path.join(debs, deb), os.path.join(footage, "root")],
                f"dpkg-deb -x {deb}")


def clips(footage, wanted_sets):
    """(set, name, kind, description, ffmpeg input and filter arguments or a reason to skip)."""
    out = []
    for group, name, kind, package, rel, desc in FOOTAGE:
        if group not in wanted_sets:
            continue
        path = footage_path(footage, rel)
        # Each decoded frame is one frame of the 50/s sequence (no frame repeated to make up the
        # clip's own rate); a last odd row or column is cropped, so that 4:2:0 fields pair up.
        vf = "crop=trunc(iw/2)*2:trunc(ih/2)*2:0:0,settb=1/50,setpts=N"
        out.append((group, name, kind, f"{package} {rel.split('/')[-1]}: {desc}",
                    ["-i", path, "-fps_mode", "passthrough", "-vf", vf]
                    if os.path.isfile(path)
                    else f"no {path} (--fetch, or apt-get install {package})"))
    return out


def synthetic(n, photos):
    """(name, description, width, height, ffmpeg input and filter arguments or a reason to skip)."""
    out = []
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


def y4m_frames(path):
    """The header line and the frames (bytes after each FRAME line) of a 4:2:0 y4m file."""
    with open(path, "rb") as f:
        data = f.read()
    end = data.index(b"\n")
    header = data[:end + 1]
    fields = header.split()
    w = next(int(x[1:]) for x in fields if x.startswith(b"W"))
    h = next(int(x[1:]) for x in fields if x.startswith(b"H"))
    size = w * h + 2 * ((w + 1) // 2) * ((h + 1) // 2)
    frames, at = [], end + 1
    while at < len(data):
        line = data.index(b"\n", at)
        frames.append(data[line + 1:line + 1 + size])
        at = line + 1 + size
    return header, frames


def make_sequences(args, work, n, distinct=False):
    """Writes progressive.y4m, truth.y4m (its even frames) and interlaced.y4m into work; with
    distinct, a frame equal to the one before it is dropped first. Returns the files, the
    progressive frames kept (a multiple of 4, at most n) and the repeats dropped."""
    args = unpacked(args, work)
    prog = os.path.join(work, "progressive.y4m")
    run(["ffmpeg", "-nostdin", "-v", "error", "-y"] + args +
        ["-frames:v", str(2 * n if distinct else n), "-pix_fmt", "yuv420p", "-r", "50",
         "-f", "yuv4mpegpipe", prog], "ffmpeg (making the progressive sequence)")
    dropped = 0
    if distinct:
        header, frames = y4m_frames(prog)
        kept = [f for k, f in enumerate(frames) if k == 0 or f != frames[k - 1]]
        dropped = len(frames) - len(kept)
        kept = kept[:min(n, len(kept) // 4 * 4)]
        if len(kept) < 8:
            raise Failure(f"{prog}: fewer than 8 distinct frames")
        assert all(kept[k] != kept[k - 1] for k in range(1, len(kept)))
        with open(prog, "wb") as f:
            f.write(header)
            for frame in kept:
                f.write(b"FRAME\n" + frame)
        n = len(kept)
    truth = os.path.join(work, "truth.y4m")
    inter = os.path.join(work, "interlaced.y4m")
    run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-i", prog, "-vf", "framestep=2",
         "-f", "yuv4mpegpipe", truth], "ffmpeg framestep")
    run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-i", prog, "-vf",
         "tinterlace=interleave_top,setfield=tff", "-f", "yuv4mpegpipe", inter],
        "ffmpeg tinterlace")
    return (prog, truth, inter), n, dropped


PSNR_TOOL = re.compile(r"PSNR Y (\S+) U (\S+) V (\S+) dB")
PSNR_FFMPEG = re.compile(r"PSNR y:(\S+) u:(\S+) v:(\S+)")


def to_db(s):
    return float("inf") if s == "inf" else float(s)


def tool_psnr(tool, method, rate, truth, inter, keep=None):
    """The tool's PSNR; with keep, its output is also written there."""
    proc = run([tool, "-q", "-m", method, "--keep", "top", "--rate", rate, "--psnr", truth, inter,
                keep or os.devnull], f"deinterlace -m {method} --rate {rate}")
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
                    "(default 100: 50 interlaced; fewer when a clip is shorter)")
    ap.add_argument("--sets", default=",".join(SETS), help="tuning, held-out, synthetic")
    ap.add_argument("--footage", default=FOOTAGE_DIR,
                    help="where the clips' packages are unpacked (DIR/root)")
    ap.add_argument("--fetch", action="store_true",
                    help="download and unpack the clips' packages that are missing")
    ap.add_argument("--photos", default=PHOTO_DIR, help="mate-backgrounds folder")
    ap.add_argument("--only", help="comma-separated content names (e.g. 'testsrc2 1080')")
    ap.add_argument("--methods", help="comma-separated method ids (default: all)")
    ap.add_argument("--rates", default="frame,field",
                    help="frame (one output frame per input frame), field (one per field) or both")
    ap.add_argument("--no-peers", action="store_true", help="skip ffmpeg's deinterlacers")
    ap.add_argument("--keep-files", action="store_true", help="keep the sequences")
    ap.add_argument("--workdir", default=os.path.join(ROOT, "build"),
                    help="where the temporary folder goes (default build/)")
    a = ap.parse_args()
    if a.frames < 8 or a.frames % 4:
        # an even number of interlaced frames, so 2006 and 2007 never pair a frame with itself
        ap.error("--frames must be a multiple of 4, at least 8")
    rates = [r.strip() for r in a.rates.split(",")]
    if not rates or any(r not in ("frame", "field") for r in rates):
        ap.error("--rates takes frame, field or frame,field")
    sets = [x.strip() for x in a.sets.split(",")]
    if not sets or any(x not in SETS for x in sets):
        ap.error("--sets takes tuning, held-out and synthetic")
    methods = METHODS
    if a.methods:
        ids = [m.strip() for m in a.methods.split(",")]
        methods = [m for m in METHODS if m[0] in ids]
        if len(methods) != len(ids):
            ap.error("--methods: unknown method id (" + ", ".join(m for m, _ in METHODS) + ")")
    for prog in ("ffmpeg", "ffprobe"):
        if not shutil.which(prog):
            print(f"quality.py: {prog} not found on PATH (apt-get install ffmpeg)", file=sys.stderr)
            return 2
    if not os.access(a.tool, os.X_OK):
        print(f"quality.py: no tool at {a.tool} (build it: cmake --workflow --preset default)",
              file=sys.stderr)
        return 2
    if a.fetch:
        missing = {pkg for group, _, _, pkg, rel, _ in FOOTAGE
                   if group in sets and not os.path.isfile(footage_path(a.footage, rel))}
        try:
            if missing:
                fetch(a.footage, missing)
        except Failure as e:
            print(f"quality.py: {e}", file=sys.stderr)
            return 1

    wanted = set(x.strip() for x in a.only.split(",")) if a.only else None
    todo = clips(a.footage, sets)
    if "synthetic" in sets:
        todo += [("synthetic", name, "synthetic", desc, source)
                 for name, desc, _, _, source in synthetic(a.frames, a.photos)]
    os.makedirs(a.workdir, exist_ok=True)
    work = tempfile.mkdtemp(prefix="quality-", dir=a.workdir)
    peers = [] if a.no_peers else PEERS
    columns = [(m, m) for m, _ in methods] + [(p, p) for p, _ in peers]
    results = {}  # (rate, content, column) -> (y, u, v)
    done = []     # (set, name, kind, description, interlaced frames, repeats dropped)
    try:
        for group, name, kind, desc, source in todo:
            if wanted is not None and name not in wanted:
                continue
            if isinstance(source, str):
                print(f"quality.py: skipping '{name}': {source}", file=sys.stderr)
                continue
            print(f"quality.py: {name}: {desc}", file=sys.stderr)
            files, n, dropped = make_sequences(source, work, a.frames, group != "synthetic")
            prog, even, inter = files
            for rate in rates:
                truth = even if rate == "frame" else prog
                for m, _ in methods:
                    # kept files: the outputs of 2003 and 3003 (the lab's references)
                    out = (os.path.join(work, f"{m}-{rate}.y4m")
                           if a.keep_files and m in ("2003", "3003") else None)
                    results[(rate, name, m)] = tool_psnr(a.tool, m, rate, truth, inter, out)
                    if out:
                        files = files + (out,)
                for p, flt in peers:
                    out = os.path.join(work, f"{p}-{rate}.y4m") if a.keep_files else None
                    results[(rate, name, p)] = peer_psnr(flt[rate], truth, inter, out)
                    if out:
                        files = files + (out,)
            if a.keep_files:
                folder = kind + "@" + name.replace(" ", "_").replace("+", "_")
                keep = os.path.join(work, group, folder)
                os.makedirs(keep)
                for f in files:
                    os.rename(f, os.path.join(keep, os.path.basename(f)))
            else:
                for f in files:
                    os.remove(f)
            done.append((group, name, kind, desc, n // 2, dropped))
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

    mean = lambda xs: sum(xs) / len(xs)
    planes = [("Luma", lambda t: t[0]), ("Chroma (mean of U and V)", lambda t: (t[1] + t[2]) / 2)]
    for group in sets:
        rows = [d for d in done if d[0] == group]
        if not rows:
            continue
        for rate in rates:
            for plane, value in planes:
                what = ("one output frame per input frame (top field kept)" if rate == "frame"
                        else "one output frame per field (--rate field)")
                print(f"{plane} PSNR (dB), {group} set, {what}\n")
                print("| content | kind | " + " | ".join(c for c, _ in columns) + " |")
                print("|---|---|" + "---:|" * len(columns))
                for _, name, kind, _, _, _ in rows:
                    print(f"| {name} | {kind} | " + " | ".join(
                        fmt(value(results[(rate, name, key)])) for key, _ in columns) + " |")
                for label, kinds, agg in (("camera mean", ("camera",), mean),
                                          ("camera worst", ("camera",), min),
                                          ("mean of the others", ("rendered", "screencast",
                                                                  "synthetic"), mean)):
                    names = [r[1] for r in rows if r[2] in kinds]
                    if names:
                        print(f"| {label} | | " + " | ".join(
                            fmt(agg([value(results[(rate, n, key)]) for n in names]))
                            for key, _ in columns) + " |")
                print()
    print("Contents (interlaced frames measured; repeated source frames dropped):\n")
    for group, name, kind, desc, frames, dropped in done:
        print(f"- {group}, {name} ({kind}, {frames} frames, {dropped} repeats dropped): {desc}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
