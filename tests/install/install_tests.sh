#!/usr/bin/env bash
# The kit as it is installed: `cmake --install` into a folder of its own,
# then `cpack -G DEB` and that package installed with dpkg into a scratch
# root. Each holds the programs and tools, their manual pages (which name
# every KRLPC_ setting the machine reads), the tunes, the sample BBS tree,
# the README and the licence, and the programs run from there, from
# another folder. Usage: install_tests.sh SOURCE_DIR BUILD_DIR
# shellcheck source=../common/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../common/checks.sh"

programs="reqgen appgen krlinfo nupsetup"
tools="hscplay oplrender hsccompose ans2xbin"
# Every setting the machine reads, from the settings table itself.
settings=$(grep -o '\.name = "KRLPC_[A-Z_]*"' "$src/pc/machine/settings.cpp" | cut -d'"' -f2 | sort -u)
[ -n "$settings" ] || fail "no settings found in pc/machine/settings.cpp"

# check_tree PREFIX WHAT: the installed files under PREFIX, and the
# programs run from an empty folder.
check_tree() {
  local prefix=$1 what=$2 p s
  for p in $programs $tools; do
    [ -x "$prefix/bin/$p" ] || fail "$what: bin/$p"
    local page=$prefix/share/man/man1/$p.1
    if [ ! -f "$page" ]; then
      fail "$what: man page of $p"
      continue
    fi
    grep -q '^\.TH '"${p^^}"' 1 ' "$page" || fail "$what: $p.1 is not a section 1 page of $p"
    grep -q -F -- '\-\-version' "$page" || fail "$what: $p.1 names --version"
  done
  for p in $programs hscplay; do
    for s in $settings; do
      grep -q "$s" "$prefix/share/man/man1/$p.1" 2>/dev/null || fail "$what: $p.1 lacks $s"
    done
    grep -q 'KRLPC_DRIVE_A' "$prefix/share/man/man1/$p.1" 2>/dev/null || fail "$what: $p.1 lacks the drives"
  done
  for t in reqgen appgen krlinfo; do
    [ "$(stat -c %s "$prefix/share/krellwright/tunes/$t.hsc" 2>/dev/null || echo 0)" -gt 1000 ] ||
      fail "$what: the tune $t.hsc"
  done
  for f in TRELOCK/vk-trlk.ipx TRELOCK/trlk.ans INIQ/IPLX INIQ/TEXT; do
    [ -e "$prefix/share/krellwright/samples/bbs/$f" ] || fail "$what: samples/bbs/$f"
  done
  for f in README.md LICENSE copyright NOTICE.fonts; do
    [ -s "$prefix/share/doc/krellwright-kit/$f" ] || fail "$what: doc/krellwright-kit/$f"
  done
  mkdir -p "$work/elsewhere"
  for p in $programs $tools; do
    local out
    out=$(cd "$work/elsewhere" && "$prefix/bin/$p" --version 2>&1)
    [[ $out == "$p (Krellwright release kit) "* ]] || fail "$what: $p --version said: $out"
  done
  # nupsetup installs the mod into a copy of the installed sample tree.
  cp -r "$prefix/share/krellwright/samples/bbs" "$work/bbs"
  chmod -R u+w "$work/bbs"
  local keys='"c:\\iniq" Enter "c:\\iniq\\iplx" Enter "c:\\iniq\\text" Enter'
  keys+=' "1" Enter "2" Enter "3" Enter "4" Enter "5" Enter "6" Enter "7" Enter "8" Enter "9" Enter'
  keys+=' "nup1" Enter "nup2" Enter "nup3" Enter'
  (cd "$work/bbs/TRELOCK" && KRLPC_HOST=headless KRLPC_DRIVE_C="$work/bbs" KRLPC_KEYS="$keys" \
     "$prefix/bin/nupsetup" >/dev/null 2>&1) || fail "$what: nupsetup on the sample tree"
  [ "$(grep -c . "$work/bbs/INIQ/TRLK.DAT" 2>/dev/null)" = 12 ] || fail "$what: TRLK.DAT of twelve lines"
  [ -f "$work/bbs/INIQ/IPLX/vk-trlk.ipx" ] || fail "$what: the script copied"
  rm -rf "$work/bbs"
  # A tune of the install plays: rendered to WAV.
  (cd "$work/elsewhere" && "$prefix/bin/hscplay" "$prefix/share/krellwright/tunes/krlinfo.hsc" \
     --wav tune.wav --seconds 2 >/dev/null 2>&1) || fail "$what: hscplay on an installed tune"
  [ "$(stat -c %s "$work/elsewhere/tune.wav" 2>/dev/null || echo 0)" -gt 100000 ] || fail "$what: the tune's WAV"
  rm -rf "$work/elsewhere"
}

# cmake --install.
if cmake --install "$build" --prefix "$work/inst" >"$work/install.log" 2>&1; then
  check_tree "$work/inst" "cmake --install"
else
  fail "cmake --install: $(tail -3 "$work/install.log")"
fi

# The Debian package, installed into a scratch root by dpkg. cpack finds
# its library dependencies with dpkg-shlibdeps and file.
if ! command -v dpkg-shlibdeps >/dev/null || ! command -v file >/dev/null; then
  fail "cpack -G DEB needs dpkg-dev and file (./krl setup installs them)"
elif ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1; then
  fail "cpack -G DEB: $(tail -3 "$work/cpack.log")"
else
  deb=$(ls "$work"/pkg/krellwright-kit_*.deb 2>/dev/null | head -1)
  if [ -z "$deb" ]; then
    fail "cpack made no krellwright-kit package"
  else
    dpkg-deb -c "$deb" >"$work/contents"
    grep -q ' \./usr/bin/reqgen$' "$work/contents" || fail "dpkg-deb -c: no /usr/bin/reqgen"
    [[ $(dpkg-deb -f "$deb" Depends) == *libc6* ]] || fail "the package names no dependencies"
    root=$work/root
    mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
    : >"$root/var/lib/dpkg/status"
    # The libraries it depends on are this machine's, not the scratch root's.
    if dpkg --root="$root" --force-depends --force-not-root -i "$deb" >"$work/dpkg.log" 2>&1; then
      dpkg --root="$root" -s krellwright-kit 2>/dev/null | grep -q '^Status: install ok installed' ||
        fail "dpkg does not list the package installed"
      check_tree "$root/usr" "the Debian package"
    else
      fail "dpkg -i: $(tail -3 "$work/dpkg.log")"
    fi
  fi
fi

finish
