# Two entry points: `make run` builds everything and starts the app; `make test` builds
# everything and runs every test suite, ending with one "N passed, N failed" line.

PRESET ?= debug
BUILD_DIR := build

.PHONY: run test setup ui app app-ci clean

run: setup ui app
	./$(BUILD_DIR)/velmarox

test: setup ui app-ci
	./scripts/run_tests.sh

setup:
	./scripts/bootstrap.sh
	@if [ -f ui/package.json ]; then cd ui && npm ci --no-audit --no-fund --loglevel=error; fi

ui:
	@if [ -f ui/package.json ]; then cd ui && npm run build; fi

app:
	cmake --preset $(PRESET)
	cmake --build $(BUILD_DIR)

app-ci:
	cmake --preset ci
	cmake --build $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR) build-release build-asan dist
