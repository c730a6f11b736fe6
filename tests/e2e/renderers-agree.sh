#!/usr/bin/env bash
# The demo session with every shot drawn by both renderers at one moment (vk-play
# --shots-also-with gl), and each pair compared within the renderer comparison's tolerance.
#   renderers-agree.sh BUILD_DIR OUT_DIR WxH DEMO_SCRIPT
set -euo pipefail
bin=$1 out=$2 size=$3 script=$4
here=$(cd "$(dirname "$0")" && pwd)
bash "$here/run-session.sh" --bin "$bin" --out "$out" --grow 3 --login \
  --size "$size" --play-arg --shots-also-with --play-arg gl "$script"
read -r -a run <<<"${VK_TEST_EMULATOR:-}"
${run[@]+"${run[@]}"} "$bin/tests/e2e/e2e_compare_pictures" "$out"
