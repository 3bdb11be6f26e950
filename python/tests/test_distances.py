"""corvin.distances: sequence distances from hand-counted alignments, every input form, failures."""

import math

import numpy as np
import pytest

import corvin

# Sites 4 and 7 of "c" are missing; "b" differs from "a" by a transversion at 9, "d" by a
# transition at 0.
ALIGNMENT = [("a", "ACGTACGTAC"), ("b", "ACGTACGTAA"), ("c", "ACGTNCG-AC"), ("d", "GCGTACGTAC")]
# (differences, compared sites) of each pair, pairwise and complete deletion.
PAIRWISE = {(0, 1): (1, 10), (0, 2): (0, 8), (0, 3): (1, 10), (1, 2): (1, 8), (1, 3): (2, 10),
            (2, 3): (1, 8)}
COMPLETE = {pair: (k, 8) for pair, (k, _) in PAIRWISE.items()}
COMPLETE[(1, 3)] = (2, 8)
# Transitions of each pair (the rest of the differences are transversions).
TRANSITIONS = {(0, 3): 1, (1, 3): 1, (2, 3): 1}


def expected(counts, formula):
    n = 4
    d = np.zeros((n, n), np.float32)
    for (i, j), (k, sites) in counts.items():
        d[i, j] = d[j, i] = np.float32(formula(k, sites, TRANSITIONS.get((i, j), 0)))
    return d


def jc69(k, sites, _):
    return -0.75 * math.log(1 - 4 * (k / sites) / 3)


def k80(k, sites, s):
    p, q = s / sites, (k - s) / sites
    return -0.5 * math.log(1 - 2 * p - q) - 0.25 * math.log(1 - 2 * q)


@pytest.mark.parametrize("model, deletion, gamma, formula", [
    ("raw", "pairwise", None, lambda k, sites, _: k / sites),
    ("raw", "complete", None, lambda k, sites, _: k / sites),
    ("N", "pairwise", None, lambda k, sites, _: k),
    ("TS", "pairwise", None, lambda k, sites, s: s),
    ("jc69", "pairwise", None, jc69),
    ("K80", "complete", None, k80),
    ("JC69", "pairwise", 0.5,
     lambda k, sites, _: 0.75 * 0.5 * ((1 - 4 * (k / sites) / 3) ** (-1 / 0.5) - 1)),
])
def test_models_give_the_hand_counted_distances(model, deletion, gamma, formula):
    labels, d = corvin.distances(ALIGNMENT, model=model, deletion=deletion, gamma=gamma)
    assert labels == ["a", "b", "c", "d"] and d.dtype == np.float32
    np.testing.assert_array_equal(d, expected(COMPLETE if deletion == "complete" else PAIRWISE,
                                              formula))


def test_every_input_form_gives_the_same_matrix(tmp_path):
    fasta, phylip, nexus = (tmp_path / name for name in ("aln.fasta", "aln.phy", "aln.nex"))
    fasta.write_text("".join(f">{label} a description\n{seq[:5]}\n{seq[5:]}\n"
                             for label, seq in ALIGNMENT))
    phylip.write_text("4 10\n" + "".join(f"{label} {seq}\n" for label, seq in ALIGNMENT))
    nexus.write_text("#NEXUS\nbegin data;\ndimensions ntax=4 nchar=10;\n"
                     "format datatype=dna missing=N gap=-;\nmatrix\n" +
                     "".join(f"{label} {seq}\n" for label, seq in ALIGNMENT) + ";\nend;\n")
    labels, d = corvin.distances(ALIGNMENT)
    for form in (dict(ALIGNMENT), [(label.encode(), seq.encode()) for label, seq in ALIGNMENT],
                 str(fasta), fasta, phylip, nexus, [(label, seq.lower().replace("T", "U").replace("t", "u"))
                                   for label, seq in ALIGNMENT]):
        other_labels, other = corvin.distances(form, threads=1)
        assert other_labels == labels and np.array_equal(other, d)


def test_proteins_and_threads():
    rng = np.random.default_rng(3)
    letters = np.array(list("ACDEFGHIKLMNPQRSTVWY"))
    root = rng.choice(letters, 300)
    seqs = {}
    for k in range(25):
        s = root.copy()
        changed = rng.random(300) < 0.1
        s[changed] = rng.choice(letters, changed.sum())
        seqs[f"p{k}"] = "".join(s)
    labels, d = corvin.distances(seqs, model="poisson", alphabet="protein", threads=1)
    a, b = seqs["p0"], seqs["p1"]
    p = sum(x != y for x, y in zip(a, b)) / len(a)
    assert d[0, 1] == np.float32(-math.log(1 - p))
    for threads in (2, 3, None):
        assert np.array_equal(corvin.distances(seqs, model="poisson", threads=threads)[1], d)


@pytest.mark.parametrize("sequences, options, error, message", [
    ([("x", "AAAA"), ("y", "CGTC")], {"model": "JC69"}, corvin.UndefinedDistanceError, "x"),
    ([("x", "AAAA"), ("y", "NNNN")], {"model": "raw"}, corvin.UndefinedDistanceError, "y"),
    ([("x", "ACGT"), ("y", "ACG")], {}, corvin.DataError, "y"),
    ([("x", "ACGT"), ("y", "ACGA")], {"model": "poisson", "alphabet": "dna"},
     corvin.FormulaError, ""),
    ([("x", "ACGT"), ("y", "ACGA")], {"model": "JC69", "gamma": -1}, corvin.ArgumentError, ""),
    ([], {}, corvin.EmptyContainerError, ""),
])
def test_failures_are_library_errors(sequences, options, error, message):
    with pytest.raises(error, match=message) as e:
        corvin.distances(sequences, **options)
    assert isinstance(e.value, ValueError) and isinstance(e.value, corvin.Error)


def test_unknown_option_names_are_value_errors(tmp_path):
    for options in ({"model": "p-distance"}, {"deletion": "none"}, {"alphabet": "rna"}):
        with pytest.raises(ValueError, match="must be one of"):
            corvin.distances(ALIGNMENT, **options)
    with pytest.raises(corvin.FileNameError):
        corvin.distances(tmp_path / "missing.fasta")
