# SPDX-License-Identifier: GPL-2.0-or-later
# The front doors: `make test`, `make run` and `make bench`.
BUILD      ?= build
BUILD_ASAN ?= build-asan
BUILD_CONSOLE ?= build-console
BUILD_LIBRETRO ?= build-libretro
JOBS       ?= $(shell nproc)
CMAKE_FLAGS ?=

PREFIX     ?= /usr/local
DESTDIR    ?=

.PHONY: install all deps configure build test test-shuffle test-asan run bench clean console console-test console-figures \
  libretro libretro-figures install-libretro

all: build

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Ends with the groups that were skipped, and what they need.
test: build
	@status=0; (cd $(BUILD) && ctest --output-on-failure -j $(JOBS)) || status=$$?; \
	  scripts/test-summary.sh $(BUILD); exit $$status

# Every test program once, its cases in one process in a shuffled order; SEED=N repeats one.
test-shuffle: build
	@scripts/test-shuffle.sh $(BUILD) $(SEED)

test-asan: deps
	@cmake -S . -B $(BUILD_ASAN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHANDCPC_SANITIZE=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD_ASAN) -j $(JOBS)
	@status=0; (cd $(BUILD_ASAN) && ctest --output-on-failure -j $(JOBS)) || status=$$?; \
	  scripts/test-summary.sh $(BUILD_ASAN); exit $$status

# Only the program and its keyboard skins are built for it, not the runner, the tests and the
# benchmarks.
run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target handcpc skins
	@scripts/prepare-home.sh $(BUILD)/home
	@cd $(BUILD)/home && exec ../handcpc

# The programs, their assets, a desktop entry, an icon and the manual page below
# $(DESTDIR)$(PREFIX). The keyboard skins are drawn first: the program needs them.
install: configure
	@cmake --build $(BUILD) -j $(JOBS) --target handcpc handcpc-cli skins
	@DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)

bench: build
	@scripts/bench.sh $(BUILD)

# The handheld: the mipsel cross build in $(BUILD_CONSOLE) (its handcpc-cli there), the
# installation as $(BUILD_CONSOLE)/bundle/ and $(BUILD_CONSOLE)/handcpc-bundle.tar.gz. The cross
# toolchain and the console's SDL are installed only for these targets.
console:
	@JOBS=$(JOBS) scripts/install-console-deps.sh $(abspath $(BUILD_CONSOLE))/sysroot
	@cmake --no-warn-unused-cli -S . -B $(BUILD_CONSOLE) -DCMAKE_TOOLCHAIN_FILE=cmake/mipsel-linux-gnu.cmake \
	  -DHANDCPC_SYSROOT=$(abspath $(BUILD_CONSOLE))/sysroot -DHANDCPC_CONSOLE=ON \
	  -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD_CONSOLE) -j $(JOBS)
	@scripts/console-bundle.sh $(BUILD_CONSOLE)

# The console build's tests under qemu-mipsel (skipped with a message where the toolchain
# cannot be installed, except on CI).
console-test:
	@scripts/console-test.sh $(BUILD_CONSOLE)

# Sizes, the speed under qemu-mipsel against the native build, guest instructions per idle
# frame.
console-figures: build
	@scripts/console-figures.sh $(BUILD_CONSOLE) $(BUILD)

# The libretro core alone: $(BUILD_LIBRETRO)/handcpc_libretro.so.
libretro: deps
	@cmake -S . -B $(BUILD_LIBRETRO) -DCMAKE_BUILD_TYPE=Release -DHANDCPC_LIBRETRO=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD_LIBRETRO) -j $(JOBS) --target handcpc_libretro

# The core and its info file for RetroArch: the user's core and info directories, or
# $(DESTDIR)$(PREFIX)/lib/libretro and .../share/libretro/info (scripts/install-libretro.sh).
# LIBRETRO_CORE names a core built elsewhere (then nothing is built).
LIBRETRO_CORE ?=
install-libretro: $(if $(LIBRETRO_CORE),,libretro)
	@scripts/install-libretro.sh $(or $(LIBRETRO_CORE),$(BUILD_LIBRETRO)/handcpc_libretro.so) src/libretro/handcpc_libretro.info

# The core's size and its speed in the tests' front end against handcpc-cli --bench.
libretro-figures: build
	@scripts/libretro-figures.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(BUILD_ASAN) $(BUILD_CONSOLE) $(BUILD_LIBRETRO)
