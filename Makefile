# The two commands a newcomer needs: `make run` and `make test`.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps configure build run test demo bench soak package clean

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G "Unix Makefiles" >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@bash scripts/run-tool.sh $(BUILD_DIR)

# Tests that wait on the tool's schedule run several at a time beside those
# that take a core each (the slots are set in tests/CMakeLists.txt). The unit
# tests run once, under the sanitizers (test-sanitized), so the plain build
# makes only the tool and the tests of real parts (ctest lists each unit-test
# executable not built as <name>_NOT_BUILT, left out here); `ctest -L unit` in
# a full build runs them there too. Those tests mostly wait on the tool's
# scaled schedule, so the sanitized and fuzz builds go on meanwhile at the
# lowest priority: they take only the time the tests leave idle (their log is
# $(BUILD_DIR)/checks-build.log; a failure shows again in the build after).
test: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target system_tests
	@nice -n 19 $(MAKE) --no-print-directory sanitize-build fuzz-build \
	  >$(BUILD_DIR)/checks-build.log 2>&1 & checks=$$!; \
	  cd $(BUILD_DIR) && ctest --output-on-failure -j $$(cat ctest-jobs) -LE unit \
	  -E '_unit_tests_NOT_BUILT$$'; status=$$?; wait $$checks; exit $$status
	@$(MAKE) --no-print-directory test-sanitized fuzz FUZZ_SECONDS=10

demo: build
	@bash scripts/demo.sh $(BUILD_DIR)

bench: build
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target benchmarks
	@bash bench/run.sh $(BUILD_DIR)

# The Debian package of the tool, into $(BUILD_DIR)/; it holds the tool alone,
# so only that is built.
package: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target quorvin-assistant
	@cd $(BUILD_DIR) && cpack

# The real tool for SOAK_CYCLES cycles, its schedule SOAK_TIME_SCALE times
# faster than real time, a cycle every SOAK_INTERVAL minutes (2: the page
# sleeps between cycles); fails when its memory keeps growing.
SOAK_CYCLES ?= 30
SOAK_TIME_SCALE ?= 20
SOAK_INTERVAL ?= 1
soak: build
	@bash scripts/soak.sh $(BUILD_DIR) $(SOAK_CYCLES) $(SOAK_TIME_SCALE) $(SOAK_INTERVAL)

# The unit tests under AddressSanitizer and UndefinedBehaviorSanitizer, and the
# libFuzzer targets (Clang), each in a build folder of its own.
SANITIZE_DIR ?= build-sanitize
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60

.PHONY: sanitize-build test-sanitized fuzz-build fuzz

sanitize-build: deps
	@cmake -S . -B $(SANITIZE_DIR) -G "Unix Makefiles" -DQUORVIN_SANITIZE=ON >/dev/null
	@cmake --build $(SANITIZE_DIR) -j $(JOBS) --target unit_tests

# The executables side by side (most of their time is waiting on timers and
# children); each one's output is shown whole when it fails.
test-sanitized: sanitize-build
	@ls $(SANITIZE_DIR)/bin/*_unit_tests | xargs -P 4 -I{} sh -c \
	  'out=$$(UBSAN_OPTIONS=print_stacktrace=1 {} --gtest_brief=1 2>&1); status=$$?; \
	   echo "$$(basename {}): exit $$status"; [ $$status -eq 0 ] || { echo "$$out"; exit 255; }'

fuzz-build: deps
	@cmake -S . -B $(FUZZ_DIR) -G "Unix Makefiles" -DCMAKE_CXX_COMPILER=clang++-14 \
	  -DQUORVIN_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzz_targets

# Each target for FUZZ_SECONDS, from a copy of its seed corpus in fuzz/corpus/.
fuzz: fuzz-build
	@rm -f $(FUZZ_DIR)/fuzz-runs/*/summary
	@cd $(FUZZ_DIR) && FUZZ_SECONDS=$(FUZZ_SECONDS) ctest --output-on-failure -j $(JOBS) \
	  --timeout $$(( $(FUZZ_SECONDS) + 300 ))
	@cat $(FUZZ_DIR)/fuzz-runs/*/summary

clean:
	@rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(FUZZ_DIR)
