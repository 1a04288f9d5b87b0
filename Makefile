# vorlyn: build, run, test and benchmark.
#   make run    ARGS="..."   build vorlyn and kova_rire (release) and start vorlyn
#   make test                build with AddressSanitizer + UndefinedBehaviorSanitizer and run every test,
#                            then the stress tests under ThreadSanitizer
#   make bench               build (release) and run the benchmarks
#   make deps                install the Debian packages the build and the tests need

PACKAGES := cmake ninja-build g++ make pkg-config \
            zlib1g-dev libssl-dev libcurl4-openssl-dev libstb-dev \
            libsdl2-dev libdbus-1-dev dbus-daemon libgl-dev libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri \
            libgtest-dev libgmock-dev libbenchmark-dev \
            gcc-mingw-w64-x86-64 binutils-mingw-w64-x86-64 ccache ffmpeg mold python3 \
            fonts-noto-cjk

JOBS    ?= $(shell nproc)
BUILD   := build
CMAKE   := cmake -G Ninja -Wno-dev
ARGS    ?=

# ccache (where installed) keys its cache on paths relative to the checkout, so clones elsewhere share it.
export CCACHE_BASEDIR  := $(CURDIR)
export CCACHE_NOHASHDIR := 1
export CCACHE_MAXSIZE  ?= 20G

.PHONY: all deps release run test test-asan test-tsan bench fuzz clean

all: release

deps:
	@missing=""; \
	for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "make deps: installing$$missing"; \
	  if [ "$$(id -u)" = 0 ]; then SUDO=""; else SUDO="sudo"; fi; \
	  $$SUDO apt-get update -qq && \
	  $$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $$missing; \
	fi

# Only the programs a run needs; the tests are built by `make test`.
release:
	$(CMAKE) -S . -B $(BUILD)/release -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD)/release -j $(JOBS) --target vorlyn kova_rire

run: deps release
	$(BUILD)/release/bin/vorlyn $(ARGS)

test: deps test-asan test-tsan

test-asan:
	$(CMAKE) -S . -B $(BUILD)/asan -DCMAKE_BUILD_TYPE=Debug -DVL_SANITIZE=address,undefined
	@s=$$(date +%s) && cmake --build $(BUILD)/asan -j $(JOBS) && \
	  echo "test-asan: build took $$(( $$(date +%s) - s )) s; CPU user and system (this shell, then its children):" && times
	@s=$$(date +%s) && cd $(BUILD)/asan && ctest --output-on-failure --timeout 600 -j $(JOBS) && \
	  echo "test-asan: tests took $$(( $$(date +%s) - s )) s; CPU user and system (this shell, then its children):" && times

# Only the stress tests (their binaries and what they link) are built with ThreadSanitizer.
test-tsan:
	$(CMAKE) -S . -B $(BUILD)/tsan -DCMAKE_BUILD_TYPE=Debug -DVL_SANITIZE=thread -DVL_STRESS_ONLY=ON
	@s=$$(date +%s) && cmake --build $(BUILD)/tsan -j $(JOBS) && \
	  echo "test-tsan: build took $$(( $$(date +%s) - s )) s; CPU user and system (this shell, then its children):" && times
	@s=$$(date +%s) && cd $(BUILD)/tsan && ctest --output-on-failure --timeout 600 -j $(JOBS) && \
	  echo "test-tsan: tests took $$(( $$(date +%s) - s )) s; CPU user and system (this shell, then its children):" && times

bench: deps
	$(CMAKE) -S . -B $(BUILD)/bench -DCMAKE_BUILD_TYPE=Release -DVL_BENCH=ON
	cmake --build $(BUILD)/bench -j $(JOBS)
	@for b in $(BUILD)/bench/bin/bench_*; do echo "== $$b"; $$b || exit 1; done

# libFuzzer targets of the readers of outside input and their seed writer (needs clang); never run by CI.
# Only those targets and the libraries they link are built, optimised and with the sanitizers.
fuzz: deps
	CC=clang CXX=clang++ $(CMAKE) -S . -B $(BUILD)/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVL_FUZZ=ON \
	  -DVL_SANITIZE=address,undefined
	cmake --build $(BUILD)/fuzz -j $(JOBS) --target fuzz_all

clean:
	rm -rf $(BUILD)
