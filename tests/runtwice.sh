#!/usr/bin/env bash
# scripts/run on a demo folder that is already in use says so and touches nothing: no demo
# server is started and the demo settings keep their port. Two cases:
#   app      the real program runs on the folder's database (its lock file names it);
#   script   another scripts/run holds the folder (it may still be building).
# Started with a display set, so the script would go on to build and start everything.
#
#   tests/runtwice.sh path/to/vyapp
set -uo pipefail

app=${1:?usage: runtwice.sh path/to/vyapp}
app=$(realpath -- "$app") || exit 1
root=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/vyapp-runtwice.XXXXXX") || exit 1
holder=""
cleanup() {
  [ -n "$holder" ] && kill "$holder" 2>/dev/null && wait "$holder" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
failed=0
fail() {
  echo "runtwice: $*"
  failed=1
}

for case in app script; do
  demo="$tmp/$case"
  mkdir -p "$demo/home" && mkdir -m 700 "$demo/runtime" || exit 1
  ini_text=$'[vyapp]\nkennung=0001\nconn=127.0.0.1:5999\n'
  printf '%s' "$ini_text" >"$demo/VYAPP.INI"
  if [ "$case" = app ]; then
    QT_QPA_PLATFORM=offscreen HOME="$demo/home" XDG_RUNTIME_DIR="$demo/runtime" \
      "$app" --documents "$demo" --workdir "$demo" >"$tmp/app.log" 2>&1 &
    holder=$!
    for _ in $(seq 1 100); do
      [ -s "$demo/VYAPP.s3db.lock" ] && break
      sleep 0.1
    done
    [ -s "$demo/VYAPP.s3db.lock" ] || { fail "$case: the app took no lock"; cat "$tmp/app.log"; continue; }
  else
    # The holder is the sleeping process itself, the lock on its own descriptor.
    (exec 8>>"$demo/run.lock" && flock 8 && exec sleep 60) >/dev/null 2>&1 &
    holder=$!
    for _ in $(seq 1 50); do
      flock -n "$demo/run.lock" true || break
      sleep 0.1
    done
  fi

  out=$(cd "$tmp" && DISPLAY=:99 VYAPP_DEMO_DIR="$demo" timeout 30 "$root/scripts/run" 2>&1)
  code=$?
  [ "$code" -eq 1 ] || fail "$case: exit code $code, expected 1"
  grep -q "already runs" <<<"$out" || fail "$case: no 'already runs' in: $out"
  [ "$(cat "$demo/VYAPP.INI")" = "${ini_text%$'\n'}" ] || fail "$case: VYAPP.INI changed: $(cat "$demo/VYAPP.INI")"
  [ ! -e "$demo/demo-server.log" ] || fail "$case: a demo server was started"
  [ "$case" != app ] || kill -0 "$holder" 2>/dev/null || fail "$case: the running app ended"

  kill "$holder" 2>/dev/null
  wait "$holder" 2>/dev/null
  holder=""
done

[ "$failed" -eq 0 ] && echo "runtwice: ok"
exit "$failed"
