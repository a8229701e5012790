#!/usr/bin/env bash
# Runs one fuzz target for a while over a scratch copy of its corpus; new
# crashers land in fuzz/artifacts/<target>/ to be minimised and kept in the
# corpus once the reader is mended.
#   scripts/fuzz.sh TARGET SECONDS [WORKERS] [extra libFuzzer flags...]
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 2 ]; then
  echo "usage: $0 TARGET SECONDS [WORKERS] [libFuzzer flags...]" >&2
  exit 2
fi
TARGET=$1
SECONDS_TO_RUN=$2
WORKERS=${3:-1}
shift $(( $# >= 3 ? 3 : 2 ))
BUILD_DIR=${FUZZ_BUILD_DIR:-build-fuzz}
JOBS=${JOBS:-3}

if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTARVIK_BUILD_TESTS=OFF -DTARVIK_BUILD_BENCH=OFF -DTARVIK_FUZZ=ON
fi
cmake --build "$BUILD_DIR" --parallel "$JOBS" --target "$TARGET"

ROOT=$PWD
SEEDS="$ROOT/fuzz/corpus/$TARGET"
WORK="$ROOT/$BUILD_DIR/fuzz-work/$TARGET"
ARTIFACTS="$ROOT/fuzz/artifacts/$TARGET"
LOGS="$ROOT/$BUILD_DIR/fuzz-logs/$TARGET"
mkdir -p "$WORK" "$ARTIFACTS" "$LOGS"
# Each worker's log (fuzz-N.log) lands in the target's own log folder.
cd "$LOGS"
PARALLEL=()
if [ "$WORKERS" -gt 1 ]; then
  PARALLEL=(-jobs="$WORKERS" -workers="$WORKERS")
fi
export QT_QPA_PLATFORM=offscreen
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# The seeds stay untouched: new inputs go to the scratch folder only.
"$ROOT/$BUILD_DIR/bin/$TARGET" "$WORK" "$SEEDS" -max_total_time="$SECONDS_TO_RUN" \
  "${PARALLEL[@]}" -rss_limit_mb=2048 -timeout=10 \
  -artifact_prefix="$ARTIFACTS/" -print_final_stats=1 "$@"
