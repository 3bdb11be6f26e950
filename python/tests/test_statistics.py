"""The statistics equal, to the last printed digit and to the bit, what varnox reports for the same
matrices, whatever the array's dtype, the object that carries it and the thread count."""

import os
import threading

import numpy as np
import pytest

import corvin
from conftest import EXAMPLES, integer_image, parse_report, random_matrix, real_image, write_square

# varnox's block lines and per-taxon columns, by attribute.
QUARTET_LINES = {
    "Quartets_examined:": "examined", "Fraction_examined:": "fraction",
    "Sum_of_squares:": "sum_of_squares", "Maximum_distance:": "maximum_distance",
    "Delta_value:": "delta_value", "Epsilon_value:": "epsilon_value",
    "Non_additivity:": "non_additivity", "Additivity:": "additivity",
    "Squared_R_Q_diff.:": "squared_r_q_diff", "Absolute_mean_Q:": "absolute_mean_q",
    "Rescaled_mean_Q:": "rescaled_mean_q", "Q_per_sqrt_SS:": "q_per_sqrt_ss",
    "Absolute_mean_R:": "absolute_mean_r", "Rescaled_mean_R:": "rescaled_mean_r",
    "R_per_sqrt_SS:": "r_per_sqrt_ss",
}
QUARTET_COLUMNS = ["examined", "delta_value", "epsilon_value", "absolute_mean_q",
                   "rescaled_mean_q", "absolute_mean_r", "rescaled_mean_r"]
TRIPLET_LINES = {
    "Number_of_triplets:": "triplets", "Sum_of_squares:": "sum_of_squares",
    "Maximum_Distance:": "maximum_distance", "Non_hierarchicness:": "non_hierarchicness",
    "Non_metricity:": "non_metricity", "Non_ultrametricity:": "non_ultrametricity",
    "Absolute_mean_M:": "absolute_mean_m", "Rescaled_mean_M:": "rescaled_mean_m",
    "Absolute_mean_U:": "absolute_mean_u", "Rescaled_mean_U:": "rescaled_mean_u",
}
TRIPLET_COLUMNS = ["triplets", "non_hierarchicness", "absolute_mean_m", "rescaled_mean_m",
                   "absolute_mean_u", "rescaled_mean_u"]

EXAMPLE_FILES = [("matrices.dist", "square", "-e"), ("matrices.phy", "square-phylip", "-p"),
                 ("matrices.tab", "square-tab", "-t")]


def image(x):
    return integer_image(x) if isinstance(x, int) else real_image(x)


def assert_report_matches(text, results, lines, columns):
    report = parse_report(text)
    assert len(report) == len(results)
    for (block, rows), r in zip(report, results):
        assert block == {line: image(getattr(r, name)) for line, name in lines.items()}
        assert rows == [(r.labels[t], [image(r.per_taxon[c][t].item()) for c in columns])
                        for t in range(len(r.labels))]


def generated_files(tmp_path, sampled=False):
    """Square files of generated matrices; with `sampled`, one above 150 taxa too."""
    files = []
    sizes = [(4, 1, "continuous"), (9, 2, "ties"), (23, 3, "continuous"), (40, 4, "ties")]
    for n, seed, kind in sizes + [(155, 5, "continuous")] * sampled:
        path = tmp_path / f"m{n}.dist"
        write_square(path, random_matrix(n, seed, kind))
        files.append(path)
    return files


@pytest.mark.parametrize("mode", ["quartets", "triplets"])
def test_statistics_equal_varnox_report(tmp_path, varnox, mode):
    cases = [(os.path.join(EXAMPLES, f), fmt, opt) for f, fmt, opt in EXAMPLE_FILES]
    cases += [(str(p), "square", "-e") for p in generated_files(tmp_path, sampled=True)]
    for path, fmt, option in cases:
        matrices = corvin.read(path, fmt)
        if mode == "quartets":
            text = varnox(option, "-i", "--seed=11", path)
            results = [corvin.quartets(a, labels, per_taxon=True, seed=11) for labels, a in matrices]
            assert_report_matches(text, results, QUARTET_LINES, QUARTET_COLUMNS)
        else:
            text = varnox(option, "-i", "-T", path)
            results = [corvin.triplets(a, labels, per_taxon=True) for labels, a in matrices]
            assert_report_matches(text, results, TRIPLET_LINES, TRIPLET_COLUMNS)


def tsv_rows(text):
    header, *rows = text.rstrip("\n").split("\n")
    names = header.split("\t")
    return [dict(zip(names, row.split("\t"))) for row in rows]


def same_value(mine, printed):
    """Whether a result value equals varnox's shortest printed form, read back in its own type."""
    if isinstance(mine, np.float32):
        theirs = np.float32(printed)
    elif isinstance(mine, float):
        theirs = float(printed)
    else:
        return int(printed) == mine
    return theirs == mine or (np.isnan(theirs) and np.isnan(mine))


@pytest.mark.parametrize("mode", ["quartets", "triplets"])
def test_every_value_equals_varnox_tsv(tmp_path, varnox, mode):
    """The values beyond the text block (histogram, standard deviation, Q-residual), to the bit."""
    for path in [os.path.join(EXAMPLES, "matrices.dist")] + generated_files(tmp_path):
        matrices = corvin.read(path)
        if mode == "quartets":
            results = [corvin.quartets(a, labels, per_taxon=True, seed=3) for labels, a in matrices]
            options = ["--seed=3"]
        else:
            results = [corvin.triplets(a, labels, per_taxon=True) for labels, a in matrices]
            options = ["-T"]
        rows = tsv_rows(varnox(*options, "--output=tsv", str(path)))
        assert len(rows) == len(results)
        for row, r in zip(rows, results):
            for name, printed in row.items():
                if name.startswith("delta_histogram_"):
                    assert r.delta_histogram[int(name[-2:])] == int(printed)
                elif name not in ("file", "matrix"):
                    assert same_value(getattr(r, name), printed), name
        rows = tsv_rows(varnox(*options, "--output=tsv", "-i", str(path)))
        assert len(rows) == sum(r.taxa for r in results)
        table = [(r, t) for r in results for t in range(r.taxa)]
        for row, (r, t) in zip(rows, table):
            assert row["taxon"] == r.labels[t]
            for name, printed in row.items():
                if name not in ("file", "matrix", "taxa", "taxon"):
                    assert same_value(r.per_taxon[name][t].item() if name in ("examined", "triplets")
                                      else r.per_taxon[name][t], printed), name


@pytest.mark.parametrize("mode", ["quartets", "triplets"])
def test_ties_equal_varnox_ties(tmp_path, varnox, mode):
    """ties= decides the same ties as --ties=ABS, on ratios of counts where ties abound."""
    rng = np.random.default_rng(5)
    n, sites = 12, 40
    seqs = rng.integers(0, 2, size=(n, sites))
    d = (seqs[:, None, :] != seqs[None, :, :]).sum(axis=2) / sites
    path = tmp_path / "p.dist"
    write_square(path, d, values=lambda v: f"{v:.6f}")
    [(labels, a)] = corvin.read(path)
    call = corvin.quartets if mode == "quartets" else corvin.triplets
    options = [] if mode == "quartets" else ["-T"]
    for ties in [0, 0.001]:
        r = call(a, labels, ties=ties)
        [row] = tsv_rows(varnox(*options, f"--ties={ties}", "--output=tsv", str(path)))
        for name, printed in row.items():
            if name not in ("file", "matrix") and not name.startswith("delta_histogram_"):
                assert same_value(getattr(r, name), printed), name
    assert not hasattr(call(a, labels), "tie_tolerance")
    for bad in [-1, float("nan"), "yes"]:
        with pytest.raises(ValueError):
            call(a, labels, ties=bad)


def as_comparable(r):
    """A result as plain values, NaN made comparable."""
    d = r.as_dict()
    per_taxon = d.pop("per_taxon", {})
    return ({k: np.asarray(v).tolist() if np.ndim(v) else repr(v) for k, v in d.items()},
            {k: v.tolist() for k, v in per_taxon.items()})


def test_float64_array_equals_the_same_values_read_from_text(tmp_path):
    d = random_matrix(30, 8)
    path = tmp_path / "d.dist"
    write_square(path, d)
    [(labels, a)] = corvin.read(path)
    assert a.dtype == np.float32 and np.array_equal(a, d.astype(np.float32))
    for f in (corvin.quartets, corvin.triplets):
        assert as_comparable(f(d, labels, per_taxon=True)) == \
            as_comparable(f(a, labels, per_taxon=True))


@pytest.mark.parametrize("dtype", [np.int8, np.uint16, np.int64, np.float16, np.float32,
                                   np.float64, np.longdouble])
def test_every_real_dtype_gives_the_same_results(dtype):
    d = random_matrix(12, 9, "ties")
    expected = as_comparable(corvin.quartets(d, per_taxon=True))
    assert as_comparable(corvin.quartets(d.astype(dtype), per_taxon=True)) == expected
    # A Fortran-ordered or strided array is read as numpy indexes it.
    assert as_comparable(corvin.quartets(np.asfortranarray(d.astype(dtype)), per_taxon=True)) == \
        expected
    assert as_comparable(corvin.quartets(d.tolist(), per_taxon=True)) == expected


class DistanceMatrix:
    """What corvin reads of a scikit-bio DistanceMatrix: .data and .ids."""

    def __init__(self, data, ids):
        self.data, self.ids = data, tuple(ids)


def test_scikit_bio_like_objects_give_data_and_labels():
    d = random_matrix(8, 10)
    ids = [f"seq{k}" for k in range(8)]
    for f in (corvin.quartets, corvin.triplets):
        r = f(DistanceMatrix(d, ids), per_taxon=True)
        assert r.labels == ids and list(r.per_taxon["taxon"]) == ids
        assert as_comparable(r) == as_comparable(f(d, ids, per_taxon=True))
        assert f(DistanceMatrix(d, ids), "abcdefgh").labels == list("abcdefgh")


def test_threads_give_the_same_results():
    d = random_matrix(60, 11)
    for f, kwargs in [(corvin.quartets, {}), (corvin.quartets, {"all": True}),
                      (corvin.triplets, {})]:
        results = [as_comparable(f(d, per_taxon=True, threads=t, **kwargs)) for t in (1, 2, 3, None)]
        assert all(r == results[0] for r in results)


def test_seed_gives_the_same_sample_and_all_every_quartet():
    d = random_matrix(152, 12)
    first = corvin.quartets(d, seed=5)
    assert first.fraction < 1 and as_comparable(corvin.quartets(d, seed=5)) == as_comparable(first)
    every = corvin.quartets(d, all=True)
    assert every.fraction == 1 and every.examined == 152 * 151 * 150 * 149 // 24
    assert every.delta_histogram.sum() == every.examined


def test_without_distributions_the_other_values_stay():
    d = random_matrix(30, 15)
    full, lean = (as_comparable(corvin.quartets(d, per_taxon=True, distributions=x))
                  for x in (True, False))
    left_out = {"delta_histogram", "delta_sd", "q_residual", "mean_distance"}
    assert set(full[0]) - set(lean[0]) == left_out and set(full[1]) - set(lean[1]) == {"q_residual"}
    assert lean[0] == {k: v for k, v in full[0].items() if k not in left_out}
    with pytest.raises(AttributeError):
        corvin.quartets(d, distributions=False).delta_histogram


def test_results_as_dict_and_pandas():
    d = random_matrix(7, 13)
    r = corvin.quartets(d, per_taxon=True)
    assert isinstance(r, corvin.QuartetResult) and "delta_value=" in repr(r)
    assert r.delta_histogram.dtype == np.int64 and r.delta_histogram.shape == (20,)
    assert isinstance(r.delta_value, np.float32)
    assert isinstance(r.examined, int)
    d_ = r.as_dict()
    assert d_["delta_value"] == r.delta_value and set(d_["per_taxon"]) == set(r.per_taxon)
    d_["delta_histogram"][0] += 1  # a copy: the result keeps its values
    assert d_["delta_histogram"][0] != r.delta_histogram[0]
    assert corvin.quartets(d).per_taxon is None
    with pytest.raises(AttributeError):
        r.no_such_value
    pd = pytest.importorskip("pandas")
    row = r.to_pandas()
    assert row.shape[0] == 1 and row["delta_value"].dtype == np.float32
    assert row["delta_histogram_19"][0] == r.delta_histogram[19]
    table = corvin.triplets(d, list("abcdefg"), per_taxon=True).to_pandas(per_taxon=True)
    assert isinstance(table, pd.DataFrame) and list(table.index) == list("abcdefg")
    assert list(table.columns) == TRIPLET_COLUMNS
    with pytest.raises(ValueError):
        corvin.triplets(d).to_pandas(per_taxon=True)


def test_the_loops_run_without_the_gil():
    d = random_matrix(100, 14)
    started = threading.Event()

    def work():
        started.set()
        corvin.quartets(d, all=True, threads=1)

    worker = threading.Thread(target=work)
    worker.start()
    started.wait()
    turns = 0
    while worker.is_alive():
        turns += 1
    worker.join()
    assert turns > 1000  # the GIL held for the whole loop would leave a handful
