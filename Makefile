# Set-up, build and test entry points. Both main targets install what a fresh
# Debian machine lacks, build into build/ and run against the card emulator.
BUILD ?= build
JOBS  ?= $(shell nproc)
CARDS ?= 2

.PHONY: all deps build test demo bench clean

all: build

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD) -DTARVOK_SANITIZE=ON -DTARVOK_TESTS=ON >/dev/null
	@cmake --build $(BUILD) -j$(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

demo: build
	emu/sandbox --cards $(CARDS) -- scripts/demo

bench: deps
	@scripts/install-deps --bench
	@cmake -S . -B build-bench -DTARVOK_SANITIZE=OFF -DTARVOK_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build build-bench -j$(JOBS)
	TARVOK_BUILD_DIR=$(CURDIR)/build-bench scripts/bench

clean:
	rm -rf $(BUILD) build-bench
