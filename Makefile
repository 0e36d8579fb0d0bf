# The two commands a newcomer types: `make demo` and `make test`.
# Both install what is missing on a Debian 12 machine first.

TEST_BUILD  ?= build/test
DEMO_BUILD  ?= build/release
JOBS        ?= $(shell nproc)

DEBIAN_PACKAGES := cmake g++ make pkg-config libgtest-dev libgmock-dev \
                   libudev-dev libmodbus-dev locales qt6-base-dev libgl-dev fonts-dejavu-core \
                   fonts-liberation ser2net python3 python3-pymodbus

FUZZ_BUILD   ?= build/fuzz
FUZZ_SECONDS ?= 40
FUZZ_TARGETS := fuzz_response fuzz_slave_session fuzz_load_model fuzz_load_configuration fuzz_settings_string

TSAN_BUILD   ?= build/tsan
# The suites where the worker thread and the calling thread meet.
TSAN_FILTER  ?= Modthread*:HeadlessBus*:ModbusPeer*:SerialPort*:FaultSoak*:AutoResetEvent*:NetworkPort*:TcpLine*:Rfc2217Line*
# The Qt programs where the worker meets the GUI thread: the hooks, the component, the log reader and
# the main window against the simulated device.
TSAN_QT_TESTS := gui/gui_QtUiHooksTest gui/gui_ModbusTest gui/gui_LogdataTest gui/gui_BusMonitorTest \
                 gui/gui_ScanBusTest \
                 mainwindow/mainwindow_ConfigformDeviceTest mainwindow/mainwindow_ConfigformUnplugTest \
                 mainwindow/mainwindow_ConfigformNetworkTest
TSAN_ENV     := TSAN_OPTIONS="halt_on_error=0 second_deadlock_stack=1 suppressions=$(CURDIR)/scripts/tsan-qt.supp"

.PHONY: deps test test-core build demo format clean fuzz tsan

deps:
	@scripts/install-deps $(DEBIAN_PACKAGES)
	@scripts/install-locale de_DE.UTF-8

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

# The fuzz targets, built with clang, ASan and UBSan, each run for FUZZ_SECONDS from the seeds in
# fuzz/corpus. Never part of `make test`.
fuzz:
	@scripts/install-deps cmake make pkg-config libudev-dev clang-14 libfuzzer-14-dev
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
	      -DTESSALINE_FUZZ=ON -DTESSALINE_GUI=OFF -DTESSALINE_TESTS=OFF
	cmake --build $(FUZZ_BUILD) -j$(JOBS) --target $(FUZZ_TARGETS)
	scripts/run-fuzz $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

# The worker's and the component's tests under ThreadSanitizer; run by hand, never part of `make test`.
# scripts/run-tsan fails when a test fails or the checker reports anything.
tsan: deps
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTESSALINE_TSAN=ON
	cmake --build $(TSAN_BUILD) -j$(JOBS) --target core_tests tessaline-devsim $(notdir $(TSAN_QT_TESTS))
	$(TSAN_ENV) scripts/run-tsan $(TSAN_BUILD)/tests '$(TSAN_FILTER)' $(TSAN_QT_TESTS)

# The three programs only; the tests are built by `make test`.
build: deps
	cmake -S . -B $(DEMO_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSALINE_TESTS=OFF
	cmake --build $(DEMO_BUILD) -j$(JOBS) --target tessaline tessaline-cli tessaline-devsim

demo: build
	@scripts/demo $(DEMO_BUILD)

# A Debian package of the three programs and the demo data, checked by lintian (no error, no
# warning) and installed into a throwaway root where its programs run as a normal user
# (scripts/check-package).
PACKAGE_TOOLS := lintian appstream desktop-file-utils
package: build
	@scripts/install-deps $(PACKAGE_TOOLS)
	cmake --build $(DEMO_BUILD) -j$(JOBS)
	rm -f $(DEMO_BUILD)/tessaline_*.deb
	cd $(DEMO_BUILD) && cpack -G DEB
	scripts/check-package $(DEMO_BUILD)/tessaline_*.deb

format:
	find src sim tests bench -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf build
