#!/usr/bin/env bash
# Renders the committed PNG icons from tessavo.svg; run again after editing the SVG.
# Needs ImageMagick's convert with librsvg (Debian: imagemagick, librsvg2-bin).
# The SVG is rasterised at four times 256 px and scaled down, so small sizes stay smooth.
set -euo pipefail
cd "$(dirname "$0")"
convert=${CONVERT:-/usr/bin/convert}
for size in 16 32 48 64 128 256; do
  "$convert" -background none -density 384 tessavo.svg -resize "${size}x${size}" \
    -strip -define png:color-type=6 "tessavo-${size}.png"
done
