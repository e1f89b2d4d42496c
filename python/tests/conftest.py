# SPDX-License-Identifier: BSD-2-Clause
"""conftest.py: the command-line tool under test and the test seed."""

import os

import numpy as np
import pytest


@pytest.fixture(scope="session")
def tool():
    path = os.environ.get("DEINTERLACE_TOOL")
    if not path:
        pytest.skip("DEINTERLACE_TOOL is not set to the deinterlace tool (CTest sets it)")
    return path


@pytest.fixture
def rng(request):
    """A generator seeded from DEINT_TEST_SEED (default 1), printed with each failure."""
    seed = int(os.environ.get("DEINT_TEST_SEED", "1"))
    request.node.user_properties.append(("seed", seed))
    print(f"DEINT_TEST_SEED={seed}")
    return np.random.default_rng(seed)
