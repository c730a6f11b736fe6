#!/usr/bin/env bash
# Runs vk-play session scripts end to end against a fresh vk-development backend.
#
#   run-session.sh --bin BUILD_DIR --out DIR [--grow S] [--backend-late] [--login] [--hud MODE]
#                  [--size WxH] [--window] [--play-arg ARG]... SCRIPT...
#
# A temporary folder holds the backend's database and the game's data folder; the account
# 13800000001 / secret123 (nickname 小明) is made first. Each SCRIPT runs in its own headless
# vk-play, one after the other, with the same data folder (so a later one starts with the
# session the earlier one left). Pictures and scene dumps go to DIR, with the backend's request
# log (backend.log) and each session's output (SCRIPT.out).
# --backend-late: the backend is not running when the first session starts; it is started on
# the session's backend port when a script prints the line "start-backend" (echo start-backend),
# and the file "backend-started" appears in DIR once it takes connections (wait-file backend-started).
# --hud MODE: vk-play's --hud (game, the default, or host).
# --size WxH: vk-play's frame size (default 414x736).
# --login: vk-play logs the account in at start (--phone/--password), as `make play` does.
# --window: vk-play runs in a window (SDL on X11) on a private Xvfb display, not headless.
# --play-arg ARG: one more argument for every vk-play (--renderer, --shots-also-with, ...).
# A script holds the backend's replies with "echo pause-backend" followed by "wait-file
# backend-paused" (the backend is then stopped: requests stay in flight, whatever the machine's
# load), and lets them go with "echo resume-backend".
# Crops ripen when a script says so, not with time: "echo ripen-crops NAME" makes every growing
# crop ripe through the backend's admin API, then the file NAME appears in the output folder
# ("wait-file NAME"). --grow (default 3600 s) is only the backend's own clock.
# Exit status: the first failing session's, 0 when all pass.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)

bin= out= grow=3600 late=0
login=()
hud=()
size=()
extra=()
window=0
scripts=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --bin) bin=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --grow) grow=$2; shift 2 ;;
    --backend-late) late=1; shift ;;
    --login) login=(--phone 13800000001 --password secret123); shift ;;
    --hud) hud=(--hud "$2"); shift 2 ;;
    --size) size=(--size "$2"); shift 2 ;;
    --play-arg) extra+=("$2"); shift 2 ;;
    --window) window=1; shift ;;
    -*) echo "run-session.sh: unknown option $1" >&2; exit 2 ;;
    *) scripts+=("$1"); shift ;;
  esac
done
[[ -n $bin && -n $out && ${#scripts[@]} -gt 0 ]] || { echo "usage: run-session.sh --bin BUILD_DIR --out DIR SCRIPT..." >&2; exit 2; }

# VK_TEST_EMULATOR: the command that runs our programs in a cross build (qemu-user), else empty.
read -r -a run <<<"${VK_TEST_EMULATOR:-}"
server=(${run[@]+"${run[@]}"} "$bin/devserver/vk-devserver")
play=(${run[@]+"${run[@]}"} "$bin/hosts/desktop/vk-play")
tmp=$(mktemp -d "${TMPDIR:-/tmp}/vk-e2e.XXXXXX")
srvpid=
xvfbpid=
cleanup() {
  if [[ -n $xvfbpid ]]; then kill "$xvfbpid" 2>/dev/null || true; wait "$xvfbpid" 2>/dev/null || true; fi
  if [[ -n $srvpid ]]; then
    # A stopped backend would not see the signal to end.
    kill -CONT "$srvpid" 2>/dev/null || true
    kill "$srvpid" 2>/dev/null || true
    wait "$srvpid" 2>/dev/null || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT

rm -rf "$out"
mkdir -p "$out"
mode=(--headless)
if [[ $window == 1 ]]; then
  command -v Xvfb >/dev/null || { echo "run-session.sh: Xvfb is missing (scripts/install-deps installs xvfb)" >&2; exit 1; }
  # Xvfb picks a free display number itself and writes it when it is ready.
  mkfifo "$tmp/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3<>"$tmp/display" 2>"$out/xvfb.log" &
  xvfbpid=$!
  exec 5<>"$tmp/display"
  if ! read -r -t 60 -u 5 display; then
    echo "run-session.sh: Xvfb did not start (see $out/xvfb.log)" >&2
    exit 1
  fi
  export DISPLAY=:$display SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy
  unset WAYLAND_DISPLAY
  mode=()
fi
db=$tmp/backend.db
"${server[@]}" add-user 13800000001 secret123 --nickname 小明 --db "$db" >/dev/null

# The admin token of the backend's admin API, made here so it never appears on a command line.
admin_token=$tmp/admin-token
od -An -tx1 -N24 /dev/urandom | tr -d ' \n' >"$admin_token"

# Starts the backend on port $1 (0: any free port) and sets $url from its "listening on" line.
start_server() {
  mkfifo "$tmp/server.out.$1"
  "${server[@]}" --port "$1" --db "$db" --grow-seconds "$grow" --admin-token-file "$admin_token" \
    >"$tmp/server.out.$1" 2>>"$out/backend.log" &
  srvpid=$!
  # Read-write: opening never blocks, even if the server dies before it writes.
  exec 3<>"$tmp/server.out.$1"
  local line
  if ! read -r -t 15 -u 3 line || [[ $line != "listening on "* ]]; then
    echo "run-session.sh: the backend did not start" >&2
    exit 1
  fi
  url=${line#listening on }
}

stop_server() {
  kill "$srvpid"
  wait "$srvpid" 2>/dev/null || true
  srvpid=
}

start_server 0
if [[ $late == 1 ]]; then
  port=${url##*:}
  stop_server
fi

for script in "${scripts[@]}"; do
  name=$(basename "$script" .vks)
  echo "== $name"
  mkfifo "$tmp/play.out"
  "${play[@]}" "${mode[@]}" --backend "$url" --data "$tmp/data" --out "$out" --script "$script" "${login[@]}" "${hud[@]}" "${size[@]}" \
    ${extra[@]+"${extra[@]}"} \
    --dump-scene "$out/$name-end.json" >"$tmp/play.out" 2>&1 &
  playpid=$!
  while IFS= read -r line; do
    printf '%s\n' "$line"
    printf '%s\n' "$line" >>"$out/$name.out"
    # start_server returns once the backend printed its listening line: it takes connections.
    if [[ $line == "start-backend" && -z $srvpid ]]; then start_server "$port"; : >"$out/backend-started"; fi
    if [[ $line == "pause-backend" && -n $srvpid ]]; then kill -STOP "$srvpid"; : >"$out/backend-paused"; fi
    if [[ $line == "resume-backend" && -n $srvpid ]]; then rm -f "$out/backend-paused"; kill -CONT "$srvpid"; fi
    if [[ $line == "ripen-crops "* && -n $srvpid ]]; then "$root/scripts/devserver-admin" "$url" "$admin_token" parcels/ripen >/dev/null && : >"$out/${line#ripen-crops }"; fi
  done <"$tmp/play.out"
  rm -f "$tmp/play.out"
  rc=0
  wait "$playpid" || rc=$?
  if [[ $rc != 0 ]]; then
    echo "run-session.sh: $name failed (exit $rc); pictures in $out" >&2
    exit "$rc"
  fi
done
echo "pictures in $out"
