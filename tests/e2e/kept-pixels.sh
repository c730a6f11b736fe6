#!/usr/bin/env bash
# The first frame of a start that maps its pictures in from the kept pixels (the data folder's
# pixels/) is the frame of a start that decoded them from the PNG files, byte for byte; and so
# is the frame of a start that finds those files damaged, truncated or of another source.
#   kept-pixels.sh BUILD_DIR OUT_DIR WxH
set -euo pipefail
bin=$1 out=$2 size=$3
read -r -a run <<<"${VK_TEST_EMULATOR:-}"
rm -rf "$out"
mkdir -p "$out/data"
printf 'shot first\n' >"$out/shot.vks"
play() {  # play NAME: one start, its first frame written as NAME/first.png
  ${run[@]+"${run[@]}"} "$bin/hosts/desktop/vk-play" --headless --size "$size" --data "$out/data/" \
    --backend http://127.0.0.1:9 --script "$out/shot.vks" --out "$out/$1" >/dev/null
}
same() {  # same NAME: NAME's first frame is the cold start's
  cmp -s "$out/cold/first.png" "$out/$1/first.png" || { echo "FAIL: the $1 start drew another first frame"; exit 1; }
}

play cold
kept=("$out"/data/pixels/*.pixels)
[[ -e ${kept[0]} ]] || { echo "FAIL: the cold start kept no pixels"; exit 1; }
echo "kept: ${#kept[@]} pictures"
play kept
same kept

# Damage every kept file in another way: a flipped byte in the rows, in the header, a file cut
# short, one emptied, one of garbage. Each start must fall back to the PNG path.
i=0
for file in "${kept[@]}"; do
  bytes=$(stat -c %s "$file")
  case $((i % 5)) in
    0) printf '\xa5' | dd of="$file" bs=1 seek=$((bytes - 4097)) conv=notrunc status=none ;;
    1) printf '\x02' | dd of="$file" bs=1 seek=12 conv=notrunc status=none ;;
    2) truncate -s $((bytes / 2)) "$file" ;;
    3) : >"$file" ;;
    4) head -c 5000 /dev/urandom >"$file" ;;
  esac
  i=$((i + 1))
done
play damaged
same damaged
# The damaged files were made again from the PNG files: the next start maps them in.
play remade
same remade
echo "ok: kept, damaged and remade starts drew the cold start's first frame at $size"
