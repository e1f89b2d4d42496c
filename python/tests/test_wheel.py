# SPDX-License-Identifier: BSD-2-Clause
"""test_wheel.py: the wheel make_wheel.py builds, installed into a fresh venv with pip and no
index, loads the libraries it carries and passes the binding's tests there, against the tool."""

import os
import subprocess
import sys

import pytest

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TESTS = os.path.join(SOURCE, "tests")


def _need(variable):
    value = os.environ.get(variable)
    if not value:
        pytest.skip(f"{variable} is not set (CTest sets it)")
    return value


def test_the_wheel_carries_its_libraries_and_passes_the_bindings_tests(tmp_path):
    library, host = _need("DEINTERLACE_LIBRARY"), _need("DEINTERLACE_HOST_LIBRARY")
    _need("DEINTERLACE_TOOL")
    made = subprocess.run([sys.executable, os.path.join(SOURCE, "make_wheel.py"), library, host,
                           str(tmp_path / "wheel")], capture_output=True, text=True)
    assert made.returncode == 0, made.stderr
    wheel = made.stdout.strip()
    assert os.path.basename(wheel).startswith("deinterlace-") and wheel.endswith(".whl")

    # Debian's numpy and pytest from the system; the libraries only from the wheel.
    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)],
                   check=True, capture_output=True)
    python = str(venv / "bin" / "python")
    env = {k: v for k, v in os.environ.items()
           if k not in ("DEINTERLACE_LIBRARY", "DEINTERLACE_HOST_LIBRARY", "PYTHONPATH",
                        "LD_LIBRARY_PATH")}
    installed = subprocess.run([python, "-m", "pip", "install", "--no-index", wheel], env=env,
                               capture_output=True, text=True)
    assert installed.returncode == 0, installed.stdout + installed.stderr

    report = subprocess.run(
        [python, "-c", "import os, importlib.metadata as m, deinterlace as d; "
         "print(os.path.realpath(d._library.lib._name)); "
         "print(os.path.realpath(d._library.host._name)); print(m.version('deinterlace'))"],
        env=env, cwd=tmp_path, capture_output=True, text=True)
    assert report.returncode == 0, report.stderr
    loaded, loaded_host, version = report.stdout.split()
    carried = os.path.join(str(venv), "lib")
    assert loaded.startswith(carried) and loaded.endswith("/deinterlace/_libs/libdeinterlace.so.1")
    assert os.path.dirname(loaded_host) == os.path.dirname(loaded)
    assert version == _need("DEINTERLACE_PROJECT_VERSION")

    # The helpers of the tests from the source; the package from the venv.
    tests = subprocess.run(
        [python, "-m", "pytest", "-q", "-p", "no:cacheprovider",
         os.path.join(TESTS, "test_frame.py"), os.path.join(TESTS, "test_stream.py")],
        env=dict(env, PYTHONPATH=TESTS), cwd=tmp_path, capture_output=True, text=True)
    assert tests.returncode == 0, tests.stdout[-4000:] + tests.stderr[-2000:]
    assert " passed" in tests.stdout.splitlines()[-1]
