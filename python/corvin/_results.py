"""The result objects of corvin.quartets and corvin.triplets."""

import numpy as np


class _Result:
    """Every statistic of one matrix as an attribute, under the column names of varnox's
    machine-readable output; `per_taxon` is a dict of numpy arrays keyed by column (None unless
    asked for)."""

    __slots__ = ("_values", "per_taxon", "labels")

    def __init__(self, values, per_taxon, labels):
        self._values = values
        self.labels = labels
        if per_taxon is not None:
            per_taxon = {"taxon": np.array(labels, dtype=object), **per_taxon}
        self.per_taxon = per_taxon

    def __getattr__(self, name):
        try:
            return self._values[name]
        except KeyError:
            raise AttributeError(f"{type(self).__name__} has no attribute {name!r}") from None

    def __dir__(self):
        return sorted(set(super().__dir__()) | set(self._values))

    def __repr__(self):
        shown = ", ".join(f"{k}={v!r}" for k, v in self._values.items() if np.ndim(v) == 0)
        return f"{type(self).__name__}({shown})"

    def as_dict(self):
        """The statistics as a dict (copies of the arrays), with "per_taxon" when present."""
        out = {k: (v.copy() if isinstance(v, np.ndarray) else v) for k, v in self._values.items()}
        if self.per_taxon is not None:
            out["per_taxon"] = {k: v.copy() for k, v in self.per_taxon.items()}
        return out

    def to_pandas(self, per_taxon=False):
        """A pandas DataFrame: one row of the statistics (a histogram as one column per bin,
        named as varnox's TSV names them), or with per_taxon=True the per-taxon table indexed by
        taxon. Needs pandas."""
        try:
            import pandas as pd
        except ImportError as e:
            raise ImportError("to_pandas needs pandas: install it, or use as_dict()") from e
        if per_taxon:
            if self.per_taxon is None:
                raise ValueError("no per-taxon values: compute them with per_taxon=True")
            return pd.DataFrame(self.per_taxon).set_index("taxon")
        row = {}
        for k, v in self._values.items():
            if isinstance(v, np.ndarray):
                row.update({f"{k}_{b:02d}": v[b:b + 1] for b in range(len(v))})
            else:
                row[k] = np.array([v])
        return pd.DataFrame(row)


class QuartetResult(_Result):
    __slots__ = ()


class TripletResult(_Result):
    __slots__ = ()
