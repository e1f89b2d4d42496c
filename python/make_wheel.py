#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""make_wheel.py: a wheel of the package that carries libdeinterlace.so.1 and
libdeinterlace-host.so.1, so that it needs only the C library (no installed libdeinterlace).

    make_wheel.py LIBRARY HOST_LIBRARY OUT_DIR

The package and the two libraries (under their sonames, in deinterlace/_libs) are staged in a
work folder beside OUT_DIR, with the _libpath.py that points the package at them, and pip builds
the wheel there without an index or an isolated build environment (Debian's setuptools and
wheel). Its tag is py3-none-<platform>: pure Python, but for this processor. Prints the wheel's
path. The CMake target python_wheel runs it for the build's libraries."""

import glob
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

# setup.py of the staged copy: the libraries make the wheel one platform's.
SETUP = '''\
from setuptools import setup
from wheel.bdist_wheel import bdist_wheel


class PlatformWheel(bdist_wheel):
    def finalize_options(self):
        super().finalize_options()
        self.root_is_pure = False

    def get_tag(self):
        return ("py3", "none", super().get_tag()[2])


setup(cmdclass={"bdist_wheel": PlatformWheel})
'''


def main() -> int:
    if len(sys.argv) != 4:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    library, host_library, out = (os.path.abspath(a) for a in sys.argv[1:])
    work = out + ".stage"
    shutil.rmtree(work, ignore_errors=True)
    shutil.copytree(os.path.join(HERE, "deinterlace"), os.path.join(work, "deinterlace"),
                    ignore=shutil.ignore_patterns("__pycache__", "_libpath.py"))
    for name in ("pyproject.toml", "README.md", "LICENSE"):
        shutil.copy(os.path.join(HERE, name), work)
    libs = os.path.join(work, "deinterlace", "_libs")
    os.makedirs(libs)
    # Under their sonames, the names the loader and the package look for.
    shutil.copy(library, os.path.join(libs, "libdeinterlace.so.1"))
    shutil.copy(host_library, os.path.join(libs, "libdeinterlace-host.so.1"))
    with open(os.path.join(work, "deinterlace", "_libpath.py"), "w") as f:
        f.write('"""_libpath.py: written by make_wheel.py: the wheel carries its libraries."""\n'
                'LIBDIR_FROM_PACKAGE = "_libs"\n')
    with open(os.path.join(work, "setup.py"), "w") as f:
        f.write(SETUP)
    os.makedirs(out, exist_ok=True)
    for old in glob.glob(os.path.join(out, "deinterlace-*.whl")):
        os.remove(old)
    done = subprocess.run([sys.executable, "-m", "pip", "wheel", "--no-index",
                           "--no-build-isolation", "--no-deps", "-w", out, work],
                          capture_output=True, text=True)
    if done.returncode != 0:
        print(done.stdout + done.stderr, file=sys.stderr)
        print("make_wheel: pip wheel failed", file=sys.stderr)
        return 1
    wheels = glob.glob(os.path.join(out, "deinterlace-*.whl"))
    if len(wheels) != 1:
        print(f"make_wheel: expected one wheel in {out}, found {wheels}", file=sys.stderr)
        return 1
    shutil.rmtree(work, ignore_errors=True)
    print(wheels[0])
    return 0


if __name__ == "__main__":
    sys.exit(main())
