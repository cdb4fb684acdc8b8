# The two set-up commands (see README.md):
#   make run    build the TAVO installer (and only what it needs) and start it in this terminal
#   make test   build everything and run every test
# installing:
#   make install PREFIX=/usr/local   sfxpack, its stub and the manual pages (cmake --install)
# and the checks CI runs after them:
#   make sanitize     the whole suite under AddressSanitizer and UndefinedBehaviorSanitizer
#   make fuzz-smoke   each fuzz target for FUZZ_SECONDS seconds (default 45)
# and, by hand:
#   make bench        the micro-benchmarks (bench/compare.sh runs the whole-run comparison)

BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE ?= cmake
CTEST ?= ctest
# Warnings are errors in every build made here (a plain CMake build leaves them warnings).
WERROR ?= ON
PREFIX ?= /usr/local
CONFIGURE = $(CMAKE) -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DTAVO_WERROR=$(WERROR)

# The sanitizer suite and the fuzzers build with clang, each in a build directory of its own.
CLANG_CXX ?= clang++
SANITIZE_BUILD ?= build-sanitize
FUZZ_BUILD ?= build-fuzz
# Seconds each fuzz target runs in `make fuzz-smoke`, and the longest run one input may take.
FUZZ_SECONDS ?= 45
FUZZ_TIMEOUT ?= 10
# Each fuzz target with the longest input it is fed (libFuzzer's -max_len).
FUZZ_TARGETS ?= archive:24576 unshrink:4096 matching:600 editor:600 termkeys:600 product:4096 \
    terminfo:8192 localzone:4096 seal:4096 manifest:4096

.PHONY: all packages test-packages build quiet-build run install test sanitize fuzz-smoke bench format format-check clean

all: build

# The libraries the build links that a fresh Debian image may lack. `make run` and `make test`
# install the missing ones first (cmake/install-packages.sh: as root, or through sudo).
BUILD_PACKAGES ?= libxxhash-dev libdeflate-dev zlib1g-dev liblzma-dev
packages:
	@sh cmake/install-packages.sh $(BUILD_PACKAGES)
# What the tests use besides (each test that needs one is skipped without it): man-db renders
# the manual pages, ncurses-term brings the terminfo entries the terminal test compares over,
# bindfs mounts a file system without unnamed files for the fault tests.
TEST_PACKAGES ?= libgtest-dev tmux zip unzip man-db ncurses-term bindfs
test-packages:
	@sh cmake/install-packages.sh $(TEST_PACKAGES)

build: packages
	$(CONFIGURE) -DBUILD_TESTING=ON
	$(CMAKE) --build $(BUILD) -j $(JOBS)

# Builds the targets named in TARGETS, quietly: the configure and build output goes to
# $(BUILD)/make-quiet.log and is shown only when something fails. A build directory made here
# first leaves the tests out (they need GoogleTest); make test turns them on.
TARGETS = tavo_setup
quiet-build: packages
	@mkdir -p $(BUILD)
	@log=$(BUILD)/make-quiet.log; : > $$log; \
	  if [ ! -f $(BUILD)/CMakeCache.txt ]; then \
	    $(CONFIGURE) -DBUILD_TESTING=OFF >> $$log 2>&1 || { cat $$log >&2; exit 1; }; \
	  fi; \
	  GNUMAKEFLAGS=--no-print-directory $(CMAKE) --build $(BUILD) -j $(JOBS) --target $(TARGETS) \
	    >> $$log 2>&1 || { cat $$log >&2; echo "make: building $(TARGETS) failed (log: $$log)" >&2; exit 1; }

# The installer answers 0 after Esc as after a completed installation, so whether anything was
# installed is told by the drive itself: a regular file below it whose status changed after the
# run began (each file the installer writes is created and stamped then).
run:
	@echo "Building the TAVO installer (sfxpack, the stub, tavo-setup)..."
	@$(MAKE) --no-print-directory quiet-build TARGETS="tavo_setup"
	@mkdir -p $(BUILD)/drive-c
	@drive_c="$${SFX_DRIVE_C:-$(abspath $(BUILD))/drive-c}"; started=$(BUILD)/run-started; \
	  : > "$$started"; \
	  SFX_DRIVE_C="$$drive_c" $(BUILD)/tavo-setup; status=$$?; \
	  if [ -n "$$(find "$$drive_c" -type f -cnewer "$$started" -print -quit 2>/dev/null)" ]; then \
	    echo "Drive C: is $$drive_c; the installed files are below it."; \
	  else \
	    echo "Drive C: is $$drive_c; nothing was installed."; \
	  fi; \
	  rm -f "$$started"; exit $$status

install:
	@$(MAKE) --no-print-directory quiet-build TARGETS="sfxpack tavo_stub"
	$(CMAKE) --install $(BUILD) --prefix $(PREFIX)

test: test-packages build
	cd $(BUILD) && $(CTEST) --output-on-failure -j $(JOBS)

sanitize:
	CXX=$(CLANG_CXX) $(CMAKE) -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVO_SANITIZE=ON
	$(CMAKE) --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && $(CTEST) --output-on-failure -j $(JOBS)

# Each target runs over a copy of its corpus and its regression cases; anything it finds ends
# the run with the fuzzer's report, and the input is left in $(FUZZ_BUILD)/fuzz-runs/TARGET/found.
fuzz-smoke:
	CXX=$(CLANG_CXX) $(CMAKE) -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVO_FUZZ=ON
	$(CMAKE) --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_all
	@set -e; for entry in $(FUZZ_TARGETS); do \
	  target=$${entry%%:*}; maxlen=$${entry##*:}; run=$(FUZZ_BUILD)/fuzz-runs/$$target; \
	  rm -rf $$run; mkdir -p $$run/corpus $$run/found; \
	  cp fuzz/corpus/$$target/* $$run/corpus/; \
	  if [ -d fuzz/regressions/$$target ]; then cp fuzz/regressions/$$target/* $$run/corpus/; fi; \
	  echo "fuzz-smoke: $$target for $(FUZZ_SECONDS) s"; \
	  if ! $(FUZZ_BUILD)/fuzz/fuzz_$$target -max_total_time=$(FUZZ_SECONDS) -max_len=$$maxlen \
	      -timeout=$(FUZZ_TIMEOUT) -print_final_stats=1 -artifact_prefix=$$run/found/ \
	      $$run/corpus > $$run/log 2>&1; then \
	    tail -n 60 $$run/log; \
	    echo "fuzz-smoke: $$target found a fault; its input is in $$run/found/" >&2; exit 1; \
	  fi; \
	  grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' $$run/log; \
	done

# Formatting follows .clang-format: `make format` rewrites the sources, `make format-check` fails
# on any file that differs from it.
CLANG_FORMAT ?= clang-format
SOURCES_TO_FORMAT = $(shell git ls-files '*.cpp' '*.h')

format:
	$(CLANG_FORMAT) -i $(SOURCES_TO_FORMAT)

format-check:
	@$(CLANG_FORMAT) --dry-run -Werror $(SOURCES_TO_FORMAT) && echo "format-check: every source follows .clang-format"

# The micro-benchmarks of the byte path (the whole-run comparison is bench/compare.sh).
bench: build
	$(BUILD)/bench/micro_bench

clean:
	rm -rf $(BUILD) build-sanitize build-fuzz
