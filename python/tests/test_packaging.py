# SPDX-License-Identifier: BSD-2-Clause
"""test_packaging.py: the package as installed by `cmake --install` to the build's prefix and by
pip into a venv that uses Debian's numpy, each imported from where it landed."""

import os
import shutil
import subprocess
import sys

import pytest

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# What an imported package tells about itself: where it is, which library it loaded, its
# typing marker and its numpy.
REPORT = """
import os, deinterlace, numpy
here = os.path.dirname(deinterlace.__file__)
print(here)
print(os.path.realpath(deinterlace._library.lib._name))
print(os.path.exists(os.path.join(here, "py.typed")))
print(numpy.__file__)
print(deinterlace.version())
print(os.path.realpath(deinterlace._library.host._name))
"""


def _clean_env(**extra):
    env = {k: v for k, v in os.environ.items()
           if k not in ("DEINTERLACE_LIBRARY", "PYTHONPATH", "LD_LIBRARY_PATH")}
    env.update(extra)
    return env


def _report(python, env):
    result = subprocess.run([python, "-c", REPORT], env=env, capture_output=True, text=True)
    assert result.returncode == 0, result.stderr
    return result.stdout.splitlines()


def _need(variable):
    value = os.environ.get(variable)
    if not value:
        pytest.skip(f"{variable} is not set (CTest sets it)")
    return value


def _installed_package_dir(root):
    found = [d for d, _, files in os.walk(root)
             if "__init__.py" in files and os.path.basename(d) == "deinterlace"]
    assert len(found) == 1, found
    return os.path.dirname(found[0])


def _check_staged_import(python, env, stage):
    """From the staged tree alone, the package loads the library staged beside it."""
    here, library, typed, _, version, host = _report(python, env)
    assert here.startswith(stage), here
    assert library.startswith(stage) and os.path.basename(library).startswith(
        "libdeinterlace.so.1"), library
    assert os.path.dirname(host) == os.path.dirname(library) and os.path.basename(
        host).startswith("libdeinterlace-host.so.1"), host
    assert typed == "True"
    assert version.startswith("DEINTERLACE_01.02.00")
    # The package's metadata, as pip's installs have it.
    metadata = subprocess.run(
        [python, "-c", "import importlib.metadata as m, deinterlace; "
         "print(m.version('deinterlace')); print(deinterlace.__version__)"],
        env=env, capture_output=True, text=True, check=True).stdout.split()
    assert metadata == [_need("DEINTERLACE_PROJECT_VERSION")] * 2


def test_cmake_install_puts_the_package_where_the_prefixs_python3_imports_it(tmp_path):
    build, prefix = _need("DEINTERLACE_BUILD_DIR"), _need("DEINTERLACE_INSTALL_PREFIX")
    stage = str(tmp_path / "stage")
    subprocess.run(["cmake", "--install", build], env=dict(os.environ, DESTDIR=stage),
                   check=True, capture_output=True)
    package_dir = _installed_package_dir(stage)
    installed_dir = package_dir[len(stage):]
    assert installed_dir.startswith(prefix.rstrip("/") + "/"), installed_dir

    path = subprocess.run([sys.executable, "-c", "import sys; print('\\n'.join(sys.path))"],
                          env=_clean_env(), capture_output=True, text=True, check=True)
    searched = path.stdout.splitlines()
    if installed_dir not in searched and prefix in ("/usr", "/usr/local"):
        pytest.fail(f"installed to {installed_dir}, which {sys.executable} does not import from "
                    f"({', '.join(searched)})")
    _check_staged_import(sys.executable, _clean_env(PYTHONPATH=package_dir), stage)


def test_cmake_install_to_a_user_base_is_imported_from_the_user_site(tmp_path):
    # `cmake --install build --prefix ~/.local`: the prefix is known only at install time.
    build = _need("DEINTERLACE_BUILD_DIR")
    base = str(tmp_path / "home" / ".local")
    subprocess.run(["cmake", "--install", build, "--prefix", base], check=True,
                   capture_output=True)
    _check_staged_import(sys.executable, _clean_env(PYTHONUSERBASE=base), base)


def test_pip_installs_into_a_venv_that_uses_debians_numpy(tmp_path):
    library = _need("DEINTERLACE_LIBRARY")
    # A copy of the source: pip builds in place and leaves its build folders there.
    source = tmp_path / "source"
    shutil.copytree(SOURCE, source, ignore=shutil.ignore_patterns(
        "build", "*.egg-info", "__pycache__", "tests", "bench"))
    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)],
                   check=True, capture_output=True)
    python = str(venv / "bin" / "python")
    # No network here: no isolated build environment, no index; Debian's setuptools and numpy.
    result = subprocess.run([python, "-m", "pip", "install", "--no-index", "--no-build-isolation",
                             str(source)], env=_clean_env(), capture_output=True, text=True)
    assert result.returncode == 0, result.stdout + result.stderr

    here, loaded, typed, numpy_file, version, _ = _report(
        python, _clean_env(DEINTERLACE_LIBRARY=library))
    assert here.startswith(str(venv)), here
    assert loaded == os.path.realpath(library)
    assert typed == "True"
    assert not numpy_file.startswith(str(venv)), f"numpy from the venv: {numpy_file}"
    assert version.startswith("DEINTERLACE_01.02.00")

    metadata = subprocess.run(
        [python, "-c", "import importlib.metadata as m; d = m.distribution('deinterlace'); "
         "print(d.metadata['License']); print(d.version); "
         "print(any(f.name == 'LICENSE' for f in d.files))"],
        env=_clean_env(), capture_output=True, text=True, check=True).stdout.splitlines()
    release = ".".join(str(int(n)) for n in version.split()[0].split("_")[1].split("."))
    assert metadata == ["BSD-2-Clause", release, "True"]
