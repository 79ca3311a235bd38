# Thin wrapper around CMake. The README's two commands are `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=Release

.PHONY: all deps configure build run test install package sanitize fuzz bench compare clean

all: build

deps:
	scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/velmora

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Installs into CMAKE_INSTALL_PREFIX (/usr/local unless configured otherwise); DESTDIR
# is honoured.
install: build
	cmake --install $(BUILD)

# The Debian package, in the build folder: build/velmora_<version>_<arch>.deb.
package: build
	cd $(BUILD) && cpack

# The core and its tests under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize: deps
	cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_SANITIZE=ON \
	  -DVELMORA_BUILD_GUI=OFF -DVELMORA_BUILD_BENCH=OFF
	cmake --build build-sanitize -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir build-sanitize --output-on-failure -j $(JOBS)

# Every fuzz target for FUZZ_SECONDS seconds each (libFuzzer with clang); FUZZ_ONLY="tiff"
# runs only the targets named.
FUZZ_SECONDS ?= 600
fuzz: deps
	cmake -S fuzz -B build-fuzz -DCMAKE_CXX_COMPILER=clang++-14
	cmake --build build-fuzz -j $(JOBS)
	scripts/run-fuzz build-fuzz $(FUZZ_SECONDS)

bench: build
	./$(BUILD)/velmora_bench --benchmark_counters_tabular=true

clean:
	rm -rf $(BUILD) build-sanitize build-fuzz

# Side-by-side figures against djpeg, ImageMagick and unpaper (installs them if missing).
compare:
	bench/compare
