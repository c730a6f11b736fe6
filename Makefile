# Entry points for people and CI. Each build flavour has its own folder under build/.
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps build test sanitize tsan bench fuzz play play-java clean test-arm64 test-arm64-quick

all: build

deps:
	@scripts/install-deps

# The everyday build: optimised, with line tables only (-g1). Backtraces still name files and
# lines, and the tests build in about a third less time than with full debug information (-g),
# which a 2-core CI machine feels.
build: deps
	@cmake -S . -B build/default -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
		"-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" $(CMAKE_FLAGS) >/dev/null
	@cmake --build build/default -j $(JOBS)

test: build
	@ctest --test-dir build/default --output-on-failure -j $(JOBS) --timeout 600

# Mesa's llvmpipe (the GL renderer's tests) draws on the calling thread here (LP_NUM_THREADS=0),
# with no shader cache thread (MESA_SHADER_CACHE_DISABLE):
# LeakSanitizer stops every thread for its check at exit, and now and then its tracer crashed
# on one of llvmpipe's uninstrumented workers winding down, failing a test that had passed.
sanitize: deps
	@cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug -DVK_SANITIZE=ON -DVK_BENCH=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build build/sanitize -j $(JOBS)
	@ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp LP_NUM_THREADS=0 MESA_SHADER_CACHE_DISABLE=true \
		ctest --test-dir build/sanitize --output-on-failure -j $(JOBS) --timeout 900

# The C++ tests under ThreadSanitizer; the JVM tests are left out of this build. The suppressions
# cover only uninstrumented libraries whose internal locking TSan cannot see (tests/tsan.supp).
# -O1 -g1 (line tables only) halves the compile time of a test file against -O2 -g, and reports
# still name functions, files and lines.
tsan: deps
	@cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1" \
		"-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1" -DVK_TSAN=ON -DVK_BENCH=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build build/tsan -j $(JOBS)
	@TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/tests/tsan.supp" \
		ctest --test-dir build/tsan --output-on-failure -j $(JOBS) --timeout 900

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

# arm64 (the phones' processor): cross-built with Debian's toolchain against the arm64
# libraries, the tests run under qemu-user (cmake/toolchain-arm64.cmake). Silent audio: no
# SDL2_mixer for arm64 beside the amd64 one. The JVM tests stay on this machine's build.
ARM64_CONFIGURE = cmake -S . -B build/arm64 --toolchain cmake/toolchain-arm64.cmake \
	-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVK_BENCH=OFF -DVK_AUDIO_SDL_MIXER=OFF -DVK_GL=OFF $(CMAKE_FLAGS) >/dev/null
test-arm64:
	@scripts/install-deps --arm64
	@$(ARM64_CONFIGURE)
	@cmake --build build/arm64 -j $(JOBS)
	@ctest --test-dir build/arm64 --output-on-failure -j $(JOBS) --timeout 900

# The share of test-arm64 that CI runs (the whole one would take CI past its time on a 2-core
# machine): the arm64 build of the engine, the core, libvkcore.so and vk-devserver, and the
# engine and core tests of decoding and text (pictures, plist sheets, TMX maps, JSON records,
# UTF-8/UTF-16 and string helpers, text drawing), plus the export check. Only these test
# programs are built, so only their cases are registered; left out by name are the tests that
# start vk-play (not built here: the scripted ones and the console's browser test) and the
# stand-ins CTest lists for unbuilt programs.
ARM64_QUICK_TARGETS = vkcore_shared vk-devserver engine_gfx_tests engine_maps_tests engine_jni_test \
	engine_render_tests core_records_tests core_util_tests
test-arm64-quick:
	@scripts/install-deps --arm64
	@$(ARM64_CONFIGURE)
	@cmake --build build/arm64 -j $(JOBS) --target $(ARM64_QUICK_TARGETS)
	@ctest --test-dir build/arm64 --output-on-failure -j $(JOBS) --timeout 900 -E '^(e2e_|vk_play_|devserver_console_browser)|_NOT_BUILT$$'

play: build
	@scripts/play build/default

# The Java app host in a window against the same development backend; needs a display.
play-java: build
	@scripts/play build/default --java

clean:
	rm -rf build
