# The two set-up commands are `make play` and `make test`; both install what is
# missing (scripts/bootstrap.sh), configure and build first.
BUILD      ?= build
ASAN_BUILD ?= build-asan
ARM64_BUILD ?= build-arm64
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=
ARGS       ?=
STEPS      ?= 100000
SEED       ?= 1
SOAK_BUILD ?= $(ASAN_BUILD)
SECONDS    ?= 60

.PHONY: play test headless bench pictures asan soak test-arm64 release fuzz bootstrap build clean

bootstrap:
	@./scripts/bootstrap.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_ARGS)

build: bootstrap $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

play: build
	@./scripts/play.sh $(BUILD)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

headless: build
	./$(BUILD)/halvane --headless $(ARGS)

bench: build
	./$(BUILD)/halvane_bench $(ARGS)

# Catalogue pictures, rendered off-screen from the Gameplay scene's catalogue into
# assets/resources/SpawnListPictures (ARGS="--templates A,B" for given templates).
pictures: build
	SDL_VIDEODRIVER=offscreen ./$(BUILD)/halvane --catalogue-pictures \
	  --out assets/resources/SpawnListPictures $(ARGS)

# The tests built with AddressSanitizer and UndefinedBehaviorSanitizer.
asan: bootstrap
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DHALVANE_SANITIZE=ON -DHALVANE_BENCH=OFF \
	  -DCMAKE_BUILD_TYPE=Debug $(CMAKE_ARGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# A long soak: the gameplay scene played headless by a seeded random player
# (STEPS physics steps, SEED), the world checked as it goes, under AddressSanitizer,
# UndefinedBehaviorSanitizer and LeakSanitizer. SOAK_BUILD=build-rel (or any
# configured build) plays it there instead, without the sanitizers' cost.
soak: bootstrap
	@if [ "$(SOAK_BUILD)" = "$(ASAN_BUILD)" ]; then \
	  cmake -S . -B $(ASAN_BUILD) -G Ninja -DHALVANE_SANITIZE=ON -DHALVANE_BENCH=OFF \
	    -DCMAKE_BUILD_TYPE=Debug $(CMAKE_ARGS); \
	fi
	cmake --build $(SOAK_BUILD) -j $(JOBS) --target halvane
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy \
	  ./$(SOAK_BUILD)/halvane --soak --steps $(STEPS) --seed $(SEED) $(ARGS)

# The tests cross-compiled for ARM64 and run under qemu-user (in build-arm64).
test-arm64:
	JOBS=$(JOBS) CMAKE_ARGS="$(CMAKE_ARGS)" ./scripts/test_arm64.sh $(ARM64_BUILD)

# Every reader of outside data fuzzed with libFuzzer for SECONDS each (in
# build-fuzz, with clang; findings in build-fuzz/fuzz-out/crashes).
fuzz:
	JOBS=$(JOBS) ./scripts/fuzz.sh build-fuzz $(SECONDS)

# The player build: Release optimised from training runs' profiles (in build-rel).
release: bootstrap
	./scripts/build_release.sh build-rel

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(ARM64_BUILD) build-fuzz
