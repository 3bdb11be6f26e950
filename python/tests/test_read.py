"""corvin.read: every matrix of a file in each format, and the readers' failures."""

import gzip
import os
import subprocess
import sys

import numpy as np
import pytest

import corvin
from conftest import EXAMPLES


def test_the_square_formats_read_the_examples(tmp_path):
    # The three example files hold the same kinds of matrices in the three square layouts.
    for name, fmt in [("matrices.dist", "square"), ("matrices.phy", "square-phylip"),
                      ("matrices.tab", "square-tab")]:
        path = os.path.join(EXAMPLES, name)
        matrices = corvin.read(path, fmt)
        assert len(matrices) == 3
        compressed = tmp_path / (name + ".gz")
        with open(path, "rb") as f:
            compressed.write_bytes(gzip.compress(f.read()))
        for (labels, a), (labels_gz, a_gz) in zip(matrices, corvin.read(compressed, fmt)):
            assert labels == labels_gz and np.array_equal(a, a_gz)
        for labels, a in matrices:
            assert a.dtype == np.float32 and a.shape == (len(labels), len(labels))
            assert all(isinstance(x, str) for x in labels)
            assert np.all(a == a.T) and np.all(np.diag(a) == 0)
    [phylip, *_] = corvin.read(os.path.join(EXAMPLES, "matrices.phy"), "square-phylip")
    assert phylip[0][:2] == ["Ape sp.   ", "Bat       "]
    assert phylip[1][0, 2] == np.float32(5.5)
    [tab, *_] = corvin.read(os.path.join(EXAMPLES, "matrices.tab"), "square-tab")
    assert tab[0][:2] == ["Oak", "Scots Pine"]


def test_auto_reads_a_square_file_and_values_round_once(tmp_path):
    path = tmp_path / "d.dist"
    path.write_bytes(b"2\nA 0 0.1\nB\xe9 0.1 0\n\n1\nC 0\n")  # a label not in UTF-8
    matrices = corvin.read(path)
    assert len(matrices) == 2
    for (labels, a), (labels_again, b) in zip(matrices, corvin.read(str(path), "square")):
        assert labels == labels_again and np.array_equal(a, b)
    (labels, a), (labels2, b) = matrices
    assert labels == ["A", "B\udce9"] and os.fsencode(labels[1]) == b"B\xe9"
    assert a[0, 1] == np.float32(0.1) and labels2 == ["C"] and b.shape == (1, 1)


NEXUS = b"""#NEXUS
[written by hand]
BEGIN TAXA;
  DIMENSIONS NTAX=3;
  TAXLABELS A 'B c' C;
END;
BEGIN DISTANCES;
  FORMAT TRIANGLE=LOWER DIAGONAL;
  MATRIX
    A     0
    'B c' 1.5 0
    C     2   2.5 0;
END;
begin distances;
  format triangle=upper nodiagonal;
  matrix
    A 3 4
    'B c' 5
    C;
end;
"""


def test_nexus_distances_by_name_or_first_word(tmp_path):
    path = tmp_path / "d.nex"
    path.write_bytes(NEXUS)
    compressed = tmp_path / "d.nex.gz"
    compressed.write_bytes(gzip.compress(NEXUS))
    expected = [np.array([[0, 1.5, 2], [1.5, 0, 2.5], [2, 2.5, 0]], np.float32),
                np.array([[0, 3, 4], [3, 0, 5], [4, 5, 0]], np.float32)]
    for source, fmt in [(path, "nexus-distances"), (path, "auto"), (compressed, "auto")]:
        matrices = corvin.read(source, fmt)
        assert [labels for labels, _ in matrices] == [["A", "B c", "C"]] * 2
        assert all(np.array_equal(a, e) for (_, a), e in zip(matrices, expected))
    path.write_bytes(b"#NEXUS\nbegin trees;\nend;\n")
    with pytest.raises(corvin.DataError, match="no DISTANCES block"):
        corvin.read(path)


def test_triangles_csv_and_pairs_give_the_square_matrix(tmp_path):
    square = np.array([[0, 3, 5.5], [3, 0, 6.5], [5.5, 6.5, 0]], np.float32)
    shapes = {
        "lower": b"3\nApe\nBat 3\nCow 5.5 6.5\n",
        "csv": b'"","Ape","Bat","Cow"\r\n"Ape",0,3,5.5\r\n"Bat",3,0,6.5\r\n"Cow",5.5,6.5,0\r\n',
        "pairs": b"a\tb\td\nApe\tBat\t3\nApe\tCow\t5.5\nBat\tCow\t6.5\n",
    }
    for fmt, text in shapes.items():
        path = tmp_path / ("d." + fmt + ".gz")
        path.write_bytes(gzip.compress(text))
        [(labels, a)] = corvin.read(path, fmt)
        assert labels == ["Ape", "Bat", "Cow"], fmt
        assert np.array_equal(a, square), fmt


@pytest.mark.parametrize("text, error, message", [
    (b"2\nA 0 1\nB 1 x\n", corvin.DataError, "line 3, column 5"),
    (b"2\nA 0 -1\nB -1 0\n", corvin.RangeError, "range error"),
    (b"2\nA 0 1\nB 1\n", corvin.EndOfInputError, "end of input"),
    (b"0\n", corvin.RangeError, "range error"),
    (b"x\n", corvin.DataError, "line 1, column 1"),
])
def test_reader_failures_keep_the_library_message(tmp_path, text, error, message):
    path = tmp_path / "bad.dist"
    path.write_bytes(text)
    with pytest.raises(error) as e:
        corvin.read(path)
    assert isinstance(e.value, ValueError) and isinstance(e.value, corvin.Error)
    assert message in str(e.value)


def test_files_that_cannot_be_opened_and_unknown_formats(tmp_path):
    with pytest.raises(corvin.FileNameError) as e:
        corvin.read(tmp_path / "missing.dist")
    assert isinstance(e.value, OSError) and "missing.dist" in str(e.value)
    with pytest.raises(corvin.FileNameError):
        corvin.read(tmp_path)  # a directory
    with pytest.raises(ValueError, match="square-tab"):
        corvin.read(tmp_path / "x", "phylip")
    assert {"auto", "square", "square-phylip", "square-tab", "lower", "nexus-distances", "csv",
            "pairs"} <= set(corvin.formats)


def test_install_gives_a_package_that_imports_from_anywhere(tmp_path):
    build = os.environ.get("CORVIN_BUILD_DIR")
    cmake = os.environ.get("CORVIN_CMAKE")
    if not build or not cmake:
        pytest.skip("run by CTest, which names the build directory")
    stage = tmp_path / "stage"
    subprocess.run([cmake, "--install", build, "--component", "python"], check=True,
                   env={**os.environ, "DESTDIR": str(stage)}, capture_output=True)
    [init] = list(stage.rglob("corvin/__init__.py"))
    site = init.parent.parent
    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    env["PYTHONPATH"] = str(site)
    out = subprocess.run(
        [sys.executable, "-c",
         "import corvin; print(corvin.__file__); print(corvin.formats)"],
        cwd=elsewhere, env=env, check=True, capture_output=True, text=True).stdout.split("\n")
    assert out[0] == str(init) and "square" in out[1]
