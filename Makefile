# Thin wrapper over CMake.
#   make example   installs what is missing (Debian packages), builds the two
#                  programs and the mt2d launcher, and runs the bundled examples
#                  and the survey example (EDI files to pictures)
#   make example-east-tennant [EAST_TENNANT=DIR]
#                  the same from the East Tennant EDI files: those in DIR,
#                  else in shared/data/edi/east-tennant beside the checkout
#   make check     installs what is missing, builds everything and runs every
#                  test (C++ through CTest, Python through pytest)
#   make sanitize  the tests built with AddressSanitizer and UBSan (build-asan)
#   make fuzz      the fuzz targets built with clang, each run for a short
#                  time (FUZZ_SECONDS, default 30) on its corpus (build-fuzz)
#   make           only builds
BUILD ?= build
# The recursive makes (this file's and CMake's) do not announce every
# directory they enter.
MAKEFLAGS += --no-print-directory
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CONFIGURE = cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

.PHONY: all build programs example example-east-tennant check sanitize fuzz deps-run deps-test clean

all: build

build:
	$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS)

programs:
	$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS) --target kf2d vqn2di

deps-run:
	./tools/install-deps.sh run

deps-test:
	./tools/install-deps.sh test

example: deps-run
	$(MAKE) programs
	./examples/run_all.sh $(BUILD)

example-east-tennant: deps-run
	$(MAKE) programs
	./examples/survey/east_tennant.sh $(BUILD)

check: deps-test
	$(MAKE) build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

sanitize: deps-test
	JOBS=$(JOBS) ./.ci/sanitize.sh

fuzz: deps-test
	JOBS=$(JOBS) ./.ci/fuzz.sh

clean:
	rm -rf $(BUILD)
