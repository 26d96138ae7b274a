# The two set-up commands: `make run` and `make test`. Both install what is
# missing first, then configure and build.
BUILD ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
# Where `make run` plays: a folder of its own, made from the build's demo
# songs on the first run and kept after, so that the scores, a party's
# queue, the calibration and screenshots survive rebuilds, and no test or
# package reads them (both take the build's demo folder, which only the
# build writes).
SONGS ?= $(BUILD)/songs

# Sanitizer runs fail on the first report.
SANITIZER_ENV = ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
                UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

.PHONY: all deps build build-asan build-tsan run songs-folder test test-asan test-tsan fuzz bench install deb clean

all: build

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

build-asan: deps
	@cmake -S . -B $(ASAN_BUILD) $(CMAKE_FLAGS) -DCANTOVO_SANITIZE=ON -DCANTOVO_BENCH=OFF >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)

build-tsan: deps
	@cmake -S . -B $(TSAN_BUILD) $(CMAKE_FLAGS) -DCANTOVO_TSAN=ON -DCANTOVO_BENCH=OFF >/dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS)

run: build
	@[ -e $(SONGS)/Cantovo.CAT ] || { mkdir -p $(SONGS) && cp -n $(BUILD)/demo/* $(SONGS)/; }
	cd $(SONGS) && $(abspath $(BUILD))/cantovo

# The folder `make run` plays in (the package's test leaves a played
# party's files there and finds none of them in the package).
songs-folder:
	@echo $(abspath $(SONGS))

# The whole suite, then all of it again under AddressSanitizer and
# UndefinedBehaviorSanitizer, and again under ThreadSanitizer. The real program's own runs (end-to-end) skip
# the leak check: the system's D-Bus and GL driver libraries that SDL loads
# leave blocks behind that no suppression can name once they are unloaded;
# the unit tests, soak run included, keep the leak check for our code. The
# idle CPU figure means nothing under the sanitizers' cost, so it runs once.
E2E_SANITIZER_ENV = ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:strict_string_checks=1 \
                    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

test: build build-asan build-tsan
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory test-asan
	$(MAKE) --no-print-directory test-tsan

test-asan: build-asan
	cd $(ASAN_BUILD) && $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS) -E '^e2e\.'
	cd $(ASAN_BUILD) && $(E2E_SANITIZER_ENV) ctest --output-on-failure -j $(JOBS) -R '^e2e\.' -E 'idle_cpu'

# The unit tests and the real program's own runs under ThreadSanitizer: the
# threads that meet there are the stream's callbacks, the take-back worker,
# the timer, the silent sink and the main line, on a PulseAudio server, on
# PipeWire and on SDL's devices. Any report fails; tests/tsan.supp names the
# one false positive, inside libpulse's own lock. The end-to-end tests run
# four at a time: TSan's cost on a loaded machine would eat their margins.
TSAN_ENV = TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$(CURDIR)/tests/tsan.supp

test-tsan: build-tsan
	cd $(TSAN_BUILD) && $(TSAN_ENV) ctest --output-on-failure -j $(JOBS) -E '^e2e\.'
	cd $(TSAN_BUILD) && $(TSAN_ENV) ctest --output-on-failure -j 4 -R '^e2e\.' -E 'idle_cpu'

# Every fuzz target for FUZZ_SECONDS, all at once, in a clang build of its own.
fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCANTOVO_FUZZ=ON -DCANTOVO_TESTS=OFF -DCANTOVO_BENCH=OFF >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)
	scripts/run-fuzz $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The benchmarks on the headless machine (bench/sdl_* need a display: run them
# by hand under Xvfb); the shell ones in bench/ run the real program.
bench: build
	@for b in $(BUILD)/bench/bench_*; do \
	  case $$b in *bench_sdl_*) continue ;; esac; \
	  echo "== $$(basename $$b)"; $$b || exit 1; \
	done

# The install writes the desktop entry for the prefix it installs into, so
# the one build tree serves every prefix.
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian package cantovo_VERSION_ARCH.deb in $(BUILD), from the same tree
# (CPack installs it under /usr into a staging folder of its own), then
# checked with lintian: any error fails.
deb: build
	rm -f $(BUILD)/cantovo_*.deb
	cd $(BUILD) && cpack -G DEB
	lintian --fail-on error $(BUILD)/cantovo_*.deb

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
