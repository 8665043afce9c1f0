# Set-up, build and test entry points. Both main targets install what a fresh
# Debian machine lacks, build into build/ and run against the card emulator.
BUILD ?= build
RELEASE ?= build-release
JOBS  ?= $(shell nproc)
CARDS ?= 2

.PHONY: all deps build release test demo bench clean

all: build

deps:
	@scripts/install-deps

build: deps
	@TARVOK_TEST_TIMEOUT=$(TEST_TIMEOUT) cmake -S . -B $(BUILD) -DTARVOK_SANITIZE=ON -DTARVOK_TESTS=ON >/dev/null
	@cmake --build $(BUILD) -j$(JOBS)

# The Release tree: what ships, without sanitizers; a compiler warning fails it.
release: deps
	@cmake -S . -B $(RELEASE) -DTARVOK_SANITIZE=OFF -DTARVOK_TESTS=OFF -DTARVOK_WERROR=ON \
		-DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(RELEASE) -j$(JOBS)

# Tests without a time-out of their own get the suite's (tests/CMakeLists.txt).
# An entry that computes holds one of JOBS "cpus" slots; those labelled
# "waits" hold none and run beside them, up to WAITING more at a time. A
# waiting entry still starts processes (its sandbox, the emulator, tarvok
# under the sanitizers), and sandboxes made side by side contend in the
# kernel: past about one and a half entries a CPU the computing ones starve
# past their time-out. A small machine keeps two waiting entries a CPU, so
# that the long waits still overlap. Each entry is given 300 s: a file of
# many cases takes over 100 s on a busy machine, and a slow entry there is a
# starved one, not a hung one.
WAITING ?= $(shell n=$(JOBS); [ $$n -ge 4 ] && echo $$((n / 2)) || echo $$((n * 2)))
TEST_TIMEOUT ?= $(or $(TARVOK_TEST_TIMEOUT),300)
test: build release
	@printf '{"version":{"major":1,"minor":0},"local":[{"cpus":[{"id":"0","slots":%d}]}]}\n' $(JOBS) >$(BUILD)/cpus.json
	cd $(BUILD) && ctest --output-on-failure -j$$(($(JOBS) + $(WAITING))) --resource-spec-file cpus.json --timeout $(TEST_TIMEOUT)

# The demo builds only what it and the README's examples run (tarvok, trovek,
# the card emulator and the test package builder), as the Release tree is
# built but in a tree of its own, and tours the main views against the
# emulator.
DEMO ?= build-demo
demo: deps
	@cmake -S . -B $(DEMO) -DTARVOK_SANITIZE=OFF -DTARVOK_TESTS=OFF -DTARVOK_WERROR=ON \
		-DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(DEMO) -j$(JOBS) --target tarvok trovek cardemu mkfwpkg
	TARVOK_BUILD_DIR=$(CURDIR)/$(DEMO) emu/sandbox --cards $(CARDS) -- scripts/demo

bench: release
	@scripts/install-deps --bench
	TARVOK_BUILD_DIR=$(CURDIR)/$(RELEASE) scripts/bench

clean:
	rm -rf $(BUILD) $(RELEASE) $(DEMO) build-bench
