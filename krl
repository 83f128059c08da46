#!/usr/bin/env bash
# ./krl PROGRAM [ARGS...]   build when needed, then run build/bin/PROGRAM
# ./krl test [--preset P] [CTEST ARGS...]   configure, build and run the tests
# ./krl bench               build and run the benchmarks
# ./krl setup [PACKAGE...]  install what the kit, its tests and benchmarks
#                           need (and the packages named) on Debian
# ./krl clean               remove the build folders
# ./krl web [--build-only] [PORT]   build the kit for the browser into
#                           build-web/site and serve it on 127.0.0.1 (8724)
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# What ./krl runs: the kit's programs and its tools.
programs="reqgen appgen krlinfo nupsetup"
tools="hscplay oplrender hsccompose"
commands="test bench setup clean web"

# The Debian packages the kit is built with. Without the first ones
# nothing builds; without the others the kit lacks what they are for.
kit_needs="g++ cmake make zlib1g-dev libpng-dev"
kit_wants="pkg-config libsdl2-dev libavcodec-dev libavformat-dev libswscale-dev"
# Everything the tests use: each test runs, none is skipped.
test_needs="$kit_wants libgtest-dev libsixel-dev libansilove-dev xvfb xdotool imagemagick tmux dpkg-dev file"
bench_wants="libbenchmark-dev"
# The browser build and its tests in a real browser.
web_needs="emscripten nodejs"
web_test_wants="chromium"
# npm, from Debian unless the machine has one of its own.
command -v npm >/dev/null 2>&1 || web_test_wants+=" npm"

# What a package the kit can do without is for.
purpose() {
  case $1 in
    libsdl2-dev) echo "the window and sound" ;;
    pkg-config|libav*|libsw*) echo "video captures" ;;
    libbenchmark-dev) echo "bench_frame" ;;
    emscripten|nodejs) echo "the browser build" ;;
    chromium|npm) echo "the page tests" ;;
    *) echo "$1" ;;
  esac
}

# The packages of the arguments that are not installed, one a line (each
# once, though named twice).
not_installed() {
  local installed
  installed=" $(dpkg-query -W -f='${Package} ${db:Status-Abbrev}\n' "$@" 2>/dev/null |
                awk '$2 == "ii" { printf "%s ", $1 }' || true) "
  local p said=" "
  for p in "$@"; do
    [[ $installed == *" $p "* || $said == *" $p "* ]] || echo "$p"
    said+="$p "
  done
}

# setup "NEEDED" "WANTED": the packages of both lists that are missing are
# installed with apt-get when run as root. Otherwise ./krl names them with
# the command that installs them, and stops when a needed one is missing.
# A wanted package that cannot be installed (no network, not in the
# archive) only costs what it is for. Leaves in `missing` what is still
# missing. Where there is no dpkg (not Debian) nothing is checked.
missing=""
setup() {
  command -v dpkg-query >/dev/null 2>&1 || return 0
  local -a lack
  # shellcheck disable=SC2086
  mapfile -t lack < <(not_installed $1 $2)
  [ ${#lack[@]} -gt 0 ] || return 0
  local p
  if [ "$(id -u)" = 0 ]; then
    echo "krl: installing ${lack[*]}" >&2
    apt-get update -qq >&2 || true
    if DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${lack[@]}" >&2; then return 0; fi
    # One at a time, so that one that cannot be had leaves the others in.
    for p in "${lack[@]}"; do
      DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$p" >&2 || true
    done
    # shellcheck disable=SC2086
    mapfile -t lack < <(not_installed ${lack[*]})
    [ ${#lack[@]} -gt 0 ] || return 0
    echo "krl: apt-get could not install ${lack[*]}" >&2
  else
    echo "krl: not installed: ${lack[*]}; to install them:" >&2
    echo "    sudo sh -c 'apt-get update && apt-get install -y ${lack[*]}'" >&2
  fi
  missing="${lack[*]}"
  for p in "${lack[@]}"; do
    if [[ " $1 " == *" $p "* ]]; then exit 1; fi
  done
  local without=""
  for p in "${lack[@]}"; do
    [[ $without == *"$(purpose "$p")"* ]] || without+="${without:+, }$(purpose "$p")"
  done
  echo "krl: building without $without" >&2
}

# The build folder of a preset.
build_dir() {
  if [ "$1" = default ]; then echo "$top/build"; else echo "$top/build-$1"; fi
}

# configure PRESET, noting which packages were missing then.
configure() {
  (cd "$top" && cmake --preset "$1" >/dev/null)
  printf '%s' "$missing" >"$(build_dir "$1")/.krl-missing"
}

# Whether a package missing at the last configure of build/ is there now.
packages_came() {
  [ -s "$top/build/.krl-missing" ] && command -v dpkg-query >/dev/null 2>&1 || return 1
  local was
  was=$(cat "$top/build/.krl-missing")
  # shellcheck disable=SC2086
  [ "$(not_installed $was)" != "$(printf '%s\n' $was)" ]
}

# build PRESET [TARGET]: configure when needed (never configured, or other
# packages missing than at the last configure), then build everything or
# the one target.
build() {
  local dir
  dir=$(build_dir "$1")
  if [ ! -f "$dir/CMakeCache.txt" ] || [ "$(cat "$dir/.krl-missing" 2>/dev/null)" != "$missing" ]; then
    configure "$1"
  fi
  cmake --build "$dir" -j "$(nproc 2>/dev/null || echo 2)" ${2:+--target "$2"} >&2
}

# The first file or folder of the source tree (build folders, git and the
# page tests' node modules aside) changed after FILE; nothing when none was.
# A folder changes when an entry is added, removed or renamed in it.
changed_since() {
  find "$top" \( -path "$top/build*" -o -path "$top/.git" -o -path "$top/tests/web/node_modules" \) \
    -prune -o -newer "$1" -print -quit
}

usage() {
  cat <<END
usage: ./krl PROGRAM [ARGS...]     build when needed, then run it
       ./krl test [--preset sanitize|debug] [CTEST ARGS...]
       ./krl bench                 build and run the benchmarks
       ./krl setup [PACKAGE...]    install what the kit and its tests need (Debian)
       ./krl clean                 remove the build folders
       ./krl web [--build-only] [PORT]   build the kit for the browser, serve it on 127.0.0.1
programs: $programs
tools:    $tools
END
}

# A tune of the kit, build/music/NAME.hsc, among the arguments: its path.
kit_tune() {
  local a
  for a; do
    case $a in
      *.hsc) ;;
      *) continue ;;
    esac
    # Whether it is there yet or not (before the first build).
    local path
    path=$(realpath -m -- "$a")
    if [ "$(dirname -- "$path")" = "$top/build/music" ]; then
      echo "$path"
      return
    fi
  done
}

# The browser build: the native build's generators of the art and tunes
# first, then build-web/ with Emscripten (whose JavaScript tools need the
# machine's node modules).
web_build() {
  setup "$kit_needs $web_needs" "$kit_wants"
  mkdir -p "$top/build"
  [ -f "$top/build/CMakeCache.txt" ] || configure default
  local t
  for t in reqgen_res krlinfo_res appgen_art hsccompose; do build default "$t" >/dev/null; done
  export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
  [ -f "$top/build-web/CMakeCache.txt" ] || (cd "$top" && cmake --preset web >/dev/null)
  cmake --build "$top/build-web" -j "$(nproc 2>/dev/null || echo 2)" >&2
}

# The whole command in one function, read before it runs: a long run (the
# tests) is not thrown by this file changing under it.
main() {
  local cmd=${1:-}
  case "$cmd" in
    "")
      usage >&2
      exit 2 ;;
    -h|--help)
      usage ;;
    setup)
      shift
      if ! command -v dpkg-query >/dev/null 2>&1; then
        echo "krl: no dpkg here: install by hand what these Debian packages hold:" >&2
        echo "    $kit_needs $kit_wants $test_needs $bench_wants $web_needs $web_test_wants $*" >&2
        exit 1
      fi
      setup "$kit_needs $kit_wants $test_needs $bench_wants $web_needs $web_test_wants $*" ""
      echo "krl: the packages are installed" >&2 ;;
    clean)
      local dir removed=""
      for dir in build build-debug build-sanitize build-fuzz build-web; do
        if [ -e "$top/$dir" ]; then
          rm -rf "${top:?}/$dir"
          removed+=" $dir/"
        fi
      done
      echo "krl: removed${removed:- nothing: no build folder}" >&2 ;;
    test)
      shift
      preset=default
      if [ "${1:-}" = --preset ]; then preset=${2:?preset name}; shift 2; fi
      setup "$kit_needs $test_needs $web_needs $web_test_wants" ""
      configure "$preset"
      build "$preset"
      # Each test runs once: one that fails shows as failed. Further arguments
      # go to ctest (-R NAME, -L window, -LE window).
      cd "$top" && ctest --preset "$preset" -j "$(nproc 2>/dev/null || echo 2)" "$@" ;;
    web)
      shift
      local build_only=0
      if [ "${1:-}" = --build-only ]; then build_only=1; shift; fi
      local port=${1:-8724}
      case "$port" in *[!0-9]*|"") echo "krl: the port is a number: $port" >&2; exit 2 ;; esac
      web_build
      [ "$build_only" = 1 ] && exit 0
      exec node "$top/tests/web/serve.js" "$top/build-web/site" "$port" ;;
    bench)
      setup "$kit_needs" "$kit_wants $bench_wants"
      build default
      for b in "$top"/build/bin/bench_*; do
        [ -x "$b" ] || continue
        echo "== $(basename "$b")"
        "$b"
      done
      # The page's figures beside the window's, where the browser build is there.
      if [ -f "$top/build-web/site/index.html" ] && [ -d "$top/tests/web/node_modules" ]; then
        echo "== web_figures"
        node "$top/bench/web_figures.js"
      fi ;;
    *)
      shift
      if [[ " $programs $tools " != *" $cmd "* ]]; then
        echo "krl: no program \"$cmd\"; the choices: $programs $tools $commands" >&2
        exit 2
      fi
      # The program is built only when it is missing, some source changed
      # since its last build by ./krl (a stamp made before that build began,
      # so an edit during the build counts as a change too; before the first
      # build by ./krl, the program itself), or a package the kit was built
      # without has come. A kit tune played is composed again when its score
      # changed. Otherwise nothing is written: a read-only checkout runs.
      bin=$top/build/bin/$cmd
      stamp=$top/build/.krl-built-$cmd
      local since=$stamp tune target=$cmd stale=""
      [ -f "$stamp" ] || since=$bin
      if [ ! -x "$bin" ] || [ -n "$(changed_since "$since")" ] || packages_came; then stale=1; fi
      tune=$(kit_tune "$@")
      if [ -n "$tune" ] && { [ ! -f "$tune" ] ||
           [ -n "$(find "$top/music" "$top/tools/hsccompose" -newer "$tune" -print -quit)" ]; }; then
        stale=1
        target=krlmusic_tunes
      fi
      if [ -n "$stale" ]; then
        if [ -x "$bin" ] && [ ! -w "$top/build" ]; then
          echo "krl: build/ is not writable: running $cmd as last built" >&2
          exec "$bin" "$@"
        fi
        setup "$kit_needs" "$kit_wants"
        [ -f "$top/build/CMakeCache.txt" ] || echo "krl: building the kit first (a few minutes)..." >&2
        mkdir -p "$top/build"
        touch "$stamp.new"
        build default "$cmd" >/dev/null 2>&1 || build default "$cmd"
        [ "$target" = "$cmd" ] || build default "$target" >/dev/null 2>&1 || build default "$target"
        mv -f "$stamp.new" "$stamp"
      fi
      exec "$bin" "$@" ;;
  esac
}
main "$@"; exit
