# Front door. `make demo` and `make test` install what is missing first (make deps).
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 20
LONG_FUZZ_SECONDS ?= 600

.PHONY: deps native win32 win32-tests test test-native test-win32 test-fuzz fuzz-build \
        demo bench fuzz screenshots clean

deps:
	@bash scripts/deps.sh

native:
	cmake --preset native >/dev/null
	cmake --build --preset native -j $(JOBS)

win32:
	cmake --preset win32 >/dev/null
	cmake --build --preset win32 -j $(JOBS)

win32-tests: win32
	cmake --preset win32-tests >/dev/null
	cmake --build --preset win32-tests -j $(JOBS)

fuzz-build:
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)

test-native: native
	ctest --preset native -j $(JOBS)

test-win32: win32-tests
	ctest --preset win32-tests

test-fuzz: fuzz-build
	bash scripts/run-fuzzers.sh $(FUZZ_SECONDS)

test: deps
	$(MAKE) win32
	$(MAKE) test-native
	$(MAKE) test-win32
	$(MAKE) test-fuzz

fuzz: deps fuzz-build
	bash scripts/run-fuzzers.sh $(LONG_FUZZ_SECONDS)

bench: deps
	cmake --preset bench >/dev/null
	cmake --build --preset bench -j $(JOBS)
	bash scripts/bench.sh

demo: deps
	$(MAKE) native win32
	bash scripts/demo.sh

screenshots: deps
	$(MAKE) native win32-tests
	bash scripts/screenshots.sh

clean:
	rm -rf build
