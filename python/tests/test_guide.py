# SPDX-License-Identifier: BSD-2-Clause
"""test_guide.py: the Python examples of python/README.md, run as printed, in a folder where the
guide's ffmpeg command has made the file they read."""

import importlib.util
import os
import re
import shlex
import subprocess
import sys

import pytest

GUIDE = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "README.md")


def _blocks(language):
    text = open(GUIDE, encoding="utf-8").read()
    return re.findall(rf"^```{language}\n(.*?)^```$", text, re.DOTALL | re.MULTILINE)


EXAMPLES = _blocks("python")
# The commands of the guide that make the files its examples read.
MAKERS = [line for block in _blocks("sh") for line in block.splitlines()
          if line.startswith("ffmpeg ")]


def test_the_guide_has_examples_and_makes_their_file():
    assert len(EXAMPLES) >= 4 and MAKERS


@pytest.mark.parametrize("index", range(len(EXAMPLES)))
def test_an_example_of_the_guide_runs_as_printed(tmp_path, index):
    code = EXAMPLES[index]
    for module in re.findall(r"^import (\w+)", code, re.MULTILINE):
        if importlib.util.find_spec(module) is None:
            pytest.skip(f"example {index + 1} needs {module}, which is not installed")
    if "interlaced.mkv" in code:
        for command in MAKERS:
            subprocess.run(shlex.split(command), cwd=tmp_path, check=True)
    result = subprocess.run([sys.executable, "-c", code], cwd=tmp_path, capture_output=True,
                            text=True)
    assert result.returncode == 0, f"example {index + 1}:\n{code}\n{result.stderr}"
    assert result.stdout.strip(), f"example {index + 1} printed nothing"
