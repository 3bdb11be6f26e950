"""Fixtures of the corvin tests: the varnox program built beside the package, its reports parsed,
matrices written as varnox reads them."""

import math
import os
import subprocess

import numpy as np
import pytest

EXAMPLES = os.environ.get("CORVIN_EXAMPLES",
                          os.path.join(os.path.dirname(__file__), "..", "..", "examples"))


def real_image(x):
    """A real as varnox's report prints it."""
    x = float(x)
    if math.isnan(x):
        return "NaN********"
    if math.isinf(x):
        return " +Inf*******" if x > 0 else "-Inf*******"
    if x == 0:
        return " 0.00000E+00"
    return format(x, " .5E")


def integer_image(k):
    return f" {k}" if k >= 0 else str(k)


def parse_report(text):
    """varnox's text report as a list of matrices: (block, taxon rows), block a dict of line name
    to printed value, taxon rows a list of (label, [printed fields])."""
    matrices = []
    for line in text.split("\n"):
        if line.startswith("Matrix_number:"):
            matrices.append(({}, []))
        elif not matrices or not line or line.startswith("Taxon\t") or line.startswith("Filename:"):
            continue
        elif "\t" in line:
            label, *fields = line.split("\t")
            matrices[-1][1].append((label, fields))
        else:
            name, value = line[:19].rstrip(), line[19:]
            matrices[-1][0][name] = value
    return matrices


@pytest.fixture(scope="session")
def varnox():
    path = os.environ.get("VARNOX")
    if not path:
        pytest.skip("VARNOX names no varnox program (CTest sets it)")

    def run(*args):
        done = subprocess.run([path, *args], capture_output=True, text=True, check=False)
        assert done.returncode == 0, done.stderr
        return done.stdout

    return run


def write_square(path, d, labels=None, values=repr):
    """`d` as an extended PHYLIP square; values written by `values` (repr: every double digit)."""
    n = len(d)
    labels = labels or [f"t{k}" for k in range(n)]
    with open(path, "w") as f:
        f.write(f"{n}\n")
        for k in range(n):
            f.write(labels[k] + " " + " ".join(values(float(v)) for v in d[k]) + "\n")


def random_matrix(n, seed, kind="continuous"):
    """A symmetric n x n float64 matrix with a zero diagonal: points in a plane plus noise, or
    small integers (many exactly tied sums)."""
    rng = np.random.default_rng(seed)
    if kind == "ties":
        d = rng.integers(0, 4, size=(n, n)).astype(np.float64)
    else:
        x = rng.random((n, 3))
        d = np.sqrt(((x[:, None, :] - x[None, :, :]) ** 2).sum(-1)) + 0.1 * rng.random((n, n))
    d = np.triu(d, 1)
    return d + d.T
