# The two commands a newcomer types: `make demo` and `make test`.
# Both install what is missing on a Debian 12 machine first.

TEST_BUILD  ?= build/test
DEMO_BUILD  ?= build/release
JOBS        ?= $(shell nproc)

DEBIAN_PACKAGES := cmake g++ make pkg-config libgtest-dev libgmock-dev \
                   libudev-dev libmodbus-dev qt6-base-dev libgl-dev fonts-dejavu-core

.PHONY: deps test test-core build demo format clean

deps:
	@scripts/install-deps $(DEBIAN_PACKAGES)

# Sanitized build (address, undefined) with every test.
test: deps
	cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTESSALINE_SANITIZE=ON
	cmake --build $(TEST_BUILD) -j$(JOBS)
	cd $(TEST_BUILD) && ctest --output-on-failure --timeout 300

# The core, the command-line tool and the simulator alone, without Qt, as a headless station builds them.
test-core: deps
	cmake -S . -B build/core -DCMAKE_BUILD_TYPE=Debug -DTESSALINE_GUI=OFF
	cmake --build build/core -j$(JOBS)
	cd build/core && ctest --output-on-failure --timeout 300

build: deps
	cmake -S . -B $(DEMO_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(DEMO_BUILD) -j$(JOBS)

demo: build
	@scripts/demo $(DEMO_BUILD)

format:
	find src sim tests bench -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf build
