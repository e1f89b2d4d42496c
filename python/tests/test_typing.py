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
    # Chroma given comes back as arrays; a grey frame's as None.
    chroma: npt.NDArray[np.uint8] = deinterlace.frame(y, u, v, method="bob")[1]
    grey: None = deinterlace.frame(y, method="bob")[2]
    return total + chroma.shape[0] + (grey is None)
"""

# Calls a type checker refuses: (the call, what mypy says of it). frame() is overloaded (its
# chroma comes back as arrays when given), so mypy names the types of the arguments no variant
# takes: here a list for y and a float for the method, and a str outside keep's.
WRONG_CALLS = [
    ("deinterlace.frame([[0]], method=1.5)",
     'No overload variant of "frame" matches argument types "List[List[int]]", "float"'),
    ('deinterlace.frame(np.zeros((2, 2), np.uint8), keep="sideways")',
     'No overload variant of "frame" matches argument types'),
    ('deinterlace.Stream([], keep="first")', 'Argument "keep" to "Stream" has incompatible type'),
    ('deinterlace.Stream([], rate="double")', 'Argument "rate" to "Stream" has incompatible type'),
    ('deinterlace.Stream([], field_order="tb")',
     'Argument "field_order" to "Stream" has incompatible type'),
]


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


def test_wrong_arguments_are_caught(tmp_path):
    user = tmp_path / "user.py"
    calls = list(dict.fromkeys(call for call, _ in WRONG_CALLS))
    user.write_text(USER + "".join(f"\n{call}" for call in calls) + "\n")
    result = _mypy(PACKAGE, str(user))
    assert result.returncode == 1
    lines = result.stdout.splitlines()
    first = USER.count("\n") + 2
    for call, message in WRONG_CALLS:
        line = first + calls.index(call)
        assert any(f"user.py:{line}:" in text and message in text for text in lines), (
            call, result.stdout)
