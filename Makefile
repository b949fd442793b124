# ZEPHOR: `make` builds the programs and their data; `make demo` also runs the show (without a
# display it records it to $(BUILD)/zephor.mp4); `make test` runs every test. On Debian 12, as root
# or through a sudo without password, each first installs the packages it needs that are missing:
# the show's alone for `make` and `make demo`, everything at once for `make test`.

BUILD       ?= build
ASAN_BUILD  ?= build-asan
FUZZ_BUILD  ?= build-fuzz
WEB_BUILD   ?= build-web
WEB_OUT     ?= $(BUILD)/web
WEB_PORT    ?= 8015
JOBS        ?= $(shell nproc)
PREFIX      ?= /usr/local
FUZZ_SECONDS ?= 60

# What the show needs to build and run: the compiler and build tools, the libraries it links
# (FFmpeg's for recording). The build's configuration asks for GoogleTest's headers, so they come too.
SHOW_PACKAGES := cmake ninja-build g++ pkg-config \
                 libsdl2-dev libpng-dev libopenmpt-dev libavformat-dev libavcodec-dev libavutil-dev \
                 libgtest-dev libgmock-dev
# What `make package` adds: CPack's dependency scan (dpkg-shlibdeps, which calls `file`), the
# check of the menu entries and Debian's own check of a package.
PACKAGE_PACKAGES := dpkg-dev file desktop-file-utils lintian
# What the tests and benchmarks add: clang and its run-times for fuzzing, the X server and tools of
# the window tests, the benchmarks' libraries, the tools that look at pictures, sound and video,
# the style and lint checks, and what packaging needs (a test builds the package).
TEST_PACKAGES := clang libclang-rt-14-dev libxmp-dev libbenchmark-dev \
                 xvfb xauth x11-utils xdotool imagemagick sox python3 ffmpeg hyperfine \
                 clang-format clang-tidy $(PACKAGE_PACKAGES)
# The web edition: the compiler, the JavaScript modules its tools load, the browser its test drives,
# and the server of `make web-serve`. Without their recommendations these bring a compiler and a
# browser, not a desktop.
WEB_PACKAGES := emscripten node-acorn nodejs chromium firefox-esr python3
# npm for the browser test's modules: some builds of Node bring it; Debian's nodejs does not.
NPM_PACKAGES := $(if $(shell command -v npm),,npm)

.PHONY: all deps deps-test deps-package deps-web deps-all deps-npm deps-npm-package configure configure-test \
        build programs configure-web web web-serve demo test test-unit test-asan test-web fuzz bench \
        screenshots web-screenshot lint install package clean

# Plain `make` builds the show: the programs and their data, with the show's packages alone.
all: programs

# The set-up log is the user's own, in the build folder.
DEPS_LOG ?= $(BUILD)/deps.log
# own_dir(DIR): stops with the fix when DIR exists but this user cannot write it (a `sudo make`
# left it to root).
define own_dir
	@if [ -e $(1) ] && ! [ -w $(1) ]; then \
	  echo "$(1)/ belongs to $$(stat -c %U $(1)), not to you: remove it with \`sudo rm -rf $(1)\` (or take it with \`sudo chown -R $$(id -un) $(1)\`), then make again"; \
	  exit 1; fi
endef
# apt_install(PACKAGES[, PACKAGES WITHOUT RECOMMENDATIONS]): apt-get installs those that are missing.
define apt_install
	$(call own_dir,$(BUILD))
	@tools/install_packages.sh $(DEPS_LOG) $(1) -- $(2)
endef

deps:
	$(call apt_install,$(SHOW_PACKAGES))
deps-test:
	$(call apt_install,$(SHOW_PACKAGES) $(TEST_PACKAGES))
deps-package:
	$(call apt_install,$(SHOW_PACKAGES) $(PACKAGE_PACKAGES))
deps-web:
	$(call apt_install,$(SHOW_PACKAGES),$(WEB_PACKAGES))
# Everything `make test` needs, in one round, so that sudo is asked once.
deps-all:
	$(call apt_install,$(SHOW_PACKAGES) $(TEST_PACKAGES),$(WEB_PACKAGES) $(NPM_PACKAGES))

# The browser test's and the JavaScript lint's npm packages, as the lock file has them.
deps-npm: deps-web
	@command -v npm >/dev/null || $(MAKE) --no-print-directory deps-npm-package
	@[ -d tests/web/node_modules/puppeteer-core ] && [ -d tests/web/node_modules/lighthouse ] && \
	  [ -x tests/web/node_modules/.bin/eslint ] || npm ci --prefix tests/web --no-audit --no-fund
deps-npm-package:
	$(call apt_install,,npm)

CONFIGURE := cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
configure: deps
	@[ -f $(BUILD)/build.ninja ] || $(CONFIGURE)

# A build that `make demo` configured before the test tools were there looks once more for what
# it missed then (the window test's X server, the benchmarks' libraries).
configure-test: deps deps-test
	@[ -f $(BUILD)/build.ninja ] && [ -f $(BUILD)/.configured-for-tests ] || \
	  { $(CONFIGURE) && touch $(BUILD)/.configured-for-tests; }

build: configure-test
	ninja -C $(BUILD) -j $(JOBS)

# The programs and their data files, without the tests.
programs: configure
	ninja -C $(BUILD) -j $(JOBS) demo-sb demo-gus zephor-recorder zephor-window data

# The programs, their modules, the show's files, manual pages, menu entries and icon under
# $(PREFIX) (bin/, lib/zephor/, share/zephor/, share/man/man6/, share/applications/, share/icons/).
install: configure
	ninja -C $(BUILD) -j $(JOBS) installable
	cmake --install $(BUILD) --prefix $(PREFIX)

# A Debian package of the same under /usr, with its dependencies read from the libraries linked.
package: configure deps-package
	ninja -C $(BUILD) -j $(JOBS) installable
	cd $(BUILD) && cpack -G DEB
	@echo "The package is in $(abspath $(BUILD))/$$(cd $(BUILD) && ls -t zephor_*.deb | head -1)"

# Debian's emscripten loads the JavaScript modules of Debian's node-* packages from here.
export NODE_PATH := /usr/share/nodejs

# The web editions: the page, its scripts, each edition's wasm files and the data files in
# $(WEB_OUT). demo-gus's libopenmpt is built once from Debian's source package into $(WEB_BUILD)
# (a small copy for the page, a fast one for Node).
WEB_OPENMPT := $(abspath $(WEB_BUILD))/libopenmpt
configure-web: programs deps-web
	$(call own_dir,$(WEB_BUILD))
	@src/web/build_libopenmpt.sh $(WEB_OPENMPT)
	@grep -qs '^ZEPHOR_WEB_OPENMPT:PATH=$(WEB_OPENMPT)$$' $(WEB_BUILD)/CMakeCache.txt || \
	  emcmake cmake -S . -B $(WEB_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DZEPHOR_WEB_OUT=$(abspath $(WEB_OUT)) -DZEPHOR_WEB_DATA=$(abspath $(BUILD))/data \
	  -DZEPHOR_WEB_OPENMPT=$(WEB_OPENMPT)
web: configure-web
	@# The page's manifest takes the desktop icon the native build draws.
	ninja -C $(BUILD) -j $(JOBS) icon
	ninja -C $(WEB_BUILD) -j $(JOBS)
	@# The page links the source it was built from.
	@git archive --format=tar.gz --prefix=zephor/ -o $(WEB_OUT)/zephor-source.tar.gz HEAD 2>/dev/null || \
	  tar czf $(WEB_OUT)/zephor-source.tar.gz --exclude='./build*' --exclude=./.git --exclude=node_modules \
	  --transform 's,^\.,zephor,' .
	@rm -f $(WEB_OUT)/zephor.js $(WEB_OUT)/zephor.wasm $(WEB_OUT)/data/files.txt

web-serve: web
	@echo "The show is at http://127.0.0.1:$(WEB_PORT)/ (Ctrl-C stops the server)"
	python3 -m http.server $(WEB_PORT) --bind 127.0.0.1 --directory $(WEB_OUT)

# The show in a window, with its music; without a display it is recorded to a video instead.
demo: programs
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  $(BUILD)/bin/demo-sb -card1; \
	else \
	  echo "No display to show the show on: recording it with its sound to $(abspath $(BUILD))/zephor.mp4"; \
	  $(BUILD)/bin/demo-sb --headless --record $(BUILD)/zephor.mp4 -card1 && \
	  echo "The show is in $(abspath $(BUILD))/zephor.mp4: play it with any video player"; \
	fi

# deps-all first: every package the steps need, in one round.
test: deps-all test-unit lint test-asan fuzz test-web

test-unit: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# clang-tidy's checks (.clang-tidy) over every file the native build compiles and the web
# build's own; ESLint's (tests/web/eslint.config.mjs) over the JavaScript. Any finding fails.
lint: configure-test configure-web deps-npm
	JOBS=$(JOBS) tools/lint.sh $(BUILD) $(WEB_BUILD)

# The web editions: each wasm build's whole show under Node, and the page in headless chromium
# and firefox-esr (puppeteer-core from tests/web's lock file drives Debian's browsers, Lighthouse
# audits the page's accessibility; nothing is downloaded). The native runs they compare with
# write UTF-8, as the wasm builds always do.
test-web: web deps-npm
	LC_ALL=C.UTF-8 ZEPHOR_BUILD=$(abspath $(BUILD)) ZEPHOR_WEB_BUILD=$(abspath $(WEB_BUILD)) \
	  node --test tests/web/node_show_test.mjs tests/web/simd_paths_test.mjs tests/web/page_test.mjs \
	    tests/web/xray_page_test.mjs tests/web/timeline_page_test.mjs tests/web/page_visitor_test.mjs \
	    tests/web/page_lighthouse_test.mjs tests/web/licence_files_test.mjs

# The same tests built with AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: deps deps-test
	$(call own_dir,$(ASAN_BUILD))
	@[ -f $(ASAN_BUILD)/build.ninja ] || cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZEPHOR_SANITIZE=ON -DZEPHOR_BENCH=OFF
	ninja -C $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# Every loader of outside files, and the option parser, under libFuzzer for FUZZ_SECONDS each
# (`make fuzz FUZZ_SECONDS=3600` for a long run); each corpus in tests/corpus takes in the finds.
fuzz: deps deps-test
	$(call own_dir,$(FUZZ_BUILD))
	@[ -f $(FUZZ_BUILD)/build.ninja ] || CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEPHOR_FUZZ=ON -DZEPHOR_SANITIZE=ON -DZEPHOR_BENCH=OFF
	ninja -C $(FUZZ_BUILD) -j $(JOBS) $$(ninja -C $(FUZZ_BUILD) -t targets all | grep -o '^fuzz_[a-z_]*' | sort -u)
	tools/fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

bench: build web deps-npm
	$(BUILD)/bin/zephor-bench
	$(BUILD)/bin/zephor-players-bench
	$(BUILD)/bin/zephor-seek-bench-sb
	$(BUILD)/bin/zephor-seek-bench-gus
	tests/bench/whole_show.sh $(BUILD)
	tests/bench/window_and_recording.sh $(BUILD)
	tests/bench/web_show.sh $(BUILD) $(WEB_BUILD)
	node tests/bench/page_load.mjs $(WEB_OUT)
	node tests/bench/page_seek.mjs $(WEB_OUT)

# The README's pictures: one frame of each scene from a headless run.
SHOTS := docs/images
screenshots: build
	mkdir -p $(SHOTS)
	cd $(BUILD)/data && ../bin/demo-sb --headless --time 12:00:00 \
	  --snapshot 12:$(abspath $(SHOTS))/1-title.png --snapshot 22:$(abspath $(SHOTS))/2-lake.png \
	  --snapshot 44.6:$(abspath $(SHOTS))/3-starfield.png --snapshot 80:$(abspath $(SHOTS))/4-tunnel.png \
	  --snapshot 200:$(abspath $(SHOTS))/5-greetings.png --key 201:esc -card1 >/dev/null
	cd $(BUILD)/data && ../bin/demo-sb --headless --xray --time 12:00:00 \
	  --snapshot 80:$(abspath $(SHOTS))/xray-tunnel.png --key 81:esc -card1 >/dev/null
	cd $(BUILD)/data && ../bin/demo-gus --headless --time 12:00:00 --wav ../show-gus.wav -card1 >/dev/null
	sox $(BUILD)/show-gus.wav -n remix - rate 24k spectrogram -x 1000 -y 257 -z 90 \
	  -t "ZEPHOR, demo-gus: the whole show" -c "" -o $(SHOTS)/6-spectrogram.png

# The README's picture of the web page.
web-screenshot: web deps-npm
	node tests/web/page_screenshot.mjs $(WEB_OUT) $(SHOTS)/web-page.png

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(WEB_BUILD)
