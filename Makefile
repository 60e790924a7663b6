# Wrapper over CMake: the everyday commands of the project.
#   make run      build, create demo/ with a sample user base if missing, start the editor
#   make test     build and run every test
#   make asan     the tests under AddressSanitizer and UndefinedBehaviorSanitizer
#   make bench    release build and the benchmarks
#   make fuzz     the fuzz targets (clang), each for FUZZ_SECONDS from the seed corpus
#   make install PREFIX=/usr/local

PREFIX ?= /usr/local
JOBS   ?= $(shell nproc)
BUILD  := build
CMAKE_FLAGS ?=

.PHONY: all build run test asan bench fuzz install clean

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@test -f demo/USER.BBS || $(BUILD)/tools/samplebase/mkuserbase demo
	$(BUILD)/editor/tarvop -Udemo/ -Cdemo/TARVO.CFG

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

asan:
	cmake -S . -B build-asan -DTARVO_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
	cmake --build build-asan -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp \
	  ctest --test-dir build-asan --output-on-failure -j $(JOBS)

bench:
	cmake -S . -B build-bench -DTARVO_BENCH=ON -DCMAKE_BUILD_TYPE=Release
	cmake --build build-bench -j $(JOBS)
	bash bench/run-all build-bench

# The fuzz build is clang's, in its own directory; it builds only the
# libraries the targets drive.
FUZZ_SECONDS ?= 60
FUZZ_BUILD   := build-fuzz
fuzz:
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DTARVO_FUZZ=ON \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DTARVO_ONLY=userbase;tools;tools/common;tests/fuzz"
	cmake --build $(FUZZ_BUILD) --target fuzz_targets -j $(JOBS)
	bash tests/fuzz/run-fuzz $(FUZZ_BUILD) $(FUZZ_SECONDS)

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) build-asan build-bench $(FUZZ_BUILD)
