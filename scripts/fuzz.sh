#!/usr/bin/env bash
# Builds one fuzz target (or all of them) as a libFuzzer program with clang,
# AddressSanitizer and UndefinedBehaviorSanitizer, and runs it on a copy of
# its checked-in corpus, so that a campaign finds memory errors, undefined
# behaviour, leaks, hangs and runaway memory:
#   ./scripts/fuzz.sh TARGET [SECONDS]     (TARGET "all": every target in turn)
# Each input may take at most ZEL_FUZZ_INPUT_TIMEOUT seconds (default 10) and
# the process at most ZEL_FUZZ_RSS_MB megabytes (default 2048). The build is
# in build-fuzz/; new inputs gather in build-fuzz/corpus/TARGET/ and crashes,
# leaks and time-outs in build-fuzz/artifacts/TARGET/, never in the checked-in
# corpus. A target with a file fuzz/TARGET.lsan runs with those leak
# suppressions (third-party allocations made once per process only).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 TARGET|all [SECONDS]" >&2
  echo "targets: $(cd fuzz && ls *.cmake | sed 's/\.cmake$//' | tr '\n' ' ')" >&2
  exit 2
fi
target="$1"
seconds="${2:-60}"
input_timeout="${ZEL_FUZZ_INPUT_TIMEOUT:-10}"
rss_mb="${ZEL_FUZZ_RSS_MB:-2048}"
build="build-fuzz"

if [ "$target" = all ]; then
  mapfile -t targets < <(cd fuzz && ls *.cmake | sed 's/\.cmake$//')
elif [ -f "fuzz/$target.cmake" ]; then
  targets=("$target")
else
  echo "no fuzz target $target" >&2
  exit 2
fi

./scripts/install-deps.sh
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZEL_FUZZ=ON -DZEL_SANITIZE=ON -DZEL_BUILD_TESTS=OFF -DZEL_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target "${targets[@]}"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
status=0
for t in "${targets[@]}"; do
  corpus="$build/corpus/$t"
  artifacts="$build/artifacts/$t"
  mkdir -p "$corpus" "$artifacts"
  if [ -d "fuzz/corpus/$t" ]; then cp -rn "fuzz/corpus/$t/." "$corpus/"; fi
  leaks=""
  if [ -f "fuzz/$t.lsan" ]; then
    # Suppressions match frames anywhere in the allocation's stack: take whole
    # stacks, also through libraries built without frame pointers.
    leaks="suppressions=$here/fuzz/$t.lsan:fast_unwind_on_malloc=0:print_suppressions=0"
  fi
  echo "== $t ($seconds s, $input_timeout s per input, $rss_mb MB)"
  if ! LSAN_OPTIONS="$leaks" "$build/bin/$t" -max_total_time="$seconds" \
      -timeout="$input_timeout" -rss_limit_mb="$rss_mb" -detect_leaks=1 -print_final_stats=1 \
      -artifact_prefix="$artifacts/" "$corpus" 2>"$build/$t.log"; then
    echo "   FAILED: see $build/$t.log and $artifacts/"
    tail -40 "$build/$t.log"
    status=1
  else
    grep -E '^(#[0-9]+.*DONE|stat::number_of_executed_units|stat::average_exec_per_sec)' \
      "$build/$t.log" | sed 's/^/   /'
  fi
done
exit $status
