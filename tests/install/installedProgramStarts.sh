#!/usr/bin/env bash
# Starts the program from the build tree, from a stripped install into a folder of its own and from its Debian
# package unpacked into another, on the virtual camera: each must show its window and load its translation from
# its own files. Also validates the desktop entry and the AppStream metadata, and checks the package as Debian
# would: lintian without an error or a warning, hardened and stripped executables (the program and the helper
# it runs), its manual page, and a copyright file that names the package of every library they link or load.
#
#   installedProgramStarts.sh <build folder>
set -euo pipefail
build=$1
app_id=org.quillo.Quillo
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# A check whose tool is missing would pass without having looked.
for tool in desktop-file-validate appstreamcli lintian hardening-check readelf; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/install-deps.sh installs it)"
done

# The sections a stripped executable no longer has: its symbols, and the compiler's notes Debian's strip drops.
check_stripped() {
  local sections
  sections=$(readelf -S -W "$1" | sed -n 's/^ *\[ *[0-9]*\] \([^ ]*\) .*/\1/p')
  for section in .symtab .debug_info .comment .note; do
    ! grep -Fxq -- "$section" <<<"$sections" || fail "$1 is not stripped: it has $section"
  done
}

# Starts <program> as a first start of a user of its own and checks that it found the translation under
# <expected language folder>.
start_from() {
  local program=$1 languages=$2 user=$scratch/user-$3
  mkdir -p "$user/home" && install -d -m 700 "$user/run"
  local output
  output=$(cd "$user/home" && env HOME="$user/home" XDG_RUNTIME_DIR="$user/run" \
    XDG_DATA_HOME="$user/home/.local/share" XDG_CONFIG_HOME="$user/home/.config" \
    QT_QPA_PLATFORM=offscreen QUILLO_V4L2=0 QUILLO_VIRTUAL_CAMERA=1 QUILLO_STARTUP_PROBE=quit \
    timeout 60 "$program" 2>"$user/stderr") || { cat "$user/stderr" >&2; fail "$program did not start and quit"; }
  echo "$output"
  grep -q '^window shown after' <<<"$output" || fail "$program showed no window"
  local loaded
  loaded=$(sed -n 's/^translation: //p' <<<"$output")
  [ "$(realpath -m "$loaded")" = "$(realpath -m "$languages/Lang_eng.qm")" ] ||
    fail "$program loaded the translation '$loaded' at its first start, not the one in $languages"
  # A first start writes "eng" and loads its translation; the second loads the language it wrote.
  output=$(cd "$user/home" && env HOME="$user/home" XDG_RUNTIME_DIR="$user/run" \
    XDG_DATA_HOME="$user/home/.local/share" XDG_CONFIG_HOME="$user/home/.config" \
    QT_QPA_PLATFORM=offscreen QUILLO_V4L2=0 QUILLO_VIRTUAL_CAMERA=1 QUILLO_STARTUP_PROBE=quit \
    timeout 60 "$program" 2>"$user/stderr") || { cat "$user/stderr" >&2; fail "$program did not start again"; }
  echo "$output"
  loaded=$(sed -n 's/^translation: //p' <<<"$output")
  [ "$(realpath -m "$loaded")" = "$(realpath -m "$languages/Lang_eng.qm")" ] ||
    fail "$program loaded the translation '$loaded', not the one in $languages"
}

echo "== the build tree"
start_from "$build/bin/quillo" "$build/bin/language" build

echo "== cmake --install --strip"
prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" --strip >/dev/null
for f in bin/quillo libexec/quillo/quillo-thumbnailer share/quillo/language/Lang_eng.qm share/applications/$app_id.desktop \
         share/metainfo/$app_id.metainfo.xml share/icons/hicolor/48x48/apps/$app_id.png \
         share/icons/hicolor/256x256/apps/$app_id.png share/man/man1/quillo.1.gz \
         share/doc/quillo/copyright share/doc/quillo/changelog.gz; do
  [ -f "$prefix/$f" ] || fail "the install has no $f"
done
check_stripped "$prefix/bin/quillo"
check_stripped "$prefix/libexec/quillo/quillo-thumbnailer"
desktop-file-validate "$prefix/share/applications/$app_id.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$prefix/share/metainfo/$app_id.metainfo.xml" || fail "AppStream metadata"
# Pedantically only the component id's capital letter may be remarked on: the id keeps the program's name.
remarks=$(appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/$app_id.metainfo.xml" | grep '^[EWIP]:' |
  grep -v ' cid-contains-uppercase-letter ' || true)
[ -z "$remarks" ] || fail "AppStream metadata, pedantically: $remarks"
# The build folder must play no part: the program runs from the copy, with nothing of the build beside it.
start_from "$prefix/bin/quillo" "$prefix/share/quillo/language" install

echo "== cpack -G DEB"
(cd "$scratch" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/package" >"$scratch/cpack.log" 2>&1) ||
  { cat "$scratch/cpack.log" >&2; fail "cpack"; }
deb=$(ls "$scratch"/package/*.deb)
dpkg-deb -I "$deb"
# A field's package names alone, one a line: "libqt6core6 (>= 6.4.0), libc6 (>= 2.34)" -> libqt6core6, libc6.
package_names() {
  dpkg-deb -f "$deb" "$1" | tr ',|' '\n\n' | sed 's/(.*//; s/[[:space:]]//g'
}
depends=$(package_names Depends)
# The online services are reached over HTTPS, checked against the system's certificate authorities; no library the
# program links depends on the package that brings them.
grep -Fxq ca-certificates <<<"$depends" ||
  fail "the package does not depend on ca-certificates: no online service's HTTPS would be trusted"
root=$scratch/root
dpkg-deb -x "$deb" "$root"
# Every library the program links comes from a package the package depends on.
while read -r library; do
  path=$(ldconfig -p | awk -v lib="$library" '$1 == lib && /x86-64/ && !found { print $NF; found = 1 }')
  [ -n "$path" ] || fail "cannot find the linked library $library"
  owner=$(dpkg -S "$(realpath "$path")" 2>/dev/null || dpkg -S "$path") || fail "no package owns $path"
  owner=${owner%%:*}
  grep -Fxq "$owner" <<<"$depends" || fail "the package links $library of $owner but does not depend on $owner"
done < <(for program in usr/bin/quillo usr/libexec/quillo/quillo-thumbnailer; do
  readelf -d "$root/$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'
done | sort -u)
for f in usr/share/man/man1/quillo.1.gz usr/share/doc/quillo/copyright usr/share/doc/quillo/changelog.gz; do
  [ -f "$root/$f" ] || fail "the package has no $f"
done
check_stripped "$root/usr/bin/quillo"
check_stripped "$root/usr/libexec/quillo/quillo-thumbnailer"
hardening-check --nocfprotection "$root/usr/bin/quillo" || fail "the packaged executable is not hardened"
# The thumbnailer is built with the same flags, but calls none of the functions the fortified headers guard with
# a size known when it is compiled (its only copies are of sizes a file gives), so that part cannot be seen.
hardening-check --nocfprotection --nofortify "$root/usr/libexec/quillo/quillo-thumbnailer" ||
  fail "the packaged thumbnailer is not hardened"
# Every package the program needs or is offered, for what it links, loads or runs, has its licence noted.
while read -r package; do
  [ -z "$package" ] || grep -qwF -- "$package" "$root/usr/share/doc/quillo/copyright" ||
    fail "the copyright file says nothing of $package, which the package depends on or recommends"
done <<<"$depends"$'\n'"$(package_names Recommends)"
# A tag the package overrides (usr/share/lintian/overrides/quillo, each with its reason) is left out of the
# verdict. Lintian leaves a cache file of its own in the temporary folder, which goes with the scratch folder.
TMPDIR=$scratch lintian --fail-on error,warning --display-info "$deb" || fail "lintian"
start_from "$root/usr/bin/quillo" "$root/usr/share/quillo/language" deb
echo "installed program starts: passed"
