# Front door: every target only drives CMake.
BUILD_DIR ?= build
COMMAND_DIR ?= build-command
BUILD_TYPE ?= Release
PREFIX ?= /usr/local
# Warnings are errors in CI, plain warnings elsewhere.
WERROR ?= $(if $(CI),ON,OFF)
JOBS ?= $(shell nproc)
# The system's python3, which has the Debian packages the tests need.
PYTHON3 ?= /usr/bin/python3

# Debian packages each kind of work needs; installed when missing.
CORE_PACKAGES = cmake make g++ pkg-config nettle-dev libunistring-dev
# The test framework, and what the tests run beside the binary: the man
# page check, the memory dump, the terminal emulator, the phrase lists,
# the bash completion's own framework.
TEST_PACKAGES = libgtest-dev groff-base gdb python3 python3-cryptography python3-mnemonic tmux screen bash-completion
BUILD_PACKAGES = $(CORE_PACKAGES) $(TEST_PACKAGES)
PACKAGE_PACKAGES = lintian git dpkg-dev
FUZZ_PACKAGES = clang-19 libclang-rt-19-dev
LINT_PACKAGES = clang-tidy-19 cppcheck libbenchmark-dev python3
BENCH_PACKAGES = libbenchmark-dev valgrind time openssl python3-cryptography python3-mnemonic
COVERAGE_PACKAGES = gcovr

# Each kind of build is a preset of CMakePresets.json, in a folder of its
# own so that alternating targets never reconfigure one another; its flags
# are written there once. Here only what a run may change is added.
COMMON_FLAGS = -DGETMNEM_WERROR=$(WERROR)
RELEASE_FLAGS = $(COMMON_FLAGS) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DCMAKE_INSTALL_PREFIX=$(PREFIX)

FUZZ_SECONDS ?= 60
FUZZ_DIR = build-fuzz
SANITIZE_DIR = build-sanitize
SHARED_DIR = build-shared
COVERAGE_DIR = build-coverage
# What a report leaves out: the tests themselves, and the branches that only
# throw or cannot be reached, which no test could take.
GCOVR_FLAGS = --root . --object-directory $(COVERAGE_DIR) --filter 'cmd/' --filter 'utils/' \
              $(COVERAGE_DIR)/cmd $(COVERAGE_DIR)/utils \
              --exclude '.*_test\.cpp' --exclude-throw-branches --exclude-unreachable-branches
LINT_DIR = build-lint
BENCH_DIR = build-bench

PACKAGE_DIR = build-package
DIST_DIR = dist

.PHONY: all deps build command test demo install uninstall clean sanitize memory-shared coverage fuzz lint bench campaign package \
        check-reproducible

all: build

deps:
	@scripts/ensure-packages $(BUILD_PACKAGES)

build: deps
	cmake --preset tests -B $(BUILD_DIR) $(RELEASE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure --no-tests=error -j $(JOBS)

# Only the command: no test framework, no test build.
command:
	@scripts/ensure-packages $(CORE_PACKAGES)
	cmake --preset release -B $(COMMAND_DIR) $(RELEASE_FLAGS)
	cmake --build $(COMMAND_DIR) -j $(JOBS) --target getmnem

# The sample, as a script would decrypt it: one line of our own, then the
# result; the build's own chatter goes to build-command/demo-build.log.
demo:
	@mkdir -p $(COMMAND_DIR)
	@$(MAKE) -s command > $(COMMAND_DIR)/demo-build.log 2>&1 || { cat $(COMMAND_DIR)/demo-build.log; exit 1; }
	@echo "$(COMMAND_DIR)/getmnem --pass-file=examples/pass-phrase.txt < examples/mnemonic.enc should print: $$(cat examples/mnemonic.txt)"
	@$(COMMAND_DIR)/getmnem --pass-file=examples/pass-phrase.txt < examples/mnemonic.enc

# Stripped, as packagers expect; the build tree's binary keeps its symbols.
install: command
	DESTDIR="$(DESTDIR)" cmake --install $(COMMAND_DIR) --prefix $(PREFIX) --strip

# Removes what install puts under the same DESTDIR and PREFIX, as a staging
# install of the same build lists it; directories stay.
uninstall: command
	rm -rf $(COMMAND_DIR)/uninstall-stage
	DESTDIR="$(abspath $(COMMAND_DIR))/uninstall-stage" cmake --install $(COMMAND_DIR) --prefix $(PREFIX) >/dev/null
	cd "$(COMMAND_DIR)/uninstall-stage" && find . ! -type d | sed 's|^\./||' | \
	  while IFS= read -r f; do rm -f "$(DESTDIR)/$$f"; done
	rm -rf $(COMMAND_DIR)/uninstall-stage

# The release artifacts in $(DIST_DIR)/, then lintian on the package, then
# what a packager and a licence reviewer would check.
package:
	@scripts/ensure-packages $(CORE_PACKAGES) $(PACKAGE_PACKAGES)
	scripts/package $(PACKAGE_DIR) $(DIST_DIR)
	lintian --fail-on error,warning $(DIST_DIR)/getmnem_*_amd64.deb
	scripts/check-package $(DIST_DIR)

# Two clones of this commit, packaged in two folders, must give the same bytes.
check-reproducible:
	@scripts/ensure-packages $(CORE_PACKAGES) $(PACKAGE_PACKAGES)
	scripts/check-reproducible

# The memory test again on the command linked against shared libraries, as
# packagers may build it: the dynamic loader's lazy binding spills registers
# onto the stack there.
memory-shared:
	@scripts/ensure-packages $(CORE_PACKAGES) gdb python3 python3-cryptography python3-mnemonic
	cmake --preset shared -B $(SHARED_DIR) $(RELEASE_FLAGS)
	cmake --build $(SHARED_DIR) -j $(JOBS) --target getmnem
	$(PYTHON3) tests/memory_test.py $(SHARED_DIR)/getmnem

# Every test again, built with AddressSanitizer and UBSan; any report fails.
sanitize: deps
	cmake --preset sanitize $(COMMON_FLAGS)
	cmake --build --preset sanitize -j $(JOBS)
	ctest --preset sanitize -j $(JOBS)

# Each fuzz target for FUZZ_SECONDS from the committed seeds; new inputs go
# to $(FUZZ_DIR)/corpus, findings to $(FUZZ_DIR)/findings.
fuzz:
	@scripts/ensure-packages $(BUILD_PACKAGES) $(FUZZ_PACKAGES)
	cmake --preset fuzz $(COMMON_FLAGS)
	cmake --build --preset fuzz -j $(JOBS)
	@for t in $$(cd $(FUZZ_DIR)/fuzz && ls *_fuzzer | sed 's/_fuzzer$$//'); do \
	  mkdir -p $(FUZZ_DIR)/corpus/$$t $(FUZZ_DIR)/findings/$$t && \
	  echo "== fuzzing $$t for $(FUZZ_SECONDS) s" && \
	  $(FUZZ_DIR)/fuzz/$${t}_fuzzer -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    -artifact_prefix=$(FUZZ_DIR)/findings/$$t/ $(FUZZ_DIR)/corpus/$$t fuzz/corpus/$$t \
	    || exit 1; \
	done

# The parts held to the parts each may use, then clang-tidy (version 19:
# older ones cannot parse <expected>) and cppcheck.
lint:
	@scripts/ensure-packages $(BUILD_PACKAGES) $(LINT_PACKAGES)
	cmake --preset lint >/dev/null
	scripts/check-layers
	scripts/lint $(LINT_DIR)

# The whole suite on a Debug build with gcc's --coverage, then a summary of
# lines and branches per source file and an HTML report in $(COVERAGE_DIR)/.
# No figure of it gates anything.
coverage:
	@scripts/ensure-packages $(BUILD_PACKAGES) $(COVERAGE_PACKAGES)
	cmake --preset coverage
	cmake --build --preset coverage -j $(JOBS)
	find $(COVERAGE_DIR) -name '*.gcda' -delete
	ctest --preset coverage -j $(JOBS)
	gcovr $(GCOVR_FLAGS) --sort-percentage
	gcovr $(GCOVR_FLAGS) --branches --sort-percentage
	gcovr $(GCOVR_FLAGS) --html-details $(COVERAGE_DIR)/coverage.html
	@echo "HTML report: $(COVERAGE_DIR)/coverage.html"

# In-process benchmarks, then whole runs against a floor and the alternatives.
bench: deps
	@scripts/ensure-packages $(BENCH_PACKAGES)
	cmake --preset bench $(COMMON_FLAGS)
	cmake --build --preset bench -j $(JOBS)
	$(BENCH_DIR)/bench/decrypt_bench
	$(BENCH_DIR)/bench/block_chance
	bench/process_bench.sh $(BENCH_DIR)/getmnem
	bench/batch_bench.sh $(BENCH_DIR)/getmnem
	PYTHON3=$(PYTHON3) bench/mend_bench.sh $(BENCH_DIR)/getmnem

# Records with known truth, damaged as copies and people damage them, given
# to the command: the truth delivered, wrong deliveries (with their 95%
# bound), the right pass phrase refused, per kind. CAMPAIGN_PER_KIND records
# of each kind; fails when any kind has a wrong delivery.
CAMPAIGN_PER_KIND ?= 3000
campaign: build
	$(PYTHON3) bench/campaign.py $(BUILD_DIR)/getmnem $(CAMPAIGN_PER_KIND)

clean:
	rm -rf $(BUILD_DIR) $(COMMAND_DIR) $(SANITIZE_DIR) $(SHARED_DIR) $(COVERAGE_DIR) $(FUZZ_DIR) $(LINT_DIR) $(BENCH_DIR) $(PACKAGE_DIR) $(DIST_DIR)
