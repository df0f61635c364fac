# The README's commands. Each one does its own set-up on a fresh machine.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: setup configure build test run clean

setup:
	@./tools/setup.sh

configure: setup
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# Starts the engine on the bundled demo archive (built with everything else).
run: build
	@$(BUILD_DIR)/bin/vantrel

clean:
	rm -rf $(BUILD_DIR)
