# Two entry points: `make run` builds and opens the main window (pass options
# with ARGS="--bench"), `make test` builds and runs every test. Neither builds
# the benchmark programs: `make bench` does (BENCH=size-bench.sh runs one of
# the scripts in bench/ after the build, with ARGS). `make install` builds,
# then installs the program under PREFIX.
BUILD ?= build
JOBS ?= $(shell nproc)
ARGS ?=
PREFIX ?= /usr/local

.PHONY: all deps configure build run test bench install clean

all: build

deps:
	@bash scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Without a display the window opens on a virtual one (xvfb-run) when it is
# installed; otherwise the program only lists its options.
run: build
	@if [ -n "$(ARGS)$$DISPLAY$$WAYLAND_DISPLAY$$QT_QPA_PLATFORM" ]; then \
	  exec ./$(BUILD)/zelvanclean $(ARGS); \
	elif command -v xvfb-run >/dev/null 2>&1; then \
	  echo "No display here: the window opens on a virtual display (xvfb-run), unseen; Ctrl-C quits."; \
	  exec xvfb-run -a ./$(BUILD)/zelvanclean; \
	else \
	  echo "No display here and no xvfb-run: the window cannot open."; \
	  ./$(BUILD)/zelvanclean || true; \
	fi

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: configure
	@cmake --build $(BUILD) --target benchmarks -j $(JOBS)
	@if [ -n "$(BENCH)" ]; then \
	  exec ./bench/$(BENCH) $(ARGS); \
	else \
	  echo "Benchmark programs built in $(BUILD)/bench. Run one script beside its peers:"; \
	  for s in bench/*.sh; do echo "  make bench BENCH=$${s#bench/}"; done; \
	fi

# The program as a desktop application under PREFIX: the bundle in
# lib/zelvanclean, the launcher bin/zelvanclean, the menu entry, the icons and
# the AppStream data (DESTDIR stages it). Needs root only when PREFIX is not
# writable: `make install PREFIX=$HOME/.local` installs for one user.
install: build
	@cmake --install $(BUILD) --prefix "$$(realpath -m -s -- "$(PREFIX)")"

clean:
	rm -rf $(BUILD)
