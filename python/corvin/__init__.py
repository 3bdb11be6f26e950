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
                      RangeError, UndefinedDistanceError, UseError)
from ._input import square_matrix as _square_matrix
from ._results import QuartetResult, TripletResult

__all__ = [
    "read", "formats", "quartets", "triplets", "distances", "QuartetResult", "TripletResult",
    "Error", "RangeError", "CountError", "BadIndexError", "ArgumentError", "DataError",
    "EndOfInputError", "FileNameError", "UseError", "DiscriminantError", "ContainerError",
    "EmptyContainerError", "FullContainerError", "FormulaError", "PatternError", "LengthError",
    "UndefinedDistanceError",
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


def _threads(threads):
    if threads is None:
        return 0
    if isinstance(threads, bool) or not isinstance(threads, int) or threads < 1:
        raise ValueError(f"threads must be a positive int or None, not {threads!r}")
    return threads


def _ties(ties):
    # False or None: off; True: from the decimals of the values, which an array does not carry,
    # so the 4 ulp alone; a number: the absolute part of the tolerance.
    if ties is None or ties is False:
        return None
    if ties is True:
        return float("nan")
    if isinstance(ties, (int, float)) and not isinstance(ties, bool):
        value = float(ties)
        if value >= 0 and value != float("inf"):
            return value
    raise ValueError(f"ties must be True, False or a non-negative number, not {ties!r}")


def quartets(d, labels=None, *, per_taxon=False, all=False, seed=None, threads=None,
             distributions=True, ties=False):
    """The quartet statistics of the distance matrix `d` (a square array of any real dtype, or a
    scikit-bio DistanceMatrix), as a QuartetResult: every value of varnox's quartet block and its
    machine-readable output, the delta histogram (20 bins of width 0.05) as an int64 array, and
    with per_taxon=True the per-taxon table as `per_taxon`.

    Above 150 taxa the quartets are sampled, each matrix from a generator seeded with `seed` (the
    clock's time when None), unless all=True examines every quartet. `threads`: how many threads
    the loop runs on (None: every core); the results do not depend on it.
    `labels` name the taxa (default: d.ids, or "0", "1", ...). distributions=False leaves out
    the histogram, delta_sd, q_residual and mean_distance, and the time they take.
    `ties` as varnox's --ties: a number is the absolute part of the tolerance (0: 4 ulp alone);
    True takes it from the printed decimals, which an array does not have, so 4 ulp alone. The
    result then has `tie_tolerance`."""
    a, names = _square_matrix(d, labels)
    if seed is not None and (isinstance(seed, bool) or not isinstance(seed, int)
                             or not 0 <= seed < 2**64):
        raise ValueError(f"seed must be an int in 0..2**64-1 or None, not {seed!r}")
    values, table = _corvin.quartets(a, bool(per_taxon), bool(all), bool(distributions), seed,
                                     _threads(threads), _ties(ties))
    return QuartetResult(values, table, names)


def triplets(d, labels=None, *, per_taxon=False, threads=None, ties=False):
    """The triplet statistics of the distance matrix `d` (as for quartets), as a TripletResult:
    every value of varnox's triplet block, and with per_taxon=True the per-taxon table. `ties`
    as for quartets."""
    a, names = _square_matrix(d, labels)
    values, table = _corvin.triplets(a, bool(per_taxon), _threads(threads), _ties(ties))
    return TripletResult(values, table, names)


def distances(sequences, *, model="raw", deletion="pairwise", gamma=None, alphabet="auto",
              threads=None):
    """The distances between aligned sequences, as (labels, float32 array of shape (n, n)).

    `sequences`: the path of an alignment file (FASTA, NEXUS or PHYLIP, told apart by their
    first word), a dict of label to sequence, or a list of (label, sequence) pairs. The options are corvin-dist's, in any case: `model` one of raw, N, TS, TV,
    JC69, K80, F81, TN93, logdet (nucleotides), poisson, kimura (amino acids); `deletion`
    "pairwise" or "complete"; `gamma` the shape of the gamma-rate forms of JC69, K80, F81 and
    TN93; `alphabet` "auto", "dna" or "protein". `threads`: None for every core; the distances do
    not depend on it. A pair the model cannot give raises UndefinedDistanceError naming both."""
    options = (model, deletion, None if gamma is None else float(gamma), alphabet,
               _threads(threads))
    if isinstance(sequences, (str, bytes, os.PathLike)):
        return _corvin.distances_of_file(os.fsencode(sequences), *options)
    items = sequences.items() if hasattr(sequences, "items") else sequences
    pairs = [(_text(label), _text(data)) for label, data in items]
    return _corvin.distances(pairs, *options)


def _text(x):
    """A label or sequence as the library's bytes: str in UTF-8 (undecodable bytes kept), bytes
    as they are."""
    return x if isinstance(x, bytes) else os.fsencode(str(x))
