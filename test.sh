#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through CTest.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
JOBS=${JOBS:-$(nproc)}
# Compiler-cache hits across checkouts in other folders (CI clones afresh).
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR=1
# The program, its libraries, tools and benchmarks as shipped (Release); the
# tests are built once, below, with the sanitizers, and run there.
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVIK_BUILD_TESTS=OFF
cmake --build "$BUILD_DIR" --parallel "$JOBS"

# Every test of the project, under AddressSanitizer and
# UndefinedBehaviorSanitizer: most read outside input (models, tables, WAV
# headers, .doa files, INI files, archives, device answers) or hand objects
# between threads and the event loop. The first finding ends the test.
# Leaks are not reported: Qt and the media plug-ins keep allocations for the
# life of the process.
# The tests link the objects of the libraries they load as well: the same
# globals twice are no fault of the code. Set before the build, which lists
# each executable's tests by running it.
export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=0:detect_odr_violation=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
ASAN_DIR=${ASAN_BUILD_DIR:-build-asan}
cmake -S . -B "$ASAN_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVIK_BUILD_TESTS=ON \
  -DTARVIK_BUILD_BENCH=OFF -DTARVIK_SANITIZE=ON
cmake --build "$ASAN_DIR" --parallel "$JOBS"

# The tests that run threads, under ThreadSanitizer (Qt and OpenMP's runtime
# are not instrumented: Qt's internals are suppressed, and the beamformers'
# loops run on the calling thread here).
TSAN_DIR=${TSAN_BUILD_DIR:-build-tsan}
TSAN_SUPP="$PWD/QALDoaHandle/tests/tsan.supp"
cmake -S . -B "$TSAN_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVIK_BUILD_TESTS=ON \
  -DTARVIK_BUILD_BENCH=OFF -DCMAKE_CXX_FLAGS=-fsanitize=thread -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread \
  -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread
cmake --build "$TSAN_DIR" --parallel "$JOBS" --target QALDoaHandle_tests QALDoa5_tests
(cd "$TSAN_DIR/bin" && export TSAN_OPTIONS="halt_on_error=1 suppressions=$TSAN_SUPP" OMP_NUM_THREADS=1 &&
  ./QALDoaHandle_tests --gtest_brief=1 \
    --gtest_filter='Threads*:ThreadPool*:DoaReader*:AudioSource*:HwMultAudio*:Heterodyne*:PulseDetection*:Gasleak*:LibraryLog*-*TwoThousand*' &&
  ./QALDoa5_tests --gtest_brief=1 \
    --gtest_filter='KernelFacade.ProgramSwitchWhileReading:KernelFacade.FailedProgramSwitch*:QALFFTTrans.PlansFromManyThreads:KernelBands*:KernelPickup.*Band*')

# The fuzz targets of the readers of outside input, built with clang and
# libFuzzer, replay their seed and regression corpora (no mutation: seconds).
# Only the native libraries' targets here: the application library built a
# second time with clang and the sanitizers would add most of an hour cold.
# FUZZ_APP=ON adds the application's readers; without it their corpora are
# still replayed by the sanitizer build below (plain driver).
FUZZ_DIR=${FUZZ_BUILD_DIR:-build-fuzz}
CC=clang CXX=clang++ cmake -S . -B "$FUZZ_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTARVIK_BUILD_TESTS=OFF -DTARVIK_BUILD_BENCH=OFF -DTARVIK_FUZZ=ON -DTARVIK_FUZZ_APP="${FUZZ_APP:-OFF}"
cmake --build "$FUZZ_DIR" --parallel "$JOBS" --target fuzz_all
ctest --test-dir "$FUZZ_DIR" --output-on-failure --parallel "$JOBS" -L fuzz

# Every test, with the sanitizers; the CTest summary closes the run.
export QT_QPA_PLATFORM=offscreen
# A timing-sensitive test gets one more try on a busy machine.
ctest --test-dir "$ASAN_DIR" --output-on-failure --parallel "$JOBS" --timeout 300 --repeat until-pass:2 "$@"
