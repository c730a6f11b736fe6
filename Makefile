# Entry points for people and CI. Each build flavour has its own folder under build/.
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps build test sanitize bench fuzz play play-java clean

all: build

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B build/default -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null
	@cmake --build build/default -j $(JOBS)

test: build
	@ctest --test-dir build/default --output-on-failure -j $(JOBS) --timeout 600

sanitize: deps
	@cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug -DVK_SANITIZE=ON -DVK_BENCH=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build build/sanitize -j $(JOBS)
	@ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ctest --test-dir build/sanitize --output-on-failure -j $(JOBS) --timeout 900

bench: deps
	@cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DVK_TESTS=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build build/release -j $(JOBS)
	@scripts/run-benchmarks build/release

FUZZ_RUNS ?= 1000000
fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVK_FUZZ=ON -DVK_SANITIZE=ON \
		-DVK_TESTS=OFF -DVK_BENCH=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build build/fuzz -j $(JOBS) --target fuzzers
	@scripts/run-fuzzers build/fuzz $(FUZZ_RUNS)

play: build
	@scripts/play build/default

# The Java app host in a window against the same development backend; needs a display.
play-java: build
	@scripts/play build/default --java

clean:
	rm -rf build
