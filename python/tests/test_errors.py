"""Failures: arrays refused before any work, naming the first bad cell as numpy indexes it; the
library's failures as corvin.Error subclasses with its messages."""

import numpy as np
import pytest

import corvin
from conftest import random_matrix


def with_cell(i, j, value, dtype=np.float64):
    d = random_matrix(5, 1).astype(dtype)
    d[i, j] = value
    return d


@pytest.mark.parametrize("d, where", [
    (with_cell(1, 3, -0.5), "value -0.5 at [1, 3] is not a non-negative real"),
    (with_cell(4, 0, np.nan), "value nan at [4, 0]"),
    (with_cell(0, 0, np.inf), "value inf at [0, 0]"),
    (with_cell(2, 1, 1e300), "value 1e+300 at [2, 1] is beyond single precision"),
    (with_cell(3, 2, -7, np.int32), "value -7 at [3, 2]"),
    (with_cell(4, 4, np.float16(-1), np.float16), "value -1.0 at [4, 4]"),
])
def test_bad_values_are_refused_naming_the_first_bad_cell(d, where):
    d_later = d.copy()
    d_later[4, 4] = -1  # a later bad cell: the first one in row order is named
    for f in (corvin.quartets, corvin.triplets):
        for array in (d, d_later):
            with pytest.raises(corvin.RangeError) as e:
                f(array)
            assert isinstance(e.value, ValueError) and isinstance(e.value, corvin.Error)
            assert where in str(e.value)


@pytest.mark.parametrize("d", [np.zeros((3, 4)), np.zeros(9), np.zeros((2, 2, 2)), np.zeros((0, 0))])
def test_arrays_that_are_not_square_matrices_are_refused(d):
    with pytest.raises(corvin.RangeError, match="range error"):
        corvin.quartets(d)


@pytest.mark.parametrize("d", [np.zeros((4, 4), complex), np.zeros((4, 4), bool),
                               np.array([["a"] * 4] * 4)])
def test_arrays_that_are_not_real_numbers_are_type_errors(d):
    with pytest.raises(TypeError):
        corvin.triplets(d)


def test_wrong_arguments_are_refused():
    d = random_matrix(5, 2)
    cases = [lambda: corvin.quartets(d, list("abcd")), lambda: corvin.triplets(d, list("abcdef"))]
    for case in cases:
        with pytest.raises(corvin.RangeError, match="4 labels for 5 taxa|6 labels for 5 taxa"):
            case()
    for bad in [dict(threads=0), dict(threads=-1), dict(threads=1.5), dict(seed=-1),
                dict(seed=2**64), dict(seed="1")]:
        with pytest.raises(ValueError):
            corvin.quartets(d, **bad)
    with pytest.raises(TypeError):
        corvin.quartets(d, None, True)  # the options are keywords only


def test_library_failures_keep_their_class_and_message():
    # Triplets need three taxa; quartets of 1293 taxa and more are examined only with all=True.
    with pytest.raises(corvin.CountError) as e:
        corvin.triplets(np.zeros((2, 2)))
    assert isinstance(e.value, corvin.RangeError) and isinstance(e.value, ValueError)
    assert str(e.value).startswith("range error: ")
    with pytest.raises(corvin.CountError):
        corvin.quartets(np.zeros((1293, 1293)))
    # A total beyond single precision.
    with pytest.raises(corvin.RangeError, match="range error"):
        corvin.quartets(np.full((5, 5), 3e38, np.float32) - np.diag(np.full(5, 3e38, np.float32)))


def test_error_classes_form_one_hierarchy():
    value_errors = [corvin.RangeError, corvin.CountError, corvin.BadIndexError,
                    corvin.ArgumentError, corvin.DataError, corvin.EndOfInputError,
                    corvin.DiscriminantError, corvin.ContainerError, corvin.EmptyContainerError,
                    corvin.FullContainerError, corvin.FormulaError, corvin.PatternError,
                    corvin.LengthError]
    for cls in value_errors + [corvin.FileNameError, corvin.UseError]:
        assert issubclass(cls, corvin.Error)
    for cls in value_errors:
        assert issubclass(cls, ValueError)
    assert issubclass(corvin.FileNameError, OSError) and issubclass(corvin.UseError, OSError)
