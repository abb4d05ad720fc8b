# Thin wrappers over CMake. Builds go to build/: release for run and bench, test for test.
RELEASE_DIR := build/release
TEST_DIR    := build/test
BENCH_DIR   := build/bench
FUZZ_DIR    := build/fuzz
FUZZ_SECONDS ?= 60
JOBS        ?= $(shell nproc 2>/dev/null || sysctl -n hw.ncpu)

.PHONY: deps build run test fuzz bench screenshots package clean

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DMOORLINE_BUILD_TESTS=OFF >/dev/null
	@cmake --build $(RELEASE_DIR) -j $(JOBS)

run: build
	@scripts/run-app $(RELEASE_DIR)

# Tests run in a build with AddressSanitizer and UndefinedBehaviorSanitizer; the fuzz targets'
# seeds and regression cases are replayed there too (make fuzz does the fuzzing).
# Apple clang's AddressSanitizer has no leak checker (detect_leaks=1 stops every test there), and
# macOS's own openssl is LibreSSL, so the tests take Homebrew's.
ifeq ($(shell uname -s),Darwin)
test: export ASAN_OPTIONS = detect_leaks=0:abort_on_error=1
test: export PATH := $(shell brew --prefix openssl@3 2>/dev/null)/bin:$(PATH)
else
test: export ASAN_OPTIONS = detect_leaks=1:abort_on_error=1
endif
test: export UBSAN_OPTIONS = print_stacktrace=1:halt_on_error=1
test: deps
	@cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Asan -DMOORLINE_BUILD_TESTS=ON >/dev/null
	@cmake --build $(TEST_DIR) -j $(JOBS)
	@cd $(TEST_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 600

# Every fuzz target (clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer) for
# FUZZ_SECONDS each: make fuzz FUZZ_SECONDS=600
fuzz: export ASAN_OPTIONS = abort_on_error=1
fuzz: export UBSAN_OPTIONS = print_stacktrace=1:halt_on_error=1
fuzz: deps
	@scripts/fuzz $(FUZZ_DIR) $(FUZZ_SECONDS) $(JOBS)

bench: deps
	@cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DMOORLINE_BUILD_TESTS=OFF -DMOORLINE_BUILD_BENCH=ON >/dev/null
	@cmake --build $(BENCH_DIR) -j $(JOBS)
	@scripts/run-bench $(BENCH_DIR)

# A Debian package (macOS: a disk image) of the release build, in build/release/.
package: deps
	@cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DMOORLINE_BUILD_TESTS=OFF >/dev/null
	@cmake --build $(RELEASE_DIR) -j $(JOBS)
	@cd $(RELEASE_DIR) && cpack
	@ls $(RELEASE_DIR)/moorline_* $(RELEASE_DIR)/moorline-* 2>/dev/null || true

# The main window's tabs, sheets and alerts as PNG files in build/screenshots/, over the demo state.
screenshots: build
	@scripts/screenshots $(RELEASE_DIR) build/screenshots

clean:
	rm -rf build
