#!/usr/bin/env bash
# ./krl's set-up on a Debian machine, against stand-ins for dpkg-query,
# apt-get, id and cmake on a PATH of their own: which packages it finds
# missing, what it installs as root, what it tells a user, when it stops and
# when it configures again. Usage: setup_tests.sh PATH/TO/krl
set -uo pipefail
krl=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
kits=0

# The tools ./krl uses besides the stand-ins.
mkdir -p "$work/tools"
for t in basename bash env awk cat chmod dirname find grep mkdir mv nproc realpath rm touch; do
  ln -s "$(command -v "$t")" "$work/tools/$t"
done

# fresh INSTALLED... : a kit of one program in a new folder (its source
# tree in src/), the packages named taken as installed. The stand-ins log
# what they are asked to do.
fresh() {
  kit=$work/kit$((++kits))
  mkdir -p "$kit/fake" "$kit/src"
  cp "$krl" "$kit/src/krl"
  echo "int main() {}" >"$kit/src/main.cpp"
  printf '%s\n' "$@" >"$kit/installed"
  cat >"$kit/fake/dpkg-query" <<'END'
#!/usr/bin/env bash
# dpkg-query -W -f=FORMAT PACKAGE...: a line for each installed package.
shift 2
for p; do
  if grep -qx "$p" "$KIT/installed"; then echo "$p ii "; else echo "dpkg-query: no packages found matching $p" >&2; fi
done
END
  cat >"$kit/fake/apt-get" <<'END'
#!/usr/bin/env bash
echo "apt-get $*" >>"$KIT/log"
[ -z "${APT_FAILS:-}" ] || exit 100
# APT_LACKS: a package the archive cannot give (no network, not there).
for p; do [ "$p" != "${APT_LACKS:-}" ] || exit 100; done
if [ "$1" = install ]; then
  for p; do [[ $p == -* || $p == install ]] || echo "$p" >>"$KIT/installed"; done
fi
END
  cat >"$kit/fake/id" <<'END'
#!/usr/bin/env bash
echo "${UID_IS:-1000}"
END
  cat >"$kit/fake/cmake" <<'END'
#!/usr/bin/env bash
echo "cmake $*" >>"$KIT/log"
build=$KIT/src/build
if [ "$1" = --preset ]; then mkdir -p "$build"; touch "$build/CMakeCache.txt"; fi
if [ "$1" = --build ]; then
  target=reqgen
  while [ $# -gt 0 ]; do [ "$1" != --target ] || target=$2; shift; done
  mkdir -p "$build/bin"
  printf '#!/usr/bin/env bash\necho "%s ran $*"\n' "$target" >"$build/bin/$target"
  chmod +x "$build/bin/$target"
fi
END
  chmod +x "$kit/fake/"*
  grep -q . "$kit/installed" || : >"$kit/installed"
  : >"$kit/log"
}

# run ARGS...: ./krl in the kit, its standard error in $err, its output in
# $out, its exit status in $status.
run() {
  out=$(cd "$kit/src" && KIT=$kit PATH="$kit/fake:$work/tools" ./krl "$@" 2>"$kit/err")
  status=$?
  err=$(cat "$kit/err")
}

check() {  # check WHAT CONDITION...
  local what=$1
  shift
  if ! "$@"; then
    echo "FAILED: $what"
    echo "  status $status; stdout: $out"
    echo "  stderr: $err"
    echo "  log: $(tr '\n' ';' <"$kit/log")"
    failures=$((failures + 1))
  fi
}
has() { [[ $1 == *"$2"* ]]; }
not() { ! "$@"; }
# Nothing said but that the first build takes a while.
quiet() { [[ -z $err || $err == "krl: building the kit first (a few minutes)..." ]]; }
logged() { grep -q -- "$1" "$kit/log"; }

kit_needs="g++ cmake make zlib1g-dev libpng-dev"
kit_wants="pkg-config libsdl2-dev libavcodec-dev libavformat-dev libswscale-dev"
kit_all="$kit_needs $kit_wants"
# The browser build and its page tests (npm: no npm of the machine's own
# on the stand-ins' PATH).
web_all="emscripten nodejs chromium npm"
test_all="libgtest-dev libsixel-dev libansilove-dev xvfb xdotool imagemagick tmux dpkg-dev file $web_all"

# Everything there: nothing installed, nothing said, the program runs.
# shellcheck disable=SC2086
fresh $kit_all
run reqgen
check "all there: the program runs" [ "$status" = 0 ] && check "all there: its output" has "$out" "reqgen ran"
check "all there: nothing said" quiet
check "all there: no apt-get" not logged apt-get

# As root, the missing packages are installed after an update, in one go.
# shellcheck disable=SC2086
fresh g++ make zlib1g-dev libpng-dev pkg-config libavcodec-dev libavformat-dev libswscale-dev
UID_IS=0 run reqgen
check "root: the program runs" has "$out" "reqgen ran"
check "root: update first" [ "$(head -1 "$kit/log")" = "apt-get update -qq" ]
check "root: both installed at once" logged "apt-get install -y -qq cmake libsdl2-dev"
check "root: said what it installs" has "$err" "installing cmake libsdl2-dev"

# ./krl test needs GoogleTest too; ./krl setup installs the named packages.
# shellcheck disable=SC2086
fresh $kit_all
UID_IS=0 run test
check "test: everything the tests use installed" logged "apt-get install -y -qq $test_all"
# Not root, a package of the tests missing: named, and nothing is run.
# shellcheck disable=SC2086
fresh $kit_all libgtest-dev libsixel-dev libansilove-dev xvfb xdotool imagemagick dpkg-dev file $web_all
run test
check "user, no tmux: test stops" [ "$status" = 1 ]
check "user, no tmux: names it" has "$err" "not installed: tmux"
check "user, no tmux: nothing built" [ ! -s "$kit/log" ]
# As root, one that cannot be installed stops the tests too.
# shellcheck disable=SC2086
fresh $kit_all libgtest-dev libsixel-dev libansilove-dev xvfb xdotool imagemagick dpkg-dev file $web_all
APT_LACKS=tmux UID_IS=0 run test
check "root, tmux not to be had: test stops" [ "$status" = 1 ]
check "root, tmux not to be had: says so" has "$err" "apt-get could not install tmux"
check "root, tmux not to be had: nothing built" not logged "^cmake"
# shellcheck disable=SC2086
fresh $kit_all $test_all libbenchmark-dev
UID_IS=0 run setup fonts-dejavu sox
check "setup: the named packages" logged "apt-get install -y -qq fonts-dejavu sox"
check "setup: nothing built" not logged cmake

# apt-get failing stops the run, saying so.
fresh
APT_FAILS=1 UID_IS=0 run reqgen
check "apt-get fails: stops" [ "$status" = 1 ]
check "apt-get fails: says so" has "$err" "apt-get could not install"
check "apt-get fails: nothing built" not logged "^cmake"

# As root, a package the kit can do without that cannot be installed (no
# network): a warning, and the program runs.
# shellcheck disable=SC2086
fresh $kit_needs pkg-config libavcodec-dev libavformat-dev libswscale-dev
APT_LACKS=libsdl2-dev UID_IS=0 run reqgen
check "root, no SDL2 to be had: runs" [ "$status" = 0 ] && check "root, no SDL2: ran" has "$out" "reqgen ran"
check "root, no SDL2 to be had: warns" has "$err" "building without the window and sound"

# Not root, a needed package missing: the one command to run, and a stop.
# shellcheck disable=SC2086
fresh g++ make zlib1g-dev libpng-dev $kit_wants
run reqgen
check "user, cmake missing: stops" [ "$status" = 1 ]
check "user, cmake missing: the command" \
  has "$err" "sudo sh -c 'apt-get update && apt-get install -y cmake'"
check "user, cmake missing: nothing installed or built" [ ! -s "$kit/log" ]

# Not root, SDL2 missing: the kit is built without the window, and
# configured again once SDL2 is there, though no source changed.
# shellcheck disable=SC2086
fresh $kit_needs pkg-config libavcodec-dev libavformat-dev libswscale-dev
run reqgen
check "user, no SDL2: the program runs" has "$out" "reqgen ran"
check "user, no SDL2: says what is missing" has "$err" "not installed: libsdl2-dev"
check "user, no SDL2: and what the kit lacks" has "$err" "building without the window and sound"
: >"$kit/log"
run reqgen
check "SDL2 still missing: no build" not logged cmake
echo libsdl2-dev >>"$kit/installed"
run reqgen
check "SDL2 installed: configured again" logged "cmake --preset default"
check "SDL2 installed: nothing said" quiet
touch "$kit/src/main.cpp"
: >"$kit/log"
run reqgen
check "then: no configure" not logged "cmake --preset"

# Not Debian (no dpkg-query): nothing checked.
fresh
rm "$kit/fake/dpkg-query"
run reqgen
check "no dpkg: the program runs" has "$out" "reqgen ran"
check "no dpkg: nothing said" quiet
run setup
check "no dpkg, setup: stops" [ "$status" = 1 ]
check "no dpkg, setup: names the packages" has "$err" "$kit_needs"

# What ./krl runs: an unknown name is one line naming the choices, and
# nothing is built or written.
# shellcheck disable=SC2086
fresh $kit_all
run nosuch
check "unknown: exit 2" [ "$status" = 2 ]
check "unknown: one line" [ "$(printf '%s\n' "$err" | wc -l)" = 1 ]
check "unknown: names the programs and tools" has "$err" "reqgen appgen krlinfo nupsetup hscplay oplrender"
check "unknown: nothing built" [ ! -s "$kit/log" ] && check "unknown: nothing written" [ ! -e "$kit/src/build" ]
run --help
check "help: the programs and tools" has "$out" "programs: reqgen appgen krlinfo nupsetup"
check "help: exit 0" [ "$status" = 0 ]

# clean removes the build folders, and a program is built again after it.
run reqgen
mkdir -p "$kit/src/build-sanitize"
run clean
check "clean: exit 0" [ "$status" = 0 ]
check "clean: the build folders gone" [ ! -e "$kit/src/build" ] && check "clean: all" [ ! -e "$kit/src/build-sanitize" ]
check "clean: the source stays" [ -f "$kit/src/main.cpp" ]
run reqgen
check "after clean: built and run" has "$out" "reqgen ran"

# A kit built by other means than ./krl run (cmake, ./krl test) and
# unchanged since: the program runs and nothing is written.
# shellcheck disable=SC2086
fresh $kit_all
(cd "$kit/src" && KIT=$kit PATH="$kit/fake:$work/tools" cmake --preset default &&
   KIT=$kit PATH="$kit/fake:$work/tools" cmake --build build --target reqgen)
touch -d '-1 minute' "$kit/src/main.cpp" "$kit/src/krl" "$kit/src" "$kit/fake"
: >"$kit/log"
touch "$work/mark"
run reqgen
check "built by cmake: runs" has "$out" "reqgen ran"
check "built by cmake: not built again" not logged "^cmake"
check "built by cmake: nothing written" [ -z "$(find "$kit/src" -newer "$work/mark")" ]

# hscplay on a tune of the kit: composed before it plays on a kit not yet
# built, and again after its score is edited.
# shellcheck disable=SC2086
fresh $kit_all
mkdir -p "$kit/src/music/tunes" "$kit/src/tools/hsccompose"
run hscplay build/music/krlinfo.hsc
check "not built: the tunes built" logged "^cmake --build .* --target krlmusic_tunes"
mkdir -p "$kit/src/build/music"
touch "$kit/src/build/music/krlinfo.hsc"
: >"$kit/log"
run hscplay build/music/krlinfo.hsc
check "tune unchanged: nothing built" not logged "^cmake"
touch -d '-1 minute' "$kit/src/build/music/krlinfo.hsc"
echo "edited" >"$kit/src/music/tunes/krlinfo.score"
run hscplay build/music/krlinfo.hsc
check "score edited: the tunes built" logged "^cmake --build .* --target krlmusic_tunes"
check "score edited: then played" has "$out" "hscplay ran build/music/krlinfo.hsc"

if [ "$failures" -gt 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "all passed"
