"""The library's failures as corvin.Error subclasses with its messages."""

import corvin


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
