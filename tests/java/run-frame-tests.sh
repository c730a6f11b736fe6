#!/usr/bin/env bash
# The frame handoff test at one frame size: a fresh vk-devserver with one account; vk-play
# (headless, the game's HUD, a fresh data folder) takes a screenshot of the village logged out
# and another once logged in; then FrameTests on a JVM with -Xcheck:jni logs in to the same
# account through libvkcore and compares the frames it hands over with those pictures. Fails on
# a failed case, a non-zero exit or any JNI warning.
#
#   run-frame-tests.sh BUILD_DIR SOURCE_DIR OUT_DIR JAVA CLASSPATH LIBPATH WxH
set -euo pipefail
build=$1 source=$2 out=$3 java=$4 classpath=$5 libpath=$6 size=$7

server=$build/devserver/vk-devserver
play=$build/hosts/desktop/vk-play
tmp=$(mktemp -d "${TMPDIR:-/tmp}/vk-frames.XXXXXX")
srvpid=
cleanup() {
  if [[ -n $srvpid ]]; then kill "$srvpid" 2>/dev/null || true; wait "$srvpid" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT
rm -rf "$out"
mkdir -p "$out"

phone=13800000031 password=framepass1
db=$tmp/backend.db
"$server" add-user "$phone" "$password" --nickname 画面 --db "$db" >/dev/null
mkfifo "$tmp/server.out"
"$server" --port 0 --db "$db" >"$tmp/server.out" 2>"$out/backend.log" &
srvpid=$!
exec 5<>"$tmp/server.out"
if ! read -r -t 60 -u 5 line || [[ $line != "listening on "* ]]; then
  echo "run-frame-tests: the backend did not start" >&2
  exit 1
fi
url=${line#listening on }

# vk-play steps one frame before the script starts: 31 frames in all before the first shot.
cat >"$tmp/shots.vks" <<EOF
wait 0.5
shot village
login $phone $password
wait-idle
wait 0.5
shot logged-in
EOF
"$play" --headless --size "$size" --backend "$url" --data "$tmp/play-data" --out "$out" \
  --script "$tmp/shots.vks" >"$out/vk-play.log" 2>&1 || {
  echo "run-frame-tests: vk-play did not take the screenshots:" >&2; cat "$out/vk-play.log" >&2; exit 1; }

rc=0
"$java" -Xcheck:jni -Djava.awt.headless=true -Dvk.assets="$source/assets" -Djava.library.path="$libpath" \
  -cp "$classpath" org.vk.test.FrameTests "$out" "${size%x*}" "${size#*x}" 31 "$url" "$phone" "$password" \
  >"$out/java.log" 2>&1 || rc=$?
cat "$out/java.log"
if grep -q "WARNING" "$out/java.log"; then
  echo "run-frame-tests: the JVM reported a JNI warning" >&2
  exit 1
fi
grep -q " passed, 0 failed" "$out/java.log" || { echo "run-frame-tests: failed (exit $rc)" >&2; exit 1; }
exit "$rc"
