#!/usr/bin/env bash
# The demo session in a vk-play window drawn by the GL renderer (an SDL2 GL ES window on a
# private Xvfb display, Mesa's llvmpipe behind it): the session passes, and the window was GL
# all along (no note that it fell back to cairo).
#   gl-window.sh BUILD_DIR OUT_DIR DEMO_SCRIPT
set -euo pipefail
bin=$1 out=$2 script=$3
here=$(cd "$(dirname "$0")" && pwd)
# Under AddressSanitizer this one run checks memory errors but not leaks: SDL loads the X11 and
# GL libraries of a window itself and unloads them when the window closes, so what those
# libraries keep for the process (now and then a few hundred bytes) is reported at exit with no
# module to name or suppress. Every headless vk-play run keeps leak checking for our own code.
if [[ -n ${ASAN_OPTIONS:-} ]]; then export ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0"; fi
bash "$here/run-session.sh" --bin "$bin" --out "$out" --grow 3 --login --window --play-arg --renderer --play-arg gl "$script"
name=$(basename "$script" .vks)
if grep -q "drawing with cairo" "$out/$name.out"; then
  echo "gl-window.sh: the window fell back to cairo:" >&2
  grep "drawing with cairo" "$out/$name.out" >&2
  exit 1
fi
ls "$out"/*.png >/dev/null
echo "the demo ran in a GL window; pictures in $out"
