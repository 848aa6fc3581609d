# Wraps CMake. `make demo` builds and converts the example model;
# `make test` builds and runs every test.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all build demo test example clean

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	$(BUILD)/korvex examples/example.ltb

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Rewrites examples/example.ltb from the test builder.
example: build
	$(BUILD)/tests/make_example examples/example.ltb

clean:
	rm -rf $(BUILD)
