# The README's commands. Each one does its own set-up on a fresh machine.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: setup configure build test run fuzz tsan clean

setup:
	@./tools/setup.sh

configure: setup
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# Starts the engine on the bundled game archive (built with everything else).
run: build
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
	rm -rf $(BUILD_DIR)

# Installs the engine, its archive, the tools, desktop entry, icons and docs
# under PREFIX (no root needed for a prefix you can write to).
PREFIX ?= /usr/local
.PHONY: install
install: build
	@cmake --install $(BUILD_DIR) --prefix $(abspath $(PREFIX))
