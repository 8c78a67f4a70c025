# Set-up commands of KORVA-99: `make run` and `make test` (see README.md).
SHELL := /bin/bash
APT_PACKAGES := g++ cmake ninja-build pkg-config make libgtest-dev libgmock-dev \
                libbenchmark-dev libhwy-dev gfortran python3 ghostscript \
                qt6-base-dev xvfb xauth fonts-dejavu-core \
                gemmi-dev tao-pegtl-dev libstb-dev \
                clang libfuzzer-14-dev libclang-rt-14-dev \
                libcli11-dev pybind11-dev python3-dev python3-numpy python3-pytest \
                python3-matplotlib python3-sphinx python3-myst-parser python3-numpydoc python3-sphinx-rtd-theme libxrl-dev python3-xraylib libceres-dev \
                libhdf5-dev python3-h5py qt6-charts-dev zlib1g-dev python3-pip python3-setuptools \
                python3-dask python3-distributed python3-pandas python3-tqdm python3-gemmi \
                python3-xrayutilities python3-xrt python3-silx python3-cctbx python3-nbclient libeigen3-dev
BUILD := build
SANBUILD := build-san
FUZZBUILD := build-fuzz
FUZZ_SECONDS ?= 300
FUZZ_SMOKE_SECONDS ?= 30
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
EXAMPLE := examples/si222ag2_obs.inp

.PHONY: run test docs bench golden page-image fit-image gui-image gui install deps build build-san build-fuzz fuzz fuzz-smoke clean

deps:
	@missing=""; for p in $(APT_PACKAGES); do \
	  dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  if [ "$$(id -u)" = 0 ]; then SUDO=""; else SUDO=sudo; fi; \
	  $$SUDO apt-get update -q && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -q $$missing; \
	fi

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

build-san: deps
	cmake -S . -B $(SANBUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DKORVA_SANITIZE=ON -DKORVA_BENCH=OFF
	cmake --build $(SANBUILD) -j $(JOBS)

run: build
	@out=$$(mktemp -d); cp examples/*.inp examples/*.obs examples/*.dat "$$out"/ 2>/dev/null; \
	echo "running korva on $(EXAMPLE) (copied with its measured scan to $$out)"; \
	$(BUILD)/korva "$$out/$$(basename $(EXAMPLE))"; rc=$$?; \
	echo "report:           $$out/$$(basename $(EXAMPLE) .inp).out"; \
	echo "calculated scan:  $$out/si222ag2.cal"; \
	echo "PostScript page:  $$out/si222ag2_obs.ps (as PDF and PNG beside it when Ghostscript is installed)"; \
	echo "Python module:    PYTHONPATH=$(BUILD)/python /usr/bin/python3 -c 'import korva; print(korva.run(\"$(EXAMPLE)\"))'"; \
	exit $$rc

test: build build-san
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(SANBUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)
	$(MAKE) fuzz-smoke

# The readers under clang's libFuzzer (with ASan and UBSan): each target for FUZZ_SECONDS
# (fuzz) or FUZZ_SMOKE_SECONDS (fuzz-smoke); a finding fails the target and its input is
# kept in $(FUZZBUILD)/fuzz/<target>/artifacts/. The window is not needed there.
build-fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZBUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DKORVA_FUZZ=ON -DKORVA_BENCH=OFF -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON
	cmake --build $(FUZZBUILD) -j $(JOBS) --target korva_fuzzers

fuzz: build-fuzz
	tests/fuzz/run_fuzzers.sh $(FUZZBUILD) $(FUZZ_SECONDS)

fuzz-smoke: build-fuzz
	tests/fuzz/run_fuzzers.sh $(FUZZBUILD) $(FUZZ_SMOKE_SECONDS)

# Writes the golden reports anew (commit them on their own, saying which lines changed).
golden: build
	KORVA_UPDATE_GOLDEN=1 $(BUILD)/korva_run_tests --gtest_filter='Decks/GoldenReports.*'

# The page of the bundled silicon example, shown in the README.
page-image: build
	@out=$$(mktemp -d); cp examples/si222ag2_obs.inp examples/si222ag2.obs "$$out"/; \
	$(BUILD)/korva "$$out/si222ag2_obs.inp" >/dev/null && cp "$$out/si222ag2_obs.png" docs/si222ag2_obs.png && \
	echo "written docs/si222ag2_obs.png"

# The fit page of the silicon example's synthetic scan, shown in the README.
fit-image: build
	@out=$$(mktemp -d); mkdir "$$out/examples"; cp examples/si222ag2_obs.inp examples/si222ag2_fit.obs "$$out/examples"/; \
	(cd "$$out" && $(CURDIR)/$(BUILD)/korva fit examples/si222ag2_obs.inp --measured examples/si222ag2_fit.obs \
	  --time 10 >/dev/null) && cp "$$out/examples/si222ag2_obs_fit.png" docs/si222_fit.png && \
	echo "written docs/si222_fit.png"

# The window after a run of the silicon example, shown in the README: the screenshot test
# under Xvfb writes it into the build tree.
gui-image: build
	cd $(BUILD) && ctest -R '^shell_screenshot$$' --output-on-failure >/dev/null
	cp $(BUILD)/korva_gui.png docs/korva_gui.png && echo "written docs/korva_gui.png"

bench: build
	$(BUILD)/korva_bench
	PYTHONPATH=$(BUILD)/python /usr/bin/python3 bench/python_overhead.py $(BUILD)/korva bench/decks/yig_full.inp 3
	PYTHONPATH=$(BUILD)/python /usr/bin/python3 bench/survey_bench.py examples/cif/yig.cif 8 "Fe K"

# The documentation as HTML in $(BUILD)/docs/html (Sphinx; the command-line page from --help).
docs: build
	tools/build_docs.sh $(BUILD)/korva $(BUILD)/docs
	@echo "documentation: $(BUILD)/docs/html/index.html"

# The programs into /usr/local/bin and the Python module where the system's python3 finds it.
install: build
	cmake --install $(BUILD)

# The window program of the normal build.
gui: build
	$(BUILD)/korva-gui

clean:
	rm -rf $(BUILD) $(SANBUILD) $(FUZZBUILD)
