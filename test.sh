#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through CTest.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
JOBS=${JOBS:-$(nproc)}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVIK_BUILD_TESTS=ON
cmake --build "$BUILD_DIR" --parallel "$JOBS"

# The two native libraries' tests again, under AddressSanitizer and
# UndefinedBehaviorSanitizer: all of them, as most read outside input (models,
# tables, WAV headers, .doa files, INI files) or free what threads still use.
ASAN_DIR=${ASAN_BUILD_DIR:-build-asan}
cmake -S . -B "$ASAN_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVIK_BUILD_TESTS=ON \
  -DTARVIK_BUILD_BENCH=OFF -DTARVIK_SANITIZE=ON
cmake --build "$ASAN_DIR" --parallel "$JOBS" --target QALDoaHandle_tests QALDoa5_tests
(cd "$ASAN_DIR/bin" && export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 &&
  ./QALDoaHandle_tests --gtest_brief=1 && ./QALDoa5_tests --gtest_brief=1)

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
# still replayed by the normal build below (plain driver, no sanitizers).
FUZZ_DIR=${FUZZ_BUILD_DIR:-build-fuzz}
CC=clang CXX=clang++ cmake -S . -B "$FUZZ_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTARVIK_BUILD_TESTS=OFF -DTARVIK_BUILD_BENCH=OFF -DTARVIK_FUZZ=ON -DTARVIK_FUZZ_APP="${FUZZ_APP:-OFF}"
cmake --build "$FUZZ_DIR" --parallel "$JOBS" --target fuzz_all
ctest --test-dir "$FUZZ_DIR" --output-on-failure --parallel "$JOBS" -L fuzz

# Every test; the CTest summary closes the run.
export QT_QPA_PLATFORM=offscreen
# A timing-sensitive test gets one more try on a busy machine.
ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$JOBS" --timeout 300 --repeat until-pass:2 "$@"
