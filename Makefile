# Front door: thin wrappers over the CMake presets.
.PHONY: all run test asan bench clean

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

clean:
	rm -rf build
