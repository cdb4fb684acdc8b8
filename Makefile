# The two set-up commands (see README.md):
#   make run    build everything and start the TAVO installer in this terminal
#   make test   build everything and run every test
# and the checks CI runs after them:
#   make sanitize     the whole suite under AddressSanitizer and UndefinedBehaviorSanitizer
#   make fuzz-smoke   each fuzz target for FUZZ_SECONDS seconds (default 45)

BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE ?= cmake
CTEST ?= ctest

.PHONY: all build run test sanitize fuzz-smoke bench clean

all: build

build:
	$(CMAKE) -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	$(CMAKE) --build $(BUILD) -j $(JOBS)

run: build
	@if [ ! -x $(BUILD)/tavo-setup ]; then echo "make run: the TAVO installer is not part of this build yet" >&2; exit 1; fi
	@mkdir -p $(BUILD)/drive-c
	@drive_c="$${SFX_DRIVE_C:-$(CURDIR)/$(BUILD)/drive-c}"; \
	  SFX_DRIVE_C="$$drive_c" $(BUILD)/tavo-setup; status=$$?; \
	  echo "Drive C: is $$drive_c; the installed files are below it."; \
	  exit $$status

test: build
	cd $(BUILD) && $(CTEST) --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) build-sanitize build-fuzz
