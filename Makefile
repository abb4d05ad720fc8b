# Thin wrappers over CMake. Builds go to build/: release for run and bench, test for test.
RELEASE_DIR := build/release
TEST_DIR    := build/test
CHECK_DIR   := build/check
BENCH_DIR   := build/bench
FUZZ_DIR    := build/fuzz
FUZZ_SECONDS ?= 60
JOBS        ?= $(shell nproc 2>/dev/null || sysctl -n hw.ncpu)

.PHONY: deps build run test check-build fuzz bench screenshots package clean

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
	@cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Asan -DMOORLINE_BUILD_TESTS=ON -DMOORLINE_WERROR=$(WERROR) >/dev/null
	@cmake --build $(TEST_DIR) -j $(JOBS)
	@$(MAKE) --no-print-directory $(CHECK_BUILD)
	@cd $(TEST_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 600

# Everything once more with clang, file by file (no unity batches, so a missing link dependency
# shows) and warnings as errors, in a Debug build; nothing runs. On macOS the sanitizer build is
# already clang's, and warnings stay warnings: Homebrew's Qt is newer than the one here.
ifeq ($(shell uname -s),Darwin)
WERROR      ?= OFF
CHECK_BUILD :=
else
WERROR      ?= ON
CHECK_BUILD := check-build
endif
check-build: deps
	@cmake -S . -B $(CHECK_DIR) -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug -DCMAKE_UNITY_BUILD=OFF -DMOORLINE_WERROR=ON -DMOORLINE_BUILD_TESTS=ON >/dev/null
	@cmake --build $(CHECK_DIR) -j $(JOBS)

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
