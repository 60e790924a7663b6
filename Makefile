# Wrapper over CMake: the everyday commands of the project. Every target that
# builds installs the missing Debian packages first (scripts/deps, quick and
# offline when nothing is missing).
#   make run      build, create demo/ with a sample user base if missing, start the editor
#   make test     build and run every test
#   make asan     the tests under AddressSanitizer and UndefinedBehaviorSanitizer
#   make bench    release build and the benchmarks
#   make deb      a Debian package of the suite (build/tarvo_*.deb), its contents checked
#   make fuzz     the fuzz targets (clang), each for FUZZ_SECONDS from the seed corpus
#   make install PREFIX=/usr/local

PREFIX ?= /usr/local
JOBS   ?= $(shell nproc)
BUILD  := build
CMAKE_FLAGS ?=

.PHONY: all deps build run test asan bench deb fuzz install clean

all: build

deps:
	@bash scripts/deps

# $(call configure_and_build,DIR,CMAKE OPTIONS): configures DIR once, then builds it.
define configure_and_build
	@test -f $(1)/CMakeCache.txt || cmake -S . -B $(1) $(2)
	cmake --build $(1) -j $(JOBS)
endef

build: deps
	$(call configure_and_build,$(BUILD),$(CMAKE_FLAGS))

run: build
	@test -f demo/USER.BBS || $(BUILD)/tools/samplebase/mkuserbase demo
	$(BUILD)/editor/tarvop -Udemo/ -Cdemo/TARVO.CFG

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

asan: deps
	$(call configure_and_build,build-asan,-DTARVO_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp \
	  ctest --test-dir build-asan --output-on-failure -j $(JOBS)

bench: deps
	$(call configure_and_build,build-bench,-DTARVO_BENCH=ON -DCMAKE_BUILD_TYPE=Release)
	bash bench/run-all build-bench

deb: build
	rm -f $(BUILD)/tarvo_*.deb
	cd $(BUILD) && cpack -G DEB
	bash scripts/check-deb $(BUILD)/tarvo_*.deb

# The fuzz build is clang's, in its own directory; it builds only the
# libraries the targets drive.
FUZZ_SECONDS ?= 60
FUZZ_BUILD   := build-fuzz
fuzz: deps
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DTARVO_FUZZ=ON \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DTARVO_ONLY=codepage;userbase;operations;query;tools;tools/common;tests/fuzz"
	cmake --build $(FUZZ_BUILD) --target fuzz_targets -j $(JOBS)
	bash tests/fuzz/run-fuzz $(FUZZ_BUILD) $(FUZZ_SECONDS)

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) build-asan build-bench $(FUZZ_BUILD)
