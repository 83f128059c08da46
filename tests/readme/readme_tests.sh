#!/usr/bin/env bash
# Every command block of the README, run as a reader would run it, headless
# with short time limits, and checked against what the README says of it:
# each line's exit code, and the files and output it tells of. A block the
# README gains without a case here fails, as does a case whose block is
# gone. ./krl runs the kit already built (its building has tests of its
# own, tests/krl), and ctest only lists the tests a line selects, the tests
# being what is running. Usage: readme_tests.sh SOURCE_DIR BUILD_DIR
# shellcheck source=../common/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../common/checks.sh"

# The stand-ins: ./krl on the built kit, ctest listing.
mkdir -p "$work/bin"
real_ctest=$(command -v ctest)
cat >"$work/bin/ctest" <<END
#!/usr/bin/env bash
exec "$real_ctest" -N "\$@"
END
cat >"$work/krl" <<END
#!/usr/bin/env bash
case \$1 in
  test) shift; exec ctest --test-dir "$build" "\$@" ;;
  *) p=\$1; shift; exec "$build/bin/\$p" "\$@" ;;
esac
END
chmod +x "$work/bin/ctest" "$work/krl"

# The README's blocks, dedented, one file each.
mkdir -p "$work/blocks"
awk -v dir="$work/blocks" '
  /^    / { if (!inb && prev == "") { inb = 1; n++ } if (inb) { print substr($0, 5) > (dir "/" n) } prev = $0; next }
  { inb = 0; prev = $0 }' "$src/README.md"

# The cases: a block's text (up to a line "----"), then the exit code of
# each of its lines; check_N looks at what it left.
cases=$work/cases
mkdir -p "$cases"
n=0
add() {  # add STATUSES, the block on standard input
  n=$((n + 1))
  cat >"$cases/$n"
  echo "$1" >"$cases/$n.status"
}

add "125 0" <<'END'
./krl reqgen      # build when needed, then run the request generator
./krl test        # configure, build and run every test
END
check_1() {
  has "$out" "kRL97 Request v1" && has "$err" "key script exhausted"
  [ "$(grep -c 'Total Tests: [1-9]' <<<"$out")" = 1 ] || fail "block 1: ./krl test selects no test"
}

add "125 0" <<'END'
./krl hscplay build/music/appgen.hsc
./krl hscplay build/music/reqgen.hsc --wav reqgen.wav --seconds 60
END
check_2() {
  has "$out" "hscplay: build/music/appgen.hsc"
  wav_seconds reqgen.wav 60
}

add "0" <<'END'
KRLPC_HOST=headless KRLPC_KEYS='wait:20000 Space' KRLPC_WAV=krlinfo.wav ./krl krlinfo
END
check_3() { wav_seconds krlinfo.wav 20 more; }

add "125" <<'END'
KRLPC_HOST=headless KRLPC_KEYS='Enter "zed" Enter' KRLPC_DUMP=~/dumps ./krl reqgen
END
check_4() {
  has "$err" "key script exhausted"
  grep -q 'your nickname: \[zed ' "$HOME/dumps/exit.txt" 2>/dev/null || fail "block 4: the form in exit.txt"
}

add "124" <<'END'
KRLPC_HOST=headless KRLPC_TIME_LIMIT=12 KRLPC_KEYS='wait:60000 Esc' KRLPC_RECORD=intro.mp4 ./krl appgen
END
check_5() {
  has "$err" "stopped at the time limit, 12 s of machine time"
  [ "$(stat -c %s intro.mp4 2>/dev/null || echo 0)" -gt 100000 ] || fail "block 5: intro.mp4"
  [ "$(head -c 8 intro.mp4 | tail -c 4)" = ftyp ] || fail "block 5: intro.mp4 is no MP4"
}

# The reader types the answers the README gives; here they come from a key
# script.
add "0 0 0" <<'END'
cp -r samples/bbs ~/krl-bbs
cd ~/krl-bbs/TRELOCK
KRLPC_DRIVE_C=~/krl-bbs /path/to/repo/krl nupsetup
END
keys_6='"c:\\iniq" Enter "c:\\iniq\\iplx" Enter "c:\\iniq\\text" Enter "1" Enter "2" Enter "3" Enter "4" Enter "5" Enter "6" Enter "7" Enter "8" Enter "9" Enter "nup1" Enter "nup2" Enter "nup3" Enter'
check_6() { installed_mod; }

add "0" <<'END'
KRLPC_HOST=headless KRLPC_DRIVE_C=~/krl-bbs KRLPC_KEYS='"c:\\iniq" Enter "c:\\iniq\\iplx" Enter "c:\\iniq\\text" Enter "1" Enter "2" Enter "3" Enter "4" Enter "5" Enter "6" Enter "7" Enter "8" Enter "9" Enter "nup1" Enter "nup2" Enter "nup3" Enter' /path/to/repo/krl nupsetup
END
before_7() { cp -r "$src/samples/bbs" "$HOME/krl-bbs" && cd "$HOME/krl-bbs/TRELOCK"; }
check_7() { installed_mod; }

add "0 0 0 0 0" <<'END'
./krl test -R KeyScript                  # the tests whose names match
ctest --test-dir build -R 'WindowOnX\.' --output-on-failure
ctest --test-dir build -LE window        # all but the window's tests
ctest --test-dir build -L window         # the window's tests alone, on a loaded machine
build/tests/pc_tests --gtest_filter='Bios*'  # one area's executable, as GoogleTest runs it
END
check_8() {
  [ "$(grep -c 'Total Tests: [1-9]' <<<"$out")" = 4 ] || fail "block 8: a ctest line selects no test"
  has "$out" "[  PASSED  ]"
}

add "0 0 0" <<'END'
cmake --install build --prefix ~/krl
~/krl/bin/reqgen --version
cpack -G DEB --config build/CPackConfig.cmake -B ~/krl-deb
END
check_9() {
  has "$out" "reqgen (Krellwright release kit) "
  [ -f "$HOME/krl/share/man/man1/reqgen.1" ] || fail "block 9: the manual page"
  ls "$HOME"/krl-deb/krellwright-kit_*_amd64.deb >/dev/null 2>&1 || fail "block 9: the package"
}

has() { [[ $1 == *"$2"* ]] || fail "block $case: no \"$2\" in: ${1:0:400}"; }
# wav_seconds FILE SECONDS [more]: a 16-bit mono WAV of 44.1 kHz, SECONDS
# long (or longer).
wav_seconds() {
  local bytes
  bytes=$(stat -c %s "$1" 2>/dev/null || echo 0)
  local want=$(($2 * 44100 * 2 + 44))
  if [ "${3:-}" = more ]; then
    [ "$bytes" -ge "$want" ] || fail "block $case: $1 of $bytes bytes, under $2 s"
  else
    [ "$bytes" = "$want" ] || fail "block $case: $1 of $bytes bytes, not $2 s"
  fi
  [ "$(head -c 4 "$1" 2>/dev/null)" = RIFF ] || fail "block $case: $1 is no WAV"
}
installed_mod() {
  local iniq=$HOME/krl-bbs/INIQ
  [ "$(tr -cd '\r' <"$iniq/TRLK.DAT" 2>/dev/null | wc -c)" = 12 ] || fail "block $case: TRLK.DAT of twelve CR LF lines"
  cmp -s "$iniq/IPLX/vk-trlk.ipx" "$src/samples/bbs/TRELOCK/vk-trlk.ipx" || fail "block $case: the script copied"
  cmp -s "$iniq/TEXT/trlk.ans" "$src/samples/bbs/TRELOCK/trlk.ans" || fail "block $case: the screen copied"
}

# Each README block against its case.
declare -A seen
for block in $(ls "$work/blocks" | sort -n); do
  case=""
  for c in $(seq 1 $n); do
    if cmp -s "$work/blocks/$block" "$cases/$c"; then case=$c; fi
  done
  if [ -z "$case" ]; then
    fail "README block $block has no case here:"
    sed 's/^/    /' "$work/blocks/$block"
    continue
  fi
  seen[$case]=1
  home=$work/home$case
  mkdir -p "$home/repo"
  ln -s "$work/krl" "$home/repo/krl"
  ln -s "$src/samples" "$home/repo/samples"
  ln -s "$build" "$home/repo/build"
  # One line at a time in one shell, each line's exit code noted.
  script=$work/script$case
  : >"$script"
  while IFS= read -r line; do
    line=${line//\/path\/to\/repo/$home/repo}
    printf '%s\necho $? >>%q\n' "$line" "$work/status$case" >>"$script"
  done <"$cases/$case"
  : >"$work/status$case"
  keys_var=keys_$case
  (
    cd "$home/repo" || exit 1
    export HOME=$home PATH="$work/bin:$PATH" KRLPC_HOST=headless
    unset DISPLAY WAYLAND_DISPLAY
    [ -z "${!keys_var:-}" ] || export KRLPC_KEYS=${!keys_var}
    if declare -F "before_$case" >/dev/null; then "before_$case"; fi
    bash "$script" >"$work/out$case" 2>"$work/err$case" </dev/null
  )
  got=$(tr '\n' ' ' <"$work/status$case")
  [ "${got% }" = "$(cat "$cases/$case.status")" ] ||
    fail "block $case: exit codes $got, not $(cat "$cases/$case.status"); stderr: $(tail -c 400 "$work/err$case")"
  out=$(cat "$work/out$case")
  err=$(cat "$work/err$case")
  # The checks count failures: in this shell, in the block's folder.
  saved_home=$HOME
  cd "$home/repo" && HOME=$home
  "check_$case"
  HOME=$saved_home
  cd "$work" || exit 1
done
for c in $(seq 1 $n); do
  [ -n "${seen[$c]:-}" ] || fail "case $c: its block is no longer in the README"
done

finish
