# The two set-up commands of the README, and the developer's extras.
BUILD      ?= build
ASAN_BUILD ?= build-asan
RELEASE_BUILD ?= build-release
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 20
FUZZERS    := raidserver_connection_fuzz rollkeep_connection_fuzz rollcall_reply_fuzz config_file_fuzz
# The programs with the files they load at run time: what an administrator installs.
PROGRAMS   := raidgui raidserver roll_keep roll_call raidwatch watchadm Cachedev adminlock \
              raidemu raidsuite language_dll raidscrn
JOBS       ?= $(shell nproc)
# Release by default: what an administrator runs, and a link that fails only with optimisation
# fails in `make test`. BUILD_TYPE=RelWithDebInfo gives a build to debug.
BUILD_TYPE ?= Release
CMAKE_ARGS ?=

# The part of test-asan that CI runs: the eight programs built with the sanitizers and the tests
# that start each of them as a program (raidgui's start and login on X, and its end under a
# dialog of the toolkit or after a wizard closed inside another window's wait).
ASAN_PROGRAMS := raidgui raidserver roll_keep roll_call raidwatch watchadm Cachedev adminlock
ASAN_PROGRAM_TESTS := raidgui_x_test raidserver_integration_test roll_keep_test roll_call_test \
  watchadm_raidwatch_test watchadm_command_line_test cachedev_test adminlock_test
ASAN_PROGRAM_TEST_NAMES := ^((Table/)?(RaidguiTest|Raidserver(Commands|Devices|Frames|Relay|Sessions)|RollKeep|RollCall|WatchadmWithRaidwatch|Watchadm(CommandLine|Schedule|Usage)|CachedevTest|AdminlockTest)\.|States/ConsoleEndOnXTest\.TheConsoleEndsWithItsCodeWhateverIsOpen/(Print|CancelledWizard))

.PHONY: all deps configure build test test-binaries test-asan test-asan-binaries test-asan-programs release fuzz \
        demo clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure --no-tests=error

# Every test program run whole, one process for all its tests (scripts/run-test-binaries), where
# ctest gives each test a process of its own: what one test leaves behind meets the next.
# TEST_JOBS programs at a time.
TEST_JOBS ?= 4
test-binaries: build
	@scripts/run-test-binaries $(BUILD) -j $(TEST_JOBS)

test-asan: deps
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DRAIDSUITE_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@ASAN_OPTIONS=detect_leaks=1 ctest --test-dir $(ASAN_BUILD) -j $(JOBS) --output-on-failure --no-tests=error

test-asan-binaries: deps
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DRAIDSUITE_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@ASAN_OPTIONS=detect_leaks=1 scripts/run-test-binaries $(ASAN_BUILD) -j $(TEST_JOBS)

test-asan-programs: deps
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DRAIDSUITE_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS) --target $(ASAN_PROGRAMS) raidemu raidsuite $(ASAN_PROGRAM_TESTS)
	@ASAN_OPTIONS=detect_leaks=1 ctest --test-dir $(ASAN_BUILD) -j $(JOBS) --output-on-failure --no-tests=error \
	  -R '$(ASAN_PROGRAM_TEST_NAMES)'

# The programs alone as a package builds them (CI: a link that fails only with optimisation).
release: deps
	@cmake -S . -B $(RELEASE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_ARGS) >/dev/null
	@cmake --build $(RELEASE_BUILD) -j $(JOBS) --target $(PROGRAMS)

# A short run of each libFuzzer harness from the seed corpus in fuzz/corpus; what it finds
# besides lands in $(FUZZ_BUILD)/corpus, a crash stops the run.
fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRAIDSUITE_FUZZ=ON $(CMAKE_ARGS) >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers
	@for f in $(FUZZERS); do \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$f && echo "fuzz: $$f, $(FUZZ_SECONDS) s" && \
	  $(FUZZ_BUILD)/fuzz/$$f -max_total_time=$(FUZZ_SECONDS) -max_len=65536 -timeout=20 \
	    -print_final_stats=1 $(FUZZ_BUILD)/corpus/$$f fuzz/corpus/$$f 2>$(FUZZ_BUILD)/$$f.log || \
	    { tail -40 $(FUZZ_BUILD)/$$f.log; exit 1; }; \
	  grep -E '^(stat::number_of_executed_units|Done)' $(FUZZ_BUILD)/$$f.log; \
	done

demo: build
	@scripts/demo $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(RELEASE_BUILD) $(FUZZ_BUILD)
