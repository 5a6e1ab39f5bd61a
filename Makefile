# Set-up and everyday commands; see README.md.
BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
JOBS ?= $(shell nproc)

.PHONY: deps run-deps build build-asan build-tsan run test package package-check fuzz clean format

deps:
	tools/install-deps.sh build

run-deps:
	tools/install-deps.sh run

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DOSTRIVAN_WERROR=ON
	cmake --build $(BUILD)

# Line tables are all the sanitizers' reports need, and the build is the longest of CI's.
build-asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DOSTRIVAN_SANITIZE=ON -DOSTRIVAN_WERROR=ON
	cmake --build $(ASAN_BUILD)

build-tsan: deps
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTRIVAN_TSAN=ON -DOSTRIVAN_WERROR=ON
	cmake --build $(TSAN_BUILD)

run: run-deps build
	./$(BUILD)/ostrivan

test: build build-asan build-tsan
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j$(JOBS)
	ctest --test-dir $(TSAN_BUILD) --output-on-failure -j$(JOBS)

package: build
	cd $(BUILD) && cpack -G DEB

# The package against lintian (no error or warning) and the binary's hardening.
package-check: build
	tools/install-deps.sh lint
	tests/package/check_package.sh $(BUILD) --lint

# Each container fuzzer for FUZZ_SECONDS on the seed corpus (clang, libFuzzer).
fuzz:
	tools/install-deps.sh fuzz
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTRIVAN_FUZZ=ON -DOSTRIVAN_WERROR=ON
	cmake --build $(FUZZ_BUILD)
	fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
