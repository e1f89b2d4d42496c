# SPDX-License-Identifier: BSD-2-Clause
"""test_typing.py: the package's type hints hold under mypy --strict, and a user's typed code that
calls it as the guide does checks clean, while a wrong argument is caught."""

import os
import subprocess
import sys

import pytest

PACKAGE = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "deinterlace")

USER = """
import numpy as np
import numpy.typing as npt
import deinterlace

def rebuild(y: npt.NDArray[np.uint8], u: npt.NDArray[np.uint8], v: npt.NDArray[np.uint8],
            previous: npt.NDArray[np.uint8]) -> int:
    out = deinterlace.frame(y, u, v, method="field-sad-4tap", keep="bottom", reference=previous)
    deinterlace.frame(y, u, v, method=2006, partner=(previous, u.copy(), v.copy()))
    names = [m.name for m in deinterlace.methods()] + [deinterlace.version()]
    total = out[0].shape[0] + len(names) + deinterlace.method_id("bob")
    for fy, fu, fv in deinterlace.Stream([(y, u, v)], keep="per-frame", rate="field"):
        total += fy.shape[1] + (fu.shape[1] if fu is not None else 0)
    return total
"""


def _mypy(*args):
    if subprocess.run([sys.executable, "-m", "mypy", "--version"],
                      capture_output=True).returncode != 0:
        pytest.skip(f"{sys.executable} has no mypy (Debian: python3-mypy)")
    return subprocess.run([sys.executable, "-m", "mypy", "--strict", "--no-incremental",
                           "--cache-dir", os.devnull, *args], capture_output=True, text=True)


def test_the_package_and_a_typed_user_check_clean(tmp_path):
    user = tmp_path / "user.py"
    user.write_text(USER)
    result = _mypy(PACKAGE, str(user))
    assert result.returncode == 0, result.stdout + result.stderr


def test_a_wrong_argument_is_caught(tmp_path):
    user = tmp_path / "user.py"
    user.write_text(USER + "\ndeinterlace.frame([[0]], method=1.5)\n")
    result = _mypy(PACKAGE, str(user))
    assert result.returncode == 1
    assert 'Argument 1 to "frame" has incompatible type' in result.stdout, result.stdout
    assert 'Argument "method" to "frame" has incompatible type "float"' in result.stdout
