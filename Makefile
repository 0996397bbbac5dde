# Convenience front end over CMake. `make dict` compiles the dictionary artefacts into $(BUILD_DIR)/dictionary.
ROOT := $(patsubst %/,%,$(dir $(abspath $(lastword $(MAKEFILE_LIST)))))
BUILD_DIR ?= $(ROOT)/build/release
CMAKE_ARGS ?=
JOBS ?=

.PHONY: dict
dict:
	cmake -S $(ROOT) -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DPALVO_TESTS=OFF $(CMAKE_ARGS)
	cmake --build $(BUILD_DIR) --target dict $(if $(JOBS),--parallel $(JOBS))
