#!/usr/bin/env bash
# ./krl PROGRAM [ARGS...]   build when needed, then run build/bin/PROGRAM
# ./krl test [--preset P] [CTEST ARGS...]   configure, build and run the tests
# ./krl bench               build and run the benchmarks
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# build PRESET [TARGET]: configure when needed, then build everything or
# the one target.
build() {
  local preset=$1
  local dir=build; [ "$preset" = default ] || dir=build-$preset
  if [ ! -f "$top/$dir/CMakeCache.txt" ]; then
    cmake --preset "$preset" -S "$top" >/dev/null
  fi
  cmake --build "$top/$dir" -j "$(nproc 2>/dev/null || echo 2)" ${2:+--target "$2"} >&2
}

# The first file or folder of the source tree (build folders and git aside)
# changed after FILE; nothing when none was. A folder changes when an entry
# is added, removed or renamed in it.
changed_since() {
  find "$top" \( -path "$top/build*" -o -path "$top/.git" \) -prune -o -newer "$1" -print -quit
}

cmd=${1:-}
case "$cmd" in
  ""|-h|--help)
    echo "usage: ./krl PROGRAM [ARGS...] | ./krl test [--preset sanitize] [CTEST ARGS...] | ./krl bench" >&2
    exit 2 ;;
  test)
    shift
    preset=default
    if [ "${1:-}" = --preset ]; then preset=${2:?preset name}; shift 2; fi
    (cd "$top" && cmake --preset "$preset" >/dev/null)
    build "$preset"
    # Each test runs once: one that fails shows as failed. Further arguments
    # go to ctest (-R NAME, -L window, -LE window).
    cd "$top" && ctest --preset "$preset" -j "$(nproc 2>/dev/null || echo 2)" "$@" ;;
  bench)
    build default
    for b in "$top"/build/bin/bench_*; do
      [ -x "$b" ] || continue
      echo "== $(basename "$b")"
      "$b"
    done ;;
  *)
    shift
    case "$cmd" in
      *[!A-Za-z0-9_]*) echo "krl: no program \"$cmd\"" >&2; exit 2 ;;
    esac
    # The program is built only when it is missing or some source changed
    # since its last build by ./krl: a stamp made before that build began,
    # so an edit during the build counts as a change too.
    bin=$top/build/bin/$cmd
    stamp=$top/build/.krl-built-$cmd
    if [ ! -x "$bin" ] || [ ! -f "$stamp" ] || [ -n "$(changed_since "$stamp")" ]; then
      [ -f "$top/build/CMakeCache.txt" ] || echo "krl: building the kit first (a few minutes)..." >&2
      mkdir -p "$top/build"
      touch "$stamp.new"
      build default "$cmd" >/dev/null 2>&1 || build default "$cmd"
      mv -f "$stamp.new" "$stamp"
    fi
    exec "$bin" "$@" ;;
esac
