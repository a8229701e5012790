#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through CTest.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
JOBS=${JOBS:-$(nproc)}
# Compiler-cache hits across checkouts in other folders (CI clones afresh).
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR=1
# The module's precompiled header is an input like any other to the cache.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
# The cache learns a source's headers from the compiler's own list: a miss
# (every compile on a new machine) costs no second pass of the preprocessor.
export CCACHE_DEPEND="${CCACHE_DEPEND:-1}"
export QT_QPA_PLATFORM=offscreen
# No test plays to JACK: its database is the machine's, and a process killed
# while holding its lock leaves every later opening waiting (the test
# programs say so themselves; this covers the benchmarks' runs).
case ",${GST_PLUGIN_FEATURE_RANK:-}," in
  *,jackaudiosink:*) ;;
  *) export GST_PLUGIN_FEATURE_RANK="${GST_PLUGIN_FEATURE_RANK:+$GST_PLUGIN_FEATURE_RANK,}jackaudiosink:NONE" ;;
esac
# The compilers' and linkers' heaps in huge pages where the system hands them
# out on request: a sixth to a quarter less processor time, page faults most of it.
export GLIBC_TUNABLES="${GLIBC_TUNABLES:+$GLIBC_TUNABLES:}glibc.malloc.hugetlb=1"
# CTest's bounds on test programs follow how busy the gate's processors were
# before it started (other work, another gate): a program slowed by sharing
# them is no program that hangs. The default bound goes from 300 s on idle
# processors to 900 s on processors already busy through and through, the
# long runs' own bounds (set in the trees, TARVIK_TEST_TIMEOUT_PERCENT) alike.
busy_processors() {
  local allowed
  allowed=$(awk '/^Cpus_allowed_list/ { print $2 }' /proc/self/status)
  snapshot() {
    awk -v allowed="$allowed" 'BEGIN {
        n = split(allowed, ranges, ",")
        for (i = 1; i <= n; i++) {
          m = split(ranges[i], ends, "-"); if (m == 1) ends[2] = ends[1]
          for (c = ends[1]; c <= ends[2]; c++) want["cpu" c] = 1
        }
      }
      ($1 in want) { idle += $5 + $6; for (i = 2; i <= 9; i++) total += $i }
      END { print idle, total }' /proc/stat
  }
  local before after
  before=$(snapshot)
  sleep 1
  after=$(snapshot)
  awk -v b="$before" -v a="$after" 'BEGIN { split(b, x, " "); split(a, y, " ")
    t = y[2] - x[2]; print (t > 0 ? 1 - (y[1] - x[1]) / t : 0) }'
}
TIMEOUT_PERCENT=${TIMEOUT_PERCENT:-$(busy_processors | awk '{ b = $1 < 0 ? 0 : ($1 > 1 ? 1 : $1); printf "%d", 100 * (1 + 2 * b) }')}
TEST_TIMEOUT=$((300 * TIMEOUT_PERCENT / 100))
# The test programs' watchdog on a held window stretches alike.
export TARVIK_TEST_TIMEOUT_PERCENT=$TIMEOUT_PERCENT
ASAN_DIR=${ASAN_BUILD_DIR:-build-asan}
TSAN_DIR=${TSAN_BUILD_DIR:-build-tsan}

# Each stage's wall and processor time, listed at the end: the gate is kept
# within 15 minutes of a cold run on 8 cores, and its processor time within
# an hour of two cores. The stages overlap: their sum is more than the run.
STAGE_TIMES=$(mktemp)
stage() {
  local TIMEFORMAT="$1: %0R s wall, %0U s user + %0S s system"
  shift
  { time "$@" 2>&3; } 3>&2 2>>"$STAGE_TIMES"
}

# Every test of the project, under AddressSanitizer and
# UndefinedBehaviorSanitizer: most read outside input (models, tables, WAV
# headers, .doa files, INI files, archives, device answers) or hand objects
# between threads and the event loop. The first finding ends the test.
# Leaks are not reported: Qt and the media plug-ins keep allocations for the
# life of the process.
# The tests link the objects of the libraries they load as well: the same
# globals twice are no fault of the code. Set before the build, which lists
# each executable's tests by running it. The fuzz targets' corpora are
# replayed here too, through a plain driver (scripts/fuzz.sh fuzzes), and
# every benchmark runs once, the program's start-up to its version page
# included (their figures come from a Release tree: ./run.sh builds one).
export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=0:detect_odr_violation=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# Both sanitizer trees are built by clang and linked by lld: in half of g++'s
# processor time, the links in half of ld's. The program's own compiler,
# g++, parses what it compiles in the program's build (the module's batches,
# every other source) in the test app_sources_other_compiler.
CLANG_TREE=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
  -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld)
# A tree of another compiler is configured afresh: CMake, on a change of
# compiler, drops its cache and with it the options given here.
forget_other_compiler() {
  if [ -f "$1/CMakeCache.txt" ] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=\(.*/\)\?clang++$' "$1/CMakeCache.txt"; then
    rm -rf "$1/CMakeCache.txt" "$1/CMakeFiles"
  fi
}
asan_build() {
  forget_other_compiler "$ASAN_DIR"
  cmake -S . -B "$ASAN_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVIK_BUILD_TESTS=ON \
    -DTARVIK_TEST_TIMEOUT_PERCENT="$TIMEOUT_PERCENT" -DTARVIK_BUILD_BENCH=ON -DTARVIK_SANITIZE=ON "${CLANG_TREE[@]}"
  cmake --build "$ASAN_DIR" --parallel "$JOBS"
}

# The tests that run threads, under ThreadSanitizer: the libraries' thread,
# reader, audio and pick-up tests, and the application's render queue,
# import and save workers, map reads, chart loaders, OCR thread and logger.
# Qt is not instrumented: accesses inside it are ignored (its locks still
# count), and its own hand-offs are suppressed by the frames that make them
# (tsan.supp) or marked where the project's data crosses them (QALHandOff). OpenMP's runtime is not instrumented either: the beamformers'
# loops run on the calling thread here.
TSAN_APP_TESTS=(app_core_tests app_native_tests app_records_v0_tests app_records_tests app_datacentre_tests
  app_reportpages_tests app_charts_tests)
tsan_build() {
  forget_other_compiler "$TSAN_DIR"
  cmake -S . -B "$TSAN_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVIK_BUILD_TESTS=ON \
    -DTARVIK_TEST_TIMEOUT_PERCENT="$TIMEOUT_PERCENT" -DTARVIK_BUILD_BENCH=OFF -DTARVIK_TSAN=ON "${CLANG_TREE[@]}"
  cmake --build "$TSAN_DIR" --parallel "$JOBS" --target QALDoaHandle_tests QALDoa5_tests "${TSAN_APP_TESTS[@]}"
}
# Runs a test executable on a --gtest_filter list. Each pattern of the list
# must match a test first: a case renamed out of a filter would otherwise
# leave it running nothing, and passing.
run_filtered() {
  local exe=$1 filter=$2 positive negative="" pattern listed
  positive=${filter%%-*}
  [[ $filter == *-* ]] && negative=-${filter#*-}
  local patterns
  IFS=: read -ra patterns <<<"$positive"
  for pattern in "${patterns[@]}"; do
    listed=$("$exe" --gtest_list_tests --gtest_filter="$pattern$negative" | grep -c '^  ' || true)
    if [ "$listed" -eq 0 ]; then
      echo "$exe: the filter '$pattern$negative' matches no test" >&2
      return 1
    fi
  done
  GTEST_OUTPUT=${TSAN_RESULTS:+xml:$TSAN_RESULTS/} "$exe" --gtest_brief=1 --gtest_filter="$filter"
}
tsan_tests() (
  # The longest history: a hand-off suppressed by its Qt frame is only seen
  # as one when the other side's stack can still be restored under load.
  export TSAN_OPTIONS="halt_on_error=1 ignore_noninstrumented_modules=1 history_size=7 suppressions=$PWD/QALDoaHandle/tests/tsan.supp"
  export OMP_NUM_THREADS=1
  # Each run's report, for the list of skips (one run at a time: GoogleTest
  # numbers the files of a folder).
  local results
  results="$(cd "$TSAN_DIR" && pwd)/test-results"
  rm -rf "$results" && mkdir -p "$results"
  # First, alone: a plain race on a Qt thread is reported under these
  # suppressions (its own process, so that nothing else is reported with it).
  cd "$TSAN_DIR/bin"
  export TSAN_RESULTS=$results
  # Every program runs whatever the one before it found; the stage fails at
  # the end if one did.
  local status=0 t
  run_filtered ./QALDoaHandle_tests 'ThreadCheckerProbe.*' || status=1
  run_filtered ./QALDoaHandle_tests \
    'Threads*:ThreadPool*:DoaReader*:AudioSource*:HwMultAudio*:Heterodyne*:PulseDetection*:Gasleak*:LibraryLog*-*TwoThousand*' \
    || status=1
  run_filtered ./QALDoa5_tests \
    'KernelFacade.ProgramSwitchWhileReading:KernelFacade.FailedProgramSwitch*:QALFFTTrans.PlansFromManyThreads:KernelBands*:KernelPickup.*Band*' \
    || status=1
  for t in "${TSAN_APP_TESTS[@]}"; do
    GTEST_OUTPUT="xml:$results/" "./$t" --gtest_brief=1 || status=1
  done
  return $status
)

# Every test, with the sanitizers; the CTest summary closes the run. Only the
# cases labelled "timing" (their result depends on the machine's speed) get a
# second try. A sanitizer report goes to a file of its own, so that one made
# by a try that was then retried still fails the run.
asan_tests() {
  local reports results status=0
  reports="$(cd "$ASAN_DIR" && pwd)/sanitizer-reports"
  rm -rf "$reports" && mkdir -p "$reports"
  # Every GoogleTest run writes its report here (see the top CMakeLists.txt);
  # CTest's own record joins them, for the list of skips.
  results="$(cd "$ASAN_DIR" && pwd)/test-results"
  rm -rf "$results" && mkdir -p "$results/ctest"
  local asan="$ASAN_OPTIONS:log_path=$reports/asan" ubsan="$UBSAN_OPTIONS:log_path=$reports/ubsan"
  echo "Each test program's bound: $TEST_TIMEOUT s (long runs and the watchdog: $TIMEOUT_PERCENT % of their own)"
  ASAN_OPTIONS=$asan UBSAN_OPTIONS=$ubsan ctest --test-dir "$ASAN_DIR" --output-on-failure --parallel "$JOBS" \
    --timeout "$TEST_TIMEOUT" -LE timing --output-junit "$results/ctest/untimed.xml" "$@" || status=1
  ASAN_OPTIONS=$asan UBSAN_OPTIONS=$ubsan ctest --test-dir "$ASAN_DIR" --output-on-failure --parallel "$JOBS" \
    --timeout "$TEST_TIMEOUT" -L timing --repeat until-pass:2 --output-junit "$results/ctest/timing.xml" "$@" || status=1
  if [ -n "$(ls -A "$reports")" ]; then
    echo "Sanitizer reports (the tests that made them may have passed on a second try):" >&2
    cat "$reports"/* >&2
    status=1
  fi
  return $status
}

status=0
# The thread-checker tree builds beside the sanitizer tree, so that the two
# fill what the other leaves idle (links, last objects), and its tests (about
# one core, one program after the other) start early enough to end beside
# the sanitizer tests. Not at a lower priority: on a busy machine that left
# it starved until every other test had run. Its output is kept apart and
# shown when it fails.
mkdir -p "$TSAN_DIR"
TSAN_LOG="$TSAN_DIR/thread-checker.log"
(stage "thread-checker build" tsan_build && stage "thread-checker tests" tsan_tests) >"$TSAN_LOG" 2>&1 &
tsan_pid=$!
# Each stage timed in a subshell of its own: a shell counts a child's
# processor time when it reaps it, and the thread-checker job would
# otherwise be counted in whichever stage it ends during.
if (stage "sanitizer build" asan_build); then
  (stage "sanitizer tests" asan_tests "$@") || status=1
else
  status=1
fi
if ! wait "$tsan_pid"; then
  echo "Thread-checker build or tests failed ($TSAN_LOG):" >&2
  tail -n 80 "$TSAN_LOG" >&2
  status=1
fi
cat "$STAGE_TIMES"
rm -f "$STAGE_TIMES"
# The whole run: its wall time, and the processor time of everything it ran
# (what a machine of two cores would need at best).
times >"${TMPDIR:-/tmp}/tarvik-gate-times.$$"
awk -v wall="$SECONDS" 'function s(t, m) { split(t, m, /[ms]/); return m[1] * 60 + m[2] }
  NR == 2 { cpu = s($1) + s($2); printf "whole gate: %d s wall, %d processor-seconds (%d min on 2 cores at best)\n", wall, cpu, cpu / 120 }' \
  "${TMPDIR:-/tmp}/tarvik-gate-times.$$"
rm -f "${TMPDIR:-/tmp}/tarvik-gate-times.$$"
# Every case that did not run, with its reason: a skip that
# .ci/allowed-skips.txt does not name fails the run.
echo "Skipped tests:"
cmake "-DRESULTS=$ASAN_DIR/test-results;$TSAN_DIR/test-results" -DALLOWED=.ci/allowed-skips.txt \
  -P cmake/list_skips.cmake || status=1
exit $status
