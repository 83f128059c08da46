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
for t in bash env awk cat chmod dirname find grep mkdir mv nproc rm touch; do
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
  mkdir -p "$build/bin"
  printf '#!/usr/bin/env bash\necho "reqgen ran"\n' >"$build/bin/reqgen"
  chmod +x "$build/bin/reqgen"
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
check "test: GoogleTest installed" logged "apt-get install -y -qq libgtest-dev"
check "test: the browser build and Chromium installed" logged "$web_all"
# shellcheck disable=SC2086
fresh $kit_all libgtest-dev libbenchmark-dev $web_all
UID_IS=0 run setup xvfb tmux
check "setup: the named packages" logged "apt-get install -y -qq xvfb tmux"
check "setup: nothing built" not logged cmake

# apt-get failing stops the run, saying so.
fresh
APT_FAILS=1 UID_IS=0 run reqgen
check "apt-get fails: stops" [ "$status" = 1 ]
check "apt-get fails: says so" has "$err" "apt-get could not install"
check "apt-get fails: nothing built" not logged cmake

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

if [ "$failures" -gt 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "all passed"
