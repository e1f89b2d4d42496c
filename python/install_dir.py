#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
# install_dir.py: prints where, relative to an install prefix, this interpreter imports packages from.
#
# Usage: python3 install_dir.py PREFIX
# The first of the interpreter's sys.path package folders below PREFIX/lib (Debian's python3:
# lib/python3.11/dist-packages for /usr/local, lib/python3/dist-packages for /usr), else the
# prefix scheme's lib/python3.X/site-packages (a venv's folder; for ~/.local, the user site).
import os
import sys
import sysconfig


def package_dir(prefix: str) -> str:
    prefix = os.path.abspath(prefix)
    for entry in filter(None, sys.path):
        relative = os.path.relpath(os.path.abspath(entry), prefix)
        if relative.split(os.sep)[0] in ("lib", "lib64") and \
                os.path.basename(entry) in ("site-packages", "dist-packages"):
            return relative
    scheme = sysconfig.get_path("purelib", "posix_prefix", vars={"base": prefix, "platbase": prefix})
    return os.path.relpath(scheme, prefix)


if __name__ == "__main__":
    print(package_dir(sys.argv[1]))
