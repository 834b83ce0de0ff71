#!/usr/bin/env bash
# Starts the real program twice with --self-test in a new folder of its own, as an admin would for
# a diagnosis, and checks what it prints.
#   First start: the database is created, both "nicht vorhanden" lines are logged, no failure, and
#   the window's state is printed.
#   Second start in the same folders: the tables are there, so neither line is logged again.
#   Third start with --nmea FILE: the position source is that file (the sensor is off until a
#   punch is prepared).
#   The second start also shows what a start loads: not the scan library with Qt Multimedia and
#   zxing-cpp (the first QR tap loads them), not Qt Network (the first server call or waiting
#   punch loads it), and no image format plugin.
#
#   tests/selftest.sh path/to/vyapp
set -uo pipefail

app=${1:?usage: selftest.sh path/to/vyapp}
app=$(realpath -- "$app") || exit 1
tmp=$(mktemp -d "${TMPDIR:-/tmp}/vyapp-selftest.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/home" "$tmp/documents" "$tmp/work" && mkdir -m 700 "$tmp/runtime" || exit 1

failed=0
output=""

fail() {
  echo "selftest: $*"
  failed=1
}

# Runs the program once, with any extra arguments; sets output and returns its exit code. With
# loader_log set, the dynamic loader writes the files it opens to $loader_log.PID.
loader_log=""
run_app() {
  local code=0
  local -a loader=()
  [ -z "$loader_log" ] || loader=(LD_DEBUG=files LD_DEBUG_OUTPUT="$loader_log")
  output=$(cd "$tmp/work" && env -u DISPLAY -u WAYLAND_DISPLAY "${loader[@]}" \
    QT_QPA_PLATFORM=offscreen HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" \
    XDG_DATA_HOME="$tmp/home/.local/share" XDG_RUNTIME_DIR="$tmp/runtime" LC_ALL=C.UTF-8 \
    "$app" --self-test --documents "$tmp/documents" --workdir "$tmp/work" "$@" 2>&1) || code=$?
  return "$code"
}

has() { grep -qE -- "$1" <<<"$output"; }

# The checks every start must pass.
check_start() {
  local run=$1 code=$2
  [ "$code" -eq 0 ] || fail "$run start: exit code $code, expected 0"
  has '^STATE> TC1: ' || fail "$run start: no \"STATE> TC1:\" line"
  has '^STATE> BtnBuchenOK: ' || fail "$run start: no \"STATE> BtnBuchenOK:\" line"
  has '^STATE> DatBuch: [0-9]{4}-[0-9]{2}-[0-9]{2}' || fail "$run start: no \"STATE> DatBuch:\" line"
  has '^STATE> SGBuch\[h\]: Tag \| Zeit \| Art \| Status \| Kostenstelle$' ||
    fail "$run start: no journal header \"STATE> SGBuch[h]:\""
  has '^STATE> LblOffline: .* \(hidden\)$' || fail "$run start: no hidden \"STATE> LblOffline:\" line"
  has '^STATE> SGKonto\[h\]: Konto \| Tag \| Woche \| Abrechnung \| Jahr$' ||
    fail "$run start: no time-accounts header \"STATE> SGKonto[h]:\""
  has '^STATE> SGUrlaub\[h\]: Urlaubskonten \| Wert$' ||
    fail "$run start: no vacation header \"STATE> SGUrlaub[h]:\""
  has '^STATE> SGAntrag\[h\]:  \| Antrag \| Fortschritt$' ||
    fail "$run start: no applications header \"STATE> SGAntrag[h]:\""
  has '^STATE> Scan: idle \| purpose 0 \| frames 0 \| camera$' ||
    fail "$run start: no scanner line \"STATE> Scan: idle | purpose 0 | frames 0 | camera\""
  ! has 'except@' || fail "$run start: a start-up step failed (\"except@\")"
  has '^STATE> LbxArbeit\[0\]: ------ #0$' || fail "$run start: no work type \"------ #0\""
  has '^STATE> LbxProjekte: selected ' || fail "$run start: no project list"
  has '^STATE> BtnPRBuch: .* \| fill FFD3D3D3 \| disabled$' ||
    fail "$run start: the project area is not grey and disabled"
  has '^STATE> RectBuchKorr: \(hidden\)$' || fail "$run start: the correction panel is not hidden"
  has '^STATE> Location: 0 0 \| sensor off \| [a-z0-9]+$' || fail "$run start: no \"Location:\" line"
}

show() {
  echo "---- output of the $1 start"
  printf '%s\n' "$output"
  echo "----"
}

code=0
run_app || code=$?
check_start first "$code"
has '^MEMO> Tabelle KONTEN nicht vorhanden:' ||
  fail "first start: no \"MEMO> Tabelle KONTEN nicht vorhanden:\" line"
has '^MEMO> Tabelle Urlaub nicht vorhanden:' ||
  fail "first start: no \"MEMO> Tabelle Urlaub nicht vorhanden:\" line"
[ -f "$tmp/work/VYAPP.s3db" ] || fail "first start: no VYAPP.s3db in the working directory"
[ "$failed" -eq 0 ] || show first

before=$failed
code=0
loader_log="$tmp/loader"
run_app || code=$?
loader_log=""
check_start second "$code"
! has 'nicht vorhanden' || fail "second start: a \"nicht vorhanden\" line, though the tables exist"
loaded=$(cat "$tmp"/loader.* 2>/dev/null)
grep -q 'libQt6Widgets' <<<"$loaded" || fail "second start: no loader log"
for part in libvyscan libQt6Multimedia libZXing libvynet libQt6Network /imageformats/; do
  ! grep -q -- "file=[^ ]*$part" <<<"$loaded" || fail "second start: $part loaded at start"
done
[ "$failed" -eq "$before" ] || show second

# Help and version need no display: printed once, exit 0.
for opt in --help --version; do
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$app" "$opt" 2>&1) && code=0 || code=$?
  [ "$code" -eq 0 ] || fail "$opt: exit code $code, expected 0"
  [ -n "$out" ] || fail "$opt: printed nothing"
done
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$app" --help 2>&1)
[ "$(grep -c '^usage: vyapp' <<<"$out")" -eq 1 ] || fail "--help: the usage line not exactly once"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$app" --version 2>&1)
grep -qE '^vyapp [0-9]+\.[0-9]+' <<<"$out" || fail "--version: no \"vyapp N.N\" line"
before=$failed
printf '$GPRMC,081542.00,A,5006.6552,N,00840.9470,E,0.0,0.0,091224,,,A*59\r\n' >"$tmp/track.nmea"
code=0
run_app --nmea "$tmp/track.nmea" || code=$?
check_start third "$code"
has '^STATE> Location: 0 0 \| sensor off \| nmea$' || fail "third start: the source is not the NMEA file"
[ "$failed" -eq "$before" ] || show third

if [ "$failed" -ne 0 ]; then
  echo "selftest: FAILED"
  exit 1
fi
echo "selftest: all three starts as expected"
