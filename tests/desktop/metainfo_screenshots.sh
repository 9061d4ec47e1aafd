#!/bin/bash
# Every screenshot the metainfo offers is a file of this repository, published at the
# homepage's raw address, with the width and height the metainfo gives it. Software centres
# fetch the address, so a moved or resized file shows a broken or stretched image there.
# usage: metainfo_screenshots.sh METAINFO SOURCE_DIR
set -euo pipefail
metainfo=$1 source=$2
prefix=https://raw.githubusercontent.com/lendwise/lendwise/main/

images=$(grep -o '<image[^>]*>[^<]*</image>' "$metainfo" || true)
[[ -n $images ]] || { echo "the metainfo offers no screenshot"; exit 1; }
grep -q '<screenshot type="default">' "$metainfo" || { echo "no screenshot is the default"; exit 1; }

fail=0
while read -r image; do
  url=$(sed 's/.*>\([^<]*\)<.*/\1/' <<<"$image")
  width=$(sed -n 's/.* width="\([0-9]*\)".*/\1/p' <<<"$image")
  height=$(sed -n 's/.* height="\([0-9]*\)".*/\1/p' <<<"$image")
  [[ $url == "$prefix"* ]] || { echo "$url is not published from this repository"; fail=1; continue; }
  file=$source/${url#"$prefix"}
  [[ -f $file ]] || { echo "$url: no ${url#"$prefix"} in the repository"; fail=1; continue; }
  [[ $(head -c 8 "$file" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] || { echo "$url is not a PNG"; fail=1; continue; }
  # The PNG header: 8-byte signature, IHDR length and tag, then big-endian width and height.
  read -r -a size <<<"$(od -An -tu1 -j16 -N8 "$file")"
  real_width=$(( (size[0] << 24) | (size[1] << 16) | (size[2] << 8) | size[3] ))
  real_height=$(( (size[4] << 24) | (size[5] << 16) | (size[6] << 8) | size[7] ))
  [[ $width == "$real_width" && $height == "$real_height" ]] \
    || { echo "$url is ${real_width}x${real_height}, the metainfo says ${width}x${height}"; fail=1; }
done <<<"$images"
exit $fail
