# The README's commands. Each one does its own set-up on a fresh machine.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: setup configure build test run fuzz tsan clean deb package-test

setup:
	@./tools/setup.sh

configure: setup
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# The tests include building the Debian packages, hence the packaging tools.
test: build
	@./tools/setup.sh package
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# The package build and its checks alone (the ctest label package).
package-test: configure
	@./tools/setup.sh package
	@cd $(BUILD_DIR) && ctest --output-on-failure -L package

# Builds the Debian packages from a copy of this tree: the .debs land in build-deb/.
deb:
	@./tools/setup.sh package
	@tools/build_debs.py . build-deb

# Starts the engine on the bundled game archive: builds the engine and the
# archive (with the tools that make it) but not the tests.
run: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target vantrel content
	@$(BUILD_DIR)/bin/vantrel

# Runs each fuzz target for FUZZ_SECONDS under libFuzzer (needs clang), in
# build-fuzz: libFuzzer writes its crash files, and the tracker library its
# notes, into the working folder.
# The sanitizer builds link the shared libpython: Debian's static one is no
# position-independent code.
FUZZ_SECONDS ?= 60
fuzz:
	@./tools/setup.sh fuzz
	@CC=clang CXX=clang++ cmake -S . -B build-fuzz -DVANTREL_FUZZ=ON -DCMAKE_BUILD_TYPE=Debug -DVANTREL_STATIC_PYTHON=OFF \
	  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target fuzz_storage fuzz_string_table fuzz_reg_file fuzz_string_source fuzz_png fuzz_jpeg fuzz_page fuzz_font fuzz_sequence \
	  fuzz_legacy_marshal fuzz_legacy_pickle fuzz_ogg fuzz_tracker fuzz_py23c
	@for t in storage string_table reg_file string_source png jpeg page font sequence legacy_marshal legacy_pickle ogg tracker py23c; do \
	  mkdir -p build-fuzz/corpus/$$t && cp fuzz/corpus/$$t/* build-fuzz/corpus/$$t/ && \
	  (cd build-fuzz && bin/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) corpus/$$t) || exit 1; done

# Runs the sound tests, whose threads share buffers, under ThreadSanitizer.
TSAN_FLAGS = -fsanitize=thread
tsan:
	@./tools/setup.sh
	@cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTREL_STATIC_PYTHON=OFF -DCMAKE_C_FLAGS="$(TSAN_FLAGS)" \
	  -DCMAKE_CXX_FLAGS="$(TSAN_FLAGS)" -DCMAKE_EXE_LINKER_FLAGS="$(TSAN_FLAGS)" >/dev/null
	@cmake --build build-tsan -j $(JOBS)
	@cd build-tsan && TSAN_OPTIONS="suppressions=$(CURDIR)/tools/tsan.supp" ctest --output-on-failure -j $(JOBS) \
	  -R "^(AlSound|Hardware|Mixer|VoiceChoice|SoundDevice|OggDecoder|ModuleHeader|engine_sound|engine_hardware_sound)"

clean:
	rm -rf $(BUILD_DIR) $(RELEASE_DIR) build-deb

# Installs a stripped Release build (its own build folder, without the tests)
# under PREFIX: the engine, its archive, the tools, desktop entry, metainfo,
# icons, manual pages and docs (no root needed for a prefix you can write to).
# DESTDIR=D puts the files under D as if D were /. make uninstall with the same
# PREFIX (and DESTDIR) removes what the last make install put there.
PREFIX ?= /usr/local
RELEASE_DIR ?= build-release
tracked_install = DESTDIR="$(DESTDIR)" cmake -DACTION=$(1) -DBUILD_DIR=$(abspath $(RELEASE_DIR)) \
	-DPREFIX=$(abspath $(PREFIX)) -DSTRIP=ON -P tools/install/tracked_install.cmake
.PHONY: release install uninstall
release: setup
	@cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DVANTREL_TESTS=OFF >/dev/null
	@cmake --build $(RELEASE_DIR) -j $(JOBS)

install: release
	@$(call tracked_install,install)

uninstall:
	@$(call tracked_install,uninstall)
