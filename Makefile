# Thin front over the CMake presets. `make run` and `make test` install what they need first.
PRESET ?= debug

.PHONY: all deps deps-run build build-run run test test-asan test-tsan bench fuzz format format-check
.PHONY: clean firmware firmware-demo

all: build

# Everything the tests, tools and firmware use.
deps:
	@tools/install-deps.sh
	@tools/install-firmware-deps.sh

# Only what building and running the program needs: no test, benchmark or firmware tool chains.
deps-run:
	@tools/install-deps.sh --run

build: deps
	cmake --preset $(PRESET) >/dev/null
	cmake --build --preset $(PRESET)

# The program and the virtual panel alone, in build/run (an optimised build with debug symbols).
build-run: deps-run
	cmake --preset run >/dev/null
	cmake --build --preset run

run: build-run
	./build/run/tarnwell

# The debug suite also flies FlightGear (installed here when missing); other presets skip it.
test: build
	@[ "$(PRESET)" != debug ] || tools/flightgear.sh install
	ctest --preset $(PRESET)

test-asan:
	$(MAKE) test PRESET=asan

test-tsan:
	$(MAKE) test PRESET=tsan

bench:
	$(MAKE) build PRESET=release
	tools/run-benchmarks.sh build/release

# Runs each fuzzer for FUZZ_SECONDS from its corpus and regressions; new entries go to
# $(FUZZ_BUILD)/new-corpus, crashes to $(FUZZ_BUILD)/crashes. Fails when any fuzzer crashed.
FUZZ_SECONDS ?= 30
FUZZ_BUILD ?= build/fuzz
FUZZ_TARGETS = fuzz_lists fuzz_value_word fuzz_handshakes fuzz_panel_commands fuzz_fg_messages \
	fuzz_fg_map fuzz_xplane_packets

fuzz: deps
	cmake --preset fuzz -B $(FUZZ_BUILD) >/dev/null
	cmake --build $(FUZZ_BUILD) --target $(FUZZ_TARGETS)
	@failed=0; \
	for t in $(FUZZ_TARGETS); do \
	  asan=; opts="-max_len=4096"; \
	  case $$t in \
	    fuzz_lists) opts="-max_len=1100000 -rss_limit_mb=4096" ;; \
	    fuzz_panel_commands) asan=detect_leaks=0 ;; \
	    fuzz_fg_messages|fuzz_fg_map) opts="-max_len=100000" ;; \
	  esac; \
	  mkdir -p $(FUZZ_BUILD)/new-corpus/$$t $(FUZZ_BUILD)/crashes; \
	  echo "== $$t for $(FUZZ_SECONDS) s"; \
	  ASAN_OPTIONS=$$asan UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 QT_QPA_PLATFORM=offscreen \
	  $(FUZZ_BUILD)/tests/fuzz/$$t $$opts -max_total_time=$(FUZZ_SECONDS) -close_fd_mask=1 \
	    -print_final_stats=1 -artifact_prefix=$(FUZZ_BUILD)/crashes/$$t- \
	    $(FUZZ_BUILD)/new-corpus/$$t tests/fuzz/corpus/$$t tests/fuzz/regressions/$$t \
	    || { echo "== $$t FAILED: see $(FUZZ_BUILD)/crashes/"; failed=1; }; \
	done; \
	exit $$failed

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

format-check:
	git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

clean:
	rm -rf build

# The Debian package, in build/$(PACKAGE_PRESET)/package/. Only the programs it ships (and the
# probe its test loads) are built: cpack does not build everything first.
PACKAGE_PRESET ?= release
.PHONY: package package-test

package: deps
	@tools/install-deps.sh dpkg-dev lintian
	cmake --preset $(PACKAGE_PRESET) -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
	cmake --build --preset $(PACKAGE_PRESET) --target tarnwell virtual-panel tarnwell-window-probe
	rm -rf build/$(PACKAGE_PRESET)/package
	cd build/$(PACKAGE_PRESET) && cpack
	@ls build/$(PACKAGE_PRESET)/package/*.deb

# Installs the package on this machine (apt, as root or with sudo), starts it offscreen with a
# temporary HOME, purges it and runs lintian. Not part of `make test`: it changes the system.
# Then the same package on a clean Debian 12 root (tools/clean-root-test.sh; root cached in
# ~/.cache/tarnwell/clean-root).
package-test: package
	tools/package-test.sh build/$(PACKAGE_PRESET)
	$(if $(filter 0,$(shell id -u)),,sudo) tools/clean-root-test.sh build/$(PACKAGE_PRESET)

# Every panel example for the Uno and the Mega 2560, with their flash and RAM use.
# Also the library as a zip for the Arduino IDE's "Add .ZIP Library": build/firmware/TarnwellPanel.zip.
firmware:
	@tools/install-firmware-deps.sh
	$(MAKE) -s -C firmware BUILD=$(CURDIR)/build/firmware
	cd firmware && cmake -E tar cf $(CURDIR)/build/firmware/TarnwellPanel.zip --format=zip TarnwellPanel

# An example on the emulated board (DEMO_SKETCH for the Uno; DEMO_MCU=atmega2560 for a Mega),
# published as a virtual port for a running Tarnwell: press Comm Port, load its lists.
DEMO_SKETCH ?= SwitchPanel
DEMO_MCU ?= atmega328p
firmware-demo: firmware build
	./build/$(PRESET)/tools/board/tarnwell-board --mcu $(DEMO_MCU) \
	  build/firmware/$(if $(filter atmega2560,$(DEMO_MCU)),mega,uno)/$(DEMO_SKETCH).elf
