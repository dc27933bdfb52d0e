# Front door: every target only drives CMake.
BUILD_DIR ?= build
BUILD_TYPE ?= Release
PREFIX ?= /usr/local
# Warnings are errors in CI, plain warnings elsewhere.
WERROR ?= $(if $(CI),ON,OFF)
JOBS ?= $(shell nproc)

CMAKE_FLAGS = -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DGETMNEM_WERROR=$(WERROR) \
              -DCMAKE_INSTALL_PREFIX=$(PREFIX)

# Debian packages each kind of work needs; installed when missing.
BUILD_PACKAGES = cmake make g++ pkg-config nettle-dev libgtest-dev

.PHONY: all deps build test demo install clean

all: build

deps:
	@scripts/ensure-packages $(BUILD_PACKAGES)

build: deps
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure --no-tests=error -j $(JOBS)

demo: build
	@$(BUILD_DIR)/getmnem "$$(cat examples/pass-phrase.txt)" "$$(cat examples/mnemonic.enc)"

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD_DIR)
