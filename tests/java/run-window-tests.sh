#!/usr/bin/env bash
# The Java app host's window test at one frame size: a private Xvfb display big enough to show
# the frame at its own size, a fresh vk-devserver with two accounts, vk-play's reference dumps
# and screenshots of the steps on one account at that size, then WindowTests on a JVM
# (-Xcheck:jni) playing them with java.awt.Robot on the other, and a second start of the app on
# the same data folder, which must restore the session. Fails on a failed case, a non-zero exit
# or any JNI warning.
#
#   run-window-tests.sh BUILD_DIR SOURCE_DIR OUT_DIR JAVA CLASSPATH LIBPATH WxH
set -euo pipefail
build=$1 source=$2 out=$3 java=$4 classpath=$5 libpath=$6 size=$7

server=$build/devserver/vk-devserver
play=$build/hosts/desktop/vk-play
tmp=$(mktemp -d "${TMPDIR:-/tmp}/vk-window.XXXXXX")
xvfbpid= srvpid=
cleanup() {
  if [[ -n $srvpid ]]; then kill "$srvpid" 2>/dev/null || true; wait "$srvpid" 2>/dev/null || true; fi
  if [[ -n $xvfbpid ]]; then kill "$xvfbpid" 2>/dev/null || true; wait "$xvfbpid" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT
rm -rf "$out"
mkdir -p "$out"

command -v Xvfb >/dev/null || { echo "run-window-tests: Xvfb is missing (scripts/install-deps installs xvfb)" >&2; exit 1; }
# Xvfb picks a free display number itself and writes it when it is ready, so tests run at
# the same time never share or race for a display.
mkfifo "$tmp/display"
Xvfb -displayfd 3 -screen 0 "$((${size%x*} + 200))x$((${size#*x} + 200))x24" -nolisten tcp -noreset 3<>"$tmp/display" 2>"$out/xvfb.log" &
xvfbpid=$!
exec 4<>"$tmp/display"
if ! read -r -t 60 -u 4 display; then
  echo "run-window-tests: Xvfb did not start (see $out/xvfb.log)" >&2
  exit 1
fi
export DISPLAY=:$display
unset WAYLAND_DISPLAY

db=$tmp/backend.db
"$server" add-user 13800000021 refpass1 --nickname 参照 --db "$db" >/dev/null
"$server" add-user 13800000022 winpass2 --nickname 窗口 --db "$db" >/dev/null
mkfifo "$tmp/server.out"
# Crops take an hour to ripen: the planted crop keeps its growing picture for the whole test.
"$server" --port 0 --db "$db" --grow-seconds 3600 >"$tmp/server.out" 2>"$out/backend.log" &
srvpid=$!
exec 5<>"$tmp/server.out"
if ! read -r -t 60 -u 5 line || [[ $line != "listening on "* ]]; then
  echo "run-window-tests: the backend did not start" >&2
  exit 1
fi
url=${line#listening on }

"$play" --headless --size "$size" --backend "$url" --data "$tmp/ref-data" --out "$out/reference" \
  --phone 13800000021 --password refpass1 --script "$source/tests/java/window-reference.vks" >"$out/reference.log" 2>&1 || {
  echo "run-window-tests: vk-play's reference session failed:" >&2; cat "$out/reference.log" >&2; exit 1; }
# vk-play started again on its data folder, as the Java test's second start: the restored
# session's village, which the second start must show alike.
printf 'wait-idle\nwait 0.5\nshot 08-restarted\n' >"$tmp/restart.vks"
"$play" --headless --size "$size" --backend "$url" --data "$tmp/ref-data" --out "$out/reference" \
  --script "$tmp/restart.vks" >"$out/reference-restart.log" 2>&1 || {
  echo "run-window-tests: vk-play's restart failed:" >&2; cat "$out/reference-restart.log" >&2; exit 1; }

rc=0
# Twice on one data folder: the second start (a new JVM) must restore the first one's session.
"$java" -Xcheck:jni -Dvk.assets="$source/assets" -Dvk.out="$out" -Dvk.data="$tmp/java-data" \
  -Djava.library.path="$libpath" -cp "$classpath" \
  org.vk.test.WindowTests "$url" "$out/reference" 13800000022 winpass2 "$size" >"$out/java.log" 2>&1 || rc=$?
if [[ $rc == 0 ]]; then
  "$java" -Xcheck:jni -Dvk.assets="$source/assets" -Dvk.out="$out" -Dvk.data="$tmp/java-data" \
    -Djava.library.path="$libpath" -cp "$classpath" \
    org.vk.test.WindowTests "$url" "$out/reference" 13800000022 winpass2 "$size" --restore >>"$out/java.log" 2>&1 || rc=$?
fi
# The JDK's own font code draws hundreds of -Xcheck:jni warnings (see below); the printed log
# leaves all warnings out, ours are printed on their own.
awk '/^WARNING in native method/ { skip = 1; next } skip && /^[ \t]/ { next } { skip = 0; print }' "$out/java.log"
# A JNI warning counts unless the JDK's own native code drew it (its first frame is a method of
# a JDK module, such as the font scaler's initNativeScaler in java.desktop): ours are the
# natives of libvkcore and the threads it attaches.
ours=$(awk '/^WARNING in native method/ { getline next_line; if (next_line !~ /^[ \t]+at .*\((java|jdk)\.[a-z.]+@/) print $0 " | " next_line }' "$out/java.log")
jdk=$(grep -c '^WARNING in native method' "$out/java.log" || true)
echo "JNI warnings: $jdk in all, of which $(printf '%s' "$ours" | grep -c . || true) not from the JDK's own natives"
if [[ -n $ours ]]; then
  echo "run-window-tests: the JVM reported a JNI warning:" >&2
  echo "$ours" >&2
  exit 1
fi
[[ $(grep -c " passed, 0 failed" "$out/java.log") == 2 ]] || { echo "run-window-tests: failed (exit $rc)" >&2; exit 1; }
exit "$rc"
