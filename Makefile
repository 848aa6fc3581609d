# Wraps CMake. `make demo` builds and converts the example model;
# `make test` builds and runs every test.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all build demo test test-sanitize fuzz fuzz-seeds windows example clean

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	$(BUILD)/korvex examples/example.ltb

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The whole test suite built with AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize:
	cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEX_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build build-sanitize -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir build-sanitize --output-on-failure -j $(JOBS)

# libFuzzer on the whole conversion; FUZZ_SECONDS sets how long (default 10 minutes),
# FUZZ_FLAGS adds libFuzzer options (e.g. FUZZ_FLAGS="-jobs=8 -workers=8").
FUZZ_SECONDS ?= 600
FUZZ_FLAGS ?=
fuzz:
	cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DKORVEX_FUZZ=ON -DKORVEX_TESTS=OFF
	cmake --build build-fuzz -j $(JOBS) --target fuzz_convert
	mkdir -p build-fuzz/corpus
	build-fuzz/fuzz/fuzz_convert -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=1024 $(FUZZ_FLAGS) \
	  -artifact_prefix=build-fuzz/ build-fuzz/corpus fuzz/corpus

# Rewrites the seed corpus fuzz/corpus from the test builder.
fuzz-seeds: build
	mkdir -p fuzz/corpus
	rm -f fuzz/corpus/*
	$(BUILD)/tests/make_seeds fuzz/corpus

# korvex.exe, cross-built with mingw-w64 and linked statically.
windows:
	cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release -DKORVEX_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build build-windows -j $(JOBS)

# Rewrites examples/example.ltb from the test builder.
example: build
	$(BUILD)/tests/make_example examples/example.ltb

clean:
	rm -rf $(BUILD)
