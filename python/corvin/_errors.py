"""The exceptions of corvin: one class for each failure of the library.

Every class derives from corvin.Error. Failures about bad values (a negative distance, text where a
number belongs, a truncated file, ...) also derive from ValueError, files that cannot be opened or
read from OSError. The messages are the library's.
"""


class Error(Exception):
    """Base of every failure that corvin reports."""


class RangeError(Error, ValueError):
    """A value outside its range: a negative, infinite or NaN distance, a taxon count outside
    1..5000, a total beyond single precision, an array that is not square."""


class CountError(RangeError):
    """The quartets or triplets of the matrix cannot be counted or sampled at its size."""


class BadIndexError(Error, IndexError, ValueError):
    """An index outside the bounds of an array."""


class ArgumentError(Error, ValueError):
    """A square root or logarithm of a negative number, an arc sine beyond 1."""


class DataError(Error, ValueError):
    """Text where a number belongs, or a number infinite in single precision."""


class EndOfInputError(Error, ValueError):
    """The input ends before the matrix it announces."""


class FileNameError(Error, OSError):
    """A file that cannot be opened: missing, unreadable, not a regular file."""


class UseError(Error, OSError):
    """An input that was opened but cannot be read."""


class DiscriminantError(Error, ValueError):
    """A character matrix used as another kind than the one it holds."""


class ContainerError(Error, ValueError):
    """A full or an empty container."""


class EmptyContainerError(ContainerError):
    """An element asked of an empty container."""


class FullContainerError(ContainerError):
    """An element added beyond a container's capacity."""


class FormulaError(Error, ValueError):
    """A distance formula that the kind of data does not support."""


class PatternError(Error, ValueError):
    """An empty character set or search pattern."""


class LengthError(Error, ValueError):
    """An empty text where a non-empty one is required."""


class UndefinedDistanceError(ArgumentError):
    """A distance the model cannot give for a pair of sequences (saturation, no compared site)."""
