# Wraps CMake. `make demo` builds korvex and converts the example model;
# `make test` builds and runs every test (but Blender's, `make test-blender`);
# `make install` installs korvex and the Blender add-on's zip.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
# Added to every ctest run below, e.g. CTEST_FLAGS="-R mesh_reader_test".
CTEST_FLAGS ?=
PREFIX ?= /usr/local

.PHONY: all build build-korvex demo install blender-addon blender-picture test test-deps gltf-validator test-blender test-sanitize test-memcheck fuzz fuzz-lta fuzz-seeds fuzz-regressions bench bench-build bench-run bench-hostile bench-preview bench-gltf bench-pack bench-parse windows test-windows example clean

all: build

# Each target installs the Debian packages it needs when missing (as root;
# anyone else is told the apt-get line): the package sets of .ci/packages.
DEPS := bash .ci/deps

# korvex with the tests (every target that runs or uses a test program).
build:
	@$(DEPS) korvex tests
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DKORVEX_TESTS=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

# korvex alone, in the same folder: the tests are configured only when a target
# above builds them, so GoogleTest is not needed for this. A user who is not
# root is told the packages of `make test` too, so that the README's two
# commands take one root step.
build-korvex:
	@$(DEPS) korvex --suggest tests $(NPM_SET) browser
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DKORVEX_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target korvex korvex_blender_addon

demo: build-korvex
	$(BUILD)/korvex examples/example.ltb

# korvex into $(PREFIX)/bin, the Blender add-on into $(PREFIX)/share/korvex/korvex_ltb.zip.
install: build-korvex
	cmake --install $(BUILD) --prefix $(PREFIX)

# The Blender add-on (blender/korvex_ltb) as $(BUILD)/korvex_ltb.zip, which
# Blender's preferences install (the build folder's other settings kept).
blender-addon:
	@$(DEPS) korvex
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build $(BUILD) --target korvex_blender_addon

# Rewrites docs/blender-import.png: background Blender imports a builder model
# through the add-on and renders it (blender/render_picture.py); BLENDER names
# another Blender.
BLENDER ?= blender
blender-picture:
	@$(DEPS) blender
	@$(MAKE) --no-print-directory build
	$(BUILD)/tests/make_example $(BUILD)/house.ltb house
	$(BLENDER) -b --factory-startup --python-exit-code 1 --python blender/render_picture.py -- \
	  $(CURDIR)/$(BUILD)/korvex_ltb.zip $(CURDIR)/$(BUILD)/korvex $(CURDIR)/$(BUILD)/house.ltb $(CURDIR)/docs/blender-import.png

# Every test but those labelled blender (gltf_blender_test, blender_addon_test), which need Blender: `make test-blender`.
# A test that skipped for want of an npm package is named after the run.
test: test-deps build gltf-validator
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) -LE blender $(CTEST_FLAGS); status=$$?; \
	  cat $(BUILD)/gltf-validator/npm-failed $(BUILD)/three/npm-failed >&2 2>/dev/null; exit $$status

# Every package set `make test` uses, looked at before anything is built, so
# that a user who is not root gets one apt-get line for all of them: npm where
# nodejs comes without it, and the browser set, which root does not install
# (its tests skip without it).
NPM_SET := $(if $(shell command -v npm 2>/dev/null),,npm)
test-deps:
	@$(DEPS) korvex tests $(NPM_SET) --suggest browser

# Blender's glTF importer on korvex's .glb files, and the add-on in Blender
# (the tests labelled blender: gltf_blender_test, blender_addon_test).
# Debian's blender package is large, so neither `make test` nor CI installs it.
test-blender:
	@$(DEPS) blender
	@$(MAKE) --no-print-directory build
	ctest --test-dir $(BUILD) --output-on-failure -L blender $(CTEST_FLAGS)

# The Khronos glTF validator that gltf_validator_test runs under node, from
# npm into the build folder (npm comes with some nodejs packages; Debian's
# own is installed only where there is none). Where npm cannot fetch it the
# test is skipped, except in CI, where that fails the run; the failure is
# remembered for the build folder until NPM_RETRY=1 (.ci/npm-package).
GLTF_VALIDATOR ?= gltf-validator@2.0.0-dev.3.10
# three, whose glTF loader gltf_browser_test runs in headless Chromium, the same way.
THREE ?= three@0.188.0
NPM_RETRY ?=
gltf-validator:
	@$(DEPS) tests
	@command -v npm >/dev/null 2>&1 || $(DEPS) npm
	@bash .ci/npm-package $(BUILD)/gltf-validator $(GLTF_VALIDATOR) gltf_validator_test $(NPM_RETRY)
	@bash .ci/npm-package $(BUILD)/three $(THREE) gltf_browser_test $(NPM_RETRY)

# The whole test suite built with AddressSanitizer and UndefinedBehaviorSanitizer.
# The glTF validator and browser tests there use the npm packages of $(BUILD).
test-sanitize: gltf-validator
	@$(DEPS) korvex tests
	cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEX_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build build-sanitize -j $(JOBS)
	KORVEX_GLTF_VALIDATOR_DIR=$(CURDIR)/$(BUILD)/gltf-validator KORVEX_THREE_DIR=$(CURDIR)/$(BUILD)/three \
	  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir build-sanitize --output-on-failure -j $(JOBS) -LE blender $(CTEST_FLAGS)

# The test programs labelled memcheck in tests/CMakeLists.txt (the reader and
# the writer in-process: every cut and every mutated byte of the section
# tests, short reads, the text sink, the fuzz corpus in memory and from files
# with -debug, the glTF writer) under valgrind's memcheck, JOBS at a time: any memcheck error
# or definite leak fails the run. MEMCHECK_FLAGS adds valgrind options.
MEMCHECK_FLAGS ?=
test-memcheck:
	@$(DEPS) korvex tests memcheck
	cmake -S . -B build-memcheck -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEX_MEMCHECK=ON $(CMAKE_FLAGS)
	cmake --build build-memcheck -j $(JOBS)
	VALGRIND_OPTS="$(MEMCHECK_FLAGS)" ctest --test-dir build-memcheck --output-on-failure -j $(JOBS) -L memcheck $(CTEST_FLAGS)

# libFuzzer on the whole conversion; FUZZ_SECONDS sets how long (default 10 minutes),
# FUZZ_FLAGS adds libFuzzer options (e.g. FUZZ_FLAGS="-jobs=8 -workers=8").
FUZZ_SECONDS ?= 600
FUZZ_FLAGS ?=
fuzz:
	@$(DEPS) fuzz
	cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DKORVEX_FUZZ=ON -DKORVEX_TESTS=OFF
	cmake --build build-fuzz -j $(JOBS) --target fuzz_convert
	mkdir -p build-fuzz/corpus
	build-fuzz/fuzz/fuzz_convert -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=1024 $(FUZZ_FLAGS) \
	  -artifact_prefix=build-fuzz/ build-fuzz/corpus fuzz/corpus

# libFuzzer on the LTA parser, over the seeds of fuzz/lta_corpus; FUZZ_SECONDS and
# FUZZ_FLAGS as for fuzz.
fuzz-lta:
	@$(DEPS) fuzz
	cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DKORVEX_FUZZ=ON -DKORVEX_TESTS=OFF
	cmake --build build-fuzz -j $(JOBS) --target fuzz_parse
	mkdir -p build-fuzz/lta_corpus
	build-fuzz/fuzz/fuzz_parse -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=1024 $(FUZZ_FLAGS) \
	  -artifact_prefix=build-fuzz/lta- build-fuzz/lta_corpus fuzz/lta_corpus

# Times korvex (default jobs and -jobs 1) against the iostream baseline, a copy
# of its output and dd on two generated models (in $(BENCH_BUILD)/bench/models),
# and korvex.exe under Wine beside it (BENCH_WINDOWS=0 leaves it out);
# BENCH_RUNS runs each.
BENCH_BUILD ?= build-bench
BENCH_RUNS ?= 5
BENCH_WINDOWS ?= 1
# `make bench` runs the main table (`make bench-run`), the hostile table, the
# cost of -preview, the .glb writer's time, the packer's and the LTA parser's,
# each its own target, so that `make -k bench` runs every one when one misses
# its target.
bench: bench-hostile bench-preview bench-gltf bench-pack bench-parse bench-run

bench-build:
	@$(DEPS) korvex tests
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DKORVEX_BENCH=ON $(CMAKE_FLAGS)
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target korvex_bench korvex_gltf_bench korvex_pack_bench korvex_parse_bench

ifeq ($(BENCH_WINDOWS),1)
bench-run: bench-build windows
	@$(DEPS) wine
	@mkdir -p $(WINE_PREFIX)
	WINEPREFIX=$(WINE_PREFIX) $(WINESERVER) -p || true  # fails when one already runs
	WINEPREFIX=$(WINE_PREFIX) WINEDEBUG=-all $(WINE) build-windows/korvex.exe >/dev/null 2>&1 </dev/null || true
	WINEPREFIX=$(WINE_PREFIX) WINEDEBUG=-all $(BENCH_BUILD)/bench/korvex_bench run --korvex $(BENCH_BUILD)/korvex \
	  --baseline $(BENCH_BUILD)/bench/korvex_iostream --dir $(BENCH_BUILD)/bench/models --runs $(BENCH_RUNS) \
	  --wine $(WINE) --windows $(CURDIR)/build-windows/korvex.exe; \
	  status=$$?; WINEPREFIX=$(WINE_PREFIX) $(WINESERVER) -k; exit $$status
else
bench-run: bench-build
	$(BENCH_BUILD)/bench/korvex_bench run --korvex $(BENCH_BUILD)/korvex \
	  --baseline $(BENCH_BUILD)/bench/korvex_iostream --dir $(BENCH_BUILD)/bench/models --runs $(BENCH_RUNS)
endif

# Peak memory and time of korvex on the hostile table (in $(BENCH_BUILD)/bench/hostile).
bench-hostile: bench-build
	$(BENCH_BUILD)/bench/korvex_bench hostile --korvex $(BENCH_BUILD)/korvex --dir $(BENCH_BUILD)/bench/hostile

# The time -preview adds to the conversion of the large model (at most 10 %)
# and of a folder of small and one of mid-size models (20 %); all reported only.
bench-preview: bench-build
	$(BENCH_BUILD)/bench/korvex_bench preview --korvex $(BENCH_BUILD)/korvex --dir $(BENCH_BUILD)/bench/preview

# The time of writing the .glb against writing the LTA of the large and the
# huge model, in one process (files in $(BENCH_BUILD)/bench/gltf, removed after).
bench-gltf: bench-build
	$(BENCH_BUILD)/bench/korvex_gltf_bench $(BENCH_BUILD)/bench/gltf $(BENCH_RUNS)

# The packer's time on the large and the huge model, in one process (files in
# $(BENCH_BUILD)/bench/pack, removed after).
bench-pack: bench-build
	$(BENCH_BUILD)/bench/korvex_pack_bench $(BENCH_BUILD)/bench/pack $(BENCH_RUNS)

# The time of parsing the LTA of the large and the huge model against writing it,
# in one process, and the parser's peak memory (files in $(BENCH_BUILD)/bench/parse,
# removed after).
bench-parse: bench-build
	$(BENCH_BUILD)/bench/korvex_parse_bench $(BENCH_BUILD)/bench/parse $(BENCH_RUNS)

# Rewrites the seed corpora fuzz/corpus and fuzz/lta_corpus from the test builder.
fuzz-seeds: build
	mkdir -p fuzz/corpus fuzz/lta_corpus
	rm -f fuzz/corpus/* fuzz/lta_corpus/*
	$(BUILD)/fuzz/make_seeds fuzz/corpus fuzz/lta_corpus

# Rewrites the regression corpus fuzz/regressions from the builder's recipes.
fuzz-regressions: build
	find fuzz/regressions -type f ! -name README.md -delete
	$(BUILD)/fuzz/make_regressions fuzz/regressions

# korvex.exe, cross-built with mingw-w64 and linked statically.
windows:
	@$(DEPS) windows
	cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release -DKORVEX_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build build-windows -j $(JOBS)

# The end-to-end tests (the Linux test programs) run against korvex.exe under
# Wine, in a Wine prefix of their own; one persistent wineserver serves every
# run, so only the first pays Wine's start-up.
WINE ?= /usr/lib/wine/wine64
WINESERVER ?= /usr/lib/wine/wineserver
WINE_PREFIX := $(CURDIR)/build-windows/wine-prefix
test-windows: build windows
	@$(DEPS) wine
	@mkdir -p $(WINE_PREFIX)
	WINEPREFIX=$(WINE_PREFIX) $(WINESERVER) -p || true  # fails when one already runs
	WINEPREFIX=$(WINE_PREFIX) WINEDEBUG=-all $(WINE) build-windows/korvex.exe >/dev/null 2>&1 </dev/null || true
	WINEPREFIX=$(WINE_PREFIX) WINEDEBUG=-all KORVEX_TEST_WINE=$(WINE) KORVEX_TEST_EXE=$(CURDIR)/build-windows/korvex.exe \
	  ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) -L end-to-end $(CTEST_FLAGS); \
	  status=$$?; WINEPREFIX=$(WINE_PREFIX) $(WINESERVER) -k; exit $$status

# Rewrites examples/example.ltb from the test builder.
example: build
	$(BUILD)/tests/make_example examples/example.ltb

# Every build folder that the targets above make.
clean:
	rm -rf $(BUILD) build-sanitize build-memcheck build-fuzz $(BENCH_BUILD) build-windows
