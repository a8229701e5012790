#!/usr/bin/env bash
# Fuzzes readers of outside input under libFuzzer with AddressSanitizer and
# UndefinedBehaviorSanitizer (a clang tree configured with -DTARVIK_FUZZ=ON),
# each over a scratch copy of its corpus. New crashers land in
# fuzz/artifacts/<target>/; once the reader is mended, each is kept in
# fuzz/corpus/<target>/, which the gate replays. A target's dictionary,
# fuzz/<target>.dict, is handed to it when there is one.
#   scripts/fuzz.sh TARGET [SECONDS] [WORKERS] [extra libFuzzer flags...]
#   scripts/fuzz.sh all [SECONDS] [WORKERS]     every target in turn
# SECONDS per target, 600 (ten minutes) unless given.
set -euo pipefail
SELF=$(realpath "$0")
cd "$(dirname "$SELF")/.."
if [ $# -lt 1 ]; then
  echo "usage: $0 TARGET|all [SECONDS] [WORKERS] [libFuzzer flags...]" >&2
  exit 2
fi
TARGET=$1
SECONDS_TO_RUN=${2:-600}
WORKERS=${3:-1}
shift $(( $# >= 3 ? 3 : $# ))
# FUZZ_BUILD_DIR: absolute, or relative to the source tree.
BUILD_DIR=$(realpath -m "${FUZZ_BUILD_DIR:-build-fuzz}")
export FUZZ_BUILD_DIR=$BUILD_DIR
JOBS=${JOBS:-3}

if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTARVIK_BUILD_TESTS=OFF -DTARVIK_BUILD_BENCH=OFF -DTARVIK_FUZZ=ON
fi

if [ "$TARGET" = all ]; then
  # Every target of the tree: each reads outside input.
  mapfile -t TARGETS < <(ls fuzz/corpus)
  cmake --build "$BUILD_DIR" --parallel "$JOBS" --target fuzz_all
  status=0
  for t in "${TARGETS[@]}"; do
    echo "== $t: ${SECONDS_TO_RUN}s"
    "$SELF" "$t" "$SECONDS_TO_RUN" "$WORKERS" "$@" || status=1
  done
  exit $status
fi
cmake --build "$BUILD_DIR" --parallel "$JOBS" --target "$TARGET"

ROOT=$PWD
SEEDS="$ROOT/fuzz/corpus/$TARGET"
WORK="$BUILD_DIR/fuzz-work/$TARGET"
ARTIFACTS="$ROOT/fuzz/artifacts/$TARGET"
LOGS="$BUILD_DIR/fuzz-logs/$TARGET"
mkdir -p "$WORK" "$ARTIFACTS" "$LOGS"
# Each worker's log (fuzz-N.log) lands in the target's own log folder.
cd "$LOGS"
PARALLEL=()
if [ "$WORKERS" -gt 1 ]; then
  PARALLEL=(-jobs="$WORKERS" -workers="$WORKERS")
fi
DICT=()
if [ -f "$ROOT/fuzz/$TARGET.dict" ]; then
  DICT=(-dict="$ROOT/fuzz/$TARGET.dict")
fi
export QT_QPA_PLATFORM=offscreen
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# The seeds stay untouched: new inputs go to the scratch folder only.
"$BUILD_DIR/bin/$TARGET" "$WORK" "$SEEDS" -max_total_time="$SECONDS_TO_RUN" \
  "${PARALLEL[@]}" "${DICT[@]}" -rss_limit_mb=2048 -timeout=10 \
  -artifact_prefix="$ARTIFACTS/" -print_final_stats=1 "$@"
