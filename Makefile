# Drives the builds of the project. Every target installs what is missing first.
#   make build   native (build/host, build/asan) and Windows (build/win32) builds
#   make test    every test: host (sanitizers), win32 and e2e under wine, short fuzz runs
#   make demo    the demo installation under Wine (see README.md)
#   make install-medium MEDIUM=DIR|FILE.iso
#                installs that medium under Wine as the demo does (a CD image from drive D: with
#                the image's label); screenshots in BUILD_DIR/install-medium
#   make bench   the benchmarks against zlib, libdeflate, unzip, 7-Zip, bsdtar and NSIS
#   make fuzz    the fuzz campaign: both fuzz targets at once, each in FUZZ_FORKS parallel libFuzzer
#                forks (default 4) for FUZZ_SECONDS (default 600); failing inputs are written to
#                FUZZ_FINDINGS/<target>/ (default build/fuzz/findings), which it names at the start
#                and the end; it fails when there are any (tests/fuzz/campaign)
# BUILD_DIR moves every build folder (default: build).

BUILD_DIR ?= build
# The project uses Debian's tools only (python3 with python3-pil, among others), whatever else is on PATH.
export PATH := /usr/bin:/bin:$(PATH)
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
FUZZ_SECONDS ?= 600
FUZZ_FORKS ?= 4
GEN := -G Ninja

HOST  := $(BUILD_DIR)/host
ASAN  := $(BUILD_DIR)/asan
WIN32 := $(BUILD_DIR)/win32
FUZZ  := $(BUILD_DIR)/fuzz
BENCH := $(BUILD_DIR)/bench
FUZZ_FINDINGS ?= $(FUZZ)/findings

.PHONY: all bootstrap build build-host build-asan build-win32 build-fuzz test test-host test-win32 test-fuzz demo install-medium bench fuzz clean

all: build

bootstrap:
	@scripts/bootstrap

$(HOST)/CMakeCache.txt: | bootstrap
	cmake -S . -B $(HOST) $(GEN) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
$(ASAN)/CMakeCache.txt: | bootstrap
	cmake -S . -B $(ASAN) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSETUP_SANITIZE=ON $(CMAKE_FLAGS)
$(WIN32)/CMakeCache.txt: | bootstrap
	cmake -S . -B $(WIN32) $(GEN) -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake $(CMAKE_FLAGS)
$(FUZZ)/CMakeCache.txt: | bootstrap
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSETUP_FUZZ=ON $(CMAKE_FLAGS)
$(BENCH)/CMakeCache.txt: | bootstrap
	cmake -S . -B $(BENCH) $(GEN) -DCMAKE_BUILD_TYPE=Release -DSETUP_BENCH=ON $(CMAKE_FLAGS)

build-host: bootstrap $(HOST)/CMakeCache.txt
	cmake --build $(HOST) -j $(JOBS)
build-asan: bootstrap $(ASAN)/CMakeCache.txt
	cmake --build $(ASAN) -j $(JOBS)
# The win32 tier lays out media, which tools/make-medium packs with the host tier's setup-zip and
# tools/check-medium tests with its setup-unzip.
build-win32: bootstrap build-host $(WIN32)/CMakeCache.txt
	cmake --build $(WIN32) -j $(JOBS)
build-fuzz: bootstrap $(FUZZ)/CMakeCache.txt
	cmake --build $(FUZZ) -j $(JOBS)

build: build-host build-win32

test-host: build-asan
	ctest --test-dir $(ASAN) --output-on-failure -j $(JOBS)

# The win32 tier's times go to $(WIN32_TIMES); a failed run shows its slowest scenarios at once,
# a passing `make test` at its end.
WIN32_TIMES := $(abspath $(WIN32))/ctest-times.xml
SLOWEST := tests/e2e/slowest-scenarios $(WIN32_TIMES)
# The unit tests of the tier run a second time in 64-bit prefixes (SETUP_WINE_KIND, scripts/wine-run),
# where the 32-bit programs run under WoW64; the e2e scenarios have their e2e64 copies already, and
# the release checks build and compare files, whatever the prefix.
WIN64_UNIT_TESTS := -E '^(e2e|e2e64|release_)'
test-win32: build-host build-win32
	rm -f $(WIN32_TIMES)
	ctest --test-dir $(WIN32) --output-on-failure -j $(JOBS) --output-junit $(WIN32_TIMES); rc=$$?; \
	  [ $$rc -ne 0 ] || SETUP_WINE_KIND=win64 ctest --test-dir $(WIN32) --output-on-failure -j $(JOBS) $(WIN64_UNIT_TESTS); \
	  rc2=$$?; scripts/wine-stop $(BUILD_DIR); [ $$rc -eq 0 ] || $(SLOWEST); [ $$rc -eq 0 ] && exit $$rc2; exit $$rc
test-fuzz: build-fuzz
	ctest --test-dir $(FUZZ) --output-on-failure -j $(JOBS) -R _fuzz_

test: test-host test-win32 test-fuzz
	@$(SLOWEST)
	@echo "all test tiers passed"

demo: build-host build-win32
	scripts/demo $(BUILD_DIR)

install-medium:
	@[ -n "$(MEDIUM)" ] || { echo "make install-medium: give MEDIUM=DIR (a medium's folder) or MEDIUM=FILE.iso"; exit 2; }
	$(MAKE) build-host $(WIN32)/CMakeCache.txt
	cmake --build $(WIN32) -j $(JOBS) --target e2e_driver
	scripts/demo --medium $(MEDIUM) $(BUILD_DIR)

# The decoder's in-process comparison measures this tree against BENCH_BASE's codec: by default
# the codec as the last round left it (before the i686 loop's SSE2 build), any commit or branch
# otherwise.
BENCH_BASE ?= 94125c8
bench:
	@scripts/bootstrap --bench
	rm -rf $(BENCH)/base-tree && mkdir -p $(BENCH)/base-tree
	git archive $(BENCH_BASE) setup/codec tests/host/codec | tar -x -C $(BENCH)/base-tree
	$(MAKE) $(BENCH)/CMakeCache.txt build-host build-win32
	cmake --build $(BENCH) -j $(JOBS)
	bench/run $(BUILD_DIR)

fuzz: build-fuzz
	tests/fuzz/campaign $(FUZZ) $(FUZZ_SECONDS) $(FUZZ_FORKS) $(FUZZ_FINDINGS)

clean:
	rm -rf $(BUILD_DIR)
