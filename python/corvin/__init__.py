"""corvin: distance-matrix quality statistics (delta plots, quartets, triplets) on numpy arrays.

    >>> import numpy as np, corvin
    >>> r = corvin.quartets(np.array(d), labels, per_taxon=True)
    >>> r.delta_value, r.q_residual, r.delta_histogram
    >>> r.to_pandas(per_taxon=True)

Arrays of any real dtype are rounded to single precision once, as the file readers round; the
statistics are the library's, the same to the digit as varnox prints them. Failures raise
subclasses of corvin.Error (also ValueError where a value is wrong).
"""

import os

from . import _corvin
from ._errors import (ArgumentError, BadIndexError, ContainerError, CountError, DataError,
                      DiscriminantError, EmptyContainerError, EndOfInputError, Error,
                      FileNameError, FormulaError, FullContainerError, LengthError, PatternError,
                      RangeError, UseError)

__all__ = [
    "read", "formats",
    "Error", "RangeError", "CountError", "BadIndexError", "ArgumentError", "DataError",
    "EndOfInputError", "FileNameError", "UseError", "DiscriminantError", "ContainerError",
    "EmptyContainerError", "FullContainerError", "FormulaError", "PatternError", "LengthError",
]

formats = tuple(_corvin.formats())
"""The format names that read() takes."""


def read(path, format="auto"):
    """Every distance matrix of the file at `path`, as a list of (labels, array) pairs: labels a
    list of str, array a float32 numpy array of shape (n, n).

    `format` is one of `formats`: the names of corvin-dist's -f ("square" is the extended PHYLIP
    square, "square-phylip" the 10-character names, "square-tab" the tab-separated square,
    "nexus-distances" every DISTANCES block of a NEXUS file);
    "auto" takes NEXUS by its first word and the extended square otherwise."""
    if format not in formats:
        raise ValueError(f"format must be one of {', '.join(formats)}; not {format!r}")
    return _corvin.read(os.fsencode(path), format)

