#!/usr/bin/env bash
# Makes the material pictures of the simulation view with ImageMagick: seamless 256 x 256 tiles
# from tiled noise (blurred with wrap-around, so the edges meet) and from plasma mirrored into a
# tile. Fixed seeds: every build makes the same pictures.
#   scripts/make-textures.sh <output folder>
set -euo pipefail
out=$1
mkdir -p "$out"
size=256

# Noise that wraps around: blurring with tiled virtual pixels keeps the tile seamless. $1 seed,
# $2 blur geometry (motion blur streaks the grain along x), $3 output.
noise() {
  convert -seed "$1" -size ${size}x${size} xc:gray50 +noise Random -colorspace Gray \
    -virtual-pixel tile $2 -auto-level "$3"
}

# Plasma mirrored into a tile of the same size: seamless by symmetry. $1 seed, $2 output.
plasma() {
  local half=$((size / 2))
  convert -seed "$1" -size ${half}x${half} plasma:fractal -colorspace Gray -auto-level \
    \( +clone -flop \) +append \( +clone -flip \) -append "$2"
}

# Wood: noise stretched into grain along x and tinted between two colours ($3 dark, $4 light).
wood() {
  noise "$1" "-motion-blur 0x24+0 -blur 0x1" miff:- |
    convert miff:- -colorspace sRGB -type TrueColor -sigmoidal-contrast 4x50% \( -size 1x2 gradient:"$3"-"$4" \) -clut -depth 8 "$2"
}

metal() {
  noise "$1" "-motion-blur 0x40+0" miff:- |
    convert miff:- -colorspace sRGB -type TrueColor -level 30%,70% \( -size 1x2 gradient:"$3"-"$4" \) -clut -depth 8 "$2"
}

metal 11 "$out/aluminum.jpg" "#8c9096" "#d8dce2"
wood 12 "$out/beech.jpg" "#b98a5c" "#e8c9a0"
metal 13 "$out/brass.jpg" "#8a6a1c" "#e6c96a"
wood 14 "$out/cherry2.jpg" "#6e2e18" "#b4643c"
wood 15 "$out/pine.png" "#c8a060" "#f2deaa"
noise 16 "-blur 0x1" miff:- |
  convert miff:- -colorspace sRGB -type TrueColor -level 20%,80% \( -size 1x2 gradient:"#7a5a3a"-"#a8865e" \) -clut -depth 8 "$out/mdf.jpg"
plasma 17 miff:- |
  convert miff:- -colorspace sRGB -type TrueColor \( -size 1x2 gradient:"#8a2a10"-"#d0542a" \) -clut -depth 8 "$out/cherry.jpg"
plasma 18 miff:- |
  convert miff:- -colorspace sRGB -type TrueColor -level 10%,90% \( -size 1x2 gradient:"#d8d2c4"-"#f6f2e8" \) -clut -depth 8 "$out/white.jpg"
