# Front door: thin wrappers over the CMake presets.
.PHONY: all run test asan bench python python-install clean

# The two programs alone, optimised: what `make run` needs, nothing of the tests or benchmarks.
all:
	cmake --preset release >/dev/null && cmake --build --preset release --target varnox corvin-dist

run: all
	@sh examples/run.sh build/release/varnox

test:
	cmake --workflow --preset dev

asan:
	cmake --workflow --preset asan

bench:
	cmake --preset release >/dev/null && cmake --build --preset release && \
	  build/release/bench/corvin_bench

# The Python package, optimised, in build/python/python (PYTHONPATH=build/python/python to use it
# from there); python-install puts it into the interpreter's site-packages.
python:
	cmake --preset python >/dev/null && cmake --build --preset python --target corvin_python

python-install: python
	cmake --install build/python --component python

clean:
	rm -rf build
