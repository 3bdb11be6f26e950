"""Distance matrices from numpy arrays and scikit-bio-like objects, checked before any work."""

import numpy as np

from ._errors import RangeError

_FLOAT_MAX = float(np.finfo(np.float32).max)


def square_matrix(d, labels):
    """(float32 C-ordered array, list of labels) for `d`: a square array of any real dtype, or an
    object with `.data` and `.ids` (a scikit-bio DistanceMatrix). The values are rounded to single
    precision once; a negative, infinite or NaN value is a RangeError naming its cell."""
    if labels is None and hasattr(d, "data") and hasattr(d, "ids"):
        labels = d.ids
    if hasattr(d, "data") and hasattr(d, "ids"):
        d = d.data
    a = np.asarray(d)
    if a.dtype.kind not in "iuf":
        raise TypeError(f"distances must be real numbers, not {a.dtype}")
    if a.ndim != 2 or a.shape[0] != a.shape[1]:
        raise RangeError(f"range error: the distances are an array of shape {a.shape}, "
                         "not a square matrix")
    with np.errstate(over="ignore", invalid="ignore"):
        f = np.ascontiguousarray(a, dtype=np.float32)
    good = (f >= 0) & (f <= _FLOAT_MAX)  # NaN fails both
    if not good.all():
        i, j = (int(k) for k in np.argwhere(~good)[0])  # the first bad cell, row by row
        value = a[i, j].item()
        why = "is not a non-negative real"
        if np.isfinite(value) and value >= 0:
            why = "is beyond single precision"
        raise RangeError(f"range error: value {value!r} at [{i}, {j}] {why}")
    n = a.shape[0]
    if labels is None:
        labels = [str(k) for k in range(n)]
    else:
        labels = [str(x) for x in labels]
        if len(labels) != n:
            raise RangeError(f"range error: {len(labels)} labels for {n} taxa")
    return f, labels
