#!/bin/bash
# Generates the pictures of the login form, the settings dialog and the
# activity pop-up under windows/resources/ once; the results are committed,
# so a build needs no ImageMagick.
#
#   scripts/make-window-artwork.sh
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/windows/resources"
mkdir -p "$out"

# No time stamps or tool versions in the files, so a rerun changes nothing.
png_opts=(-strip -define png:exclude-chunks=date,time)

# "Login in progress": a teal circular arrow, 32x32.
convert -size 32x32 xc:none \
    -fill none -stroke '#00676b' -strokewidth 4 -draw 'arc 5,5 27,27 -60,230' \
    -fill '#00676b' -stroke none -draw 'polygon 19,2 29,9 18,14' \
    "${png_opts[@]}" "PNG32:$out/rotate.png"

# The login form's background: a calm blue field with two soft light bands.
convert -size 1200x900 gradient:'#5b9bd5-#0e3f73' \
    \( -size 1200x900 xc:none -fill 'rgba(255,255,255,0.10)' \
       -draw 'ellipse 250,820 900,260 0,360' \
       -fill 'rgba(255,255,255,0.07)' -draw 'ellipse 1050,60 700,220 0,360' \
       -blur 0x40 \) -composite \
    -strip -quality 88 "$out/podkladblue.jpg"

# The settings page icon: a spanner over a cog, 64x64.
convert -size 64x64 xc:none \
    -fill '#5f6b7a' -stroke '#3b4450' -strokewidth 2 \
    -draw 'circle 26,38 26,18' \
    -fill '#dfe5ec' -stroke '#3b4450' -draw 'circle 26,38 26,30' \
    -fill '#5f6b7a' -stroke none \
    -draw 'rectangle 22,14 30,22' -draw 'rectangle 22,54 30,62' \
    -draw 'rectangle 2,34 10,42' -draw 'rectangle 42,34 50,42' \
    -fill '#e0a030' -stroke '#8a5a10' -strokewidth 2 \
    -draw 'polygon 34,24 54,4 60,10 40,30' \
    -draw 'circle 56,8 56,2' \
    "${png_opts[@]}" "PNG32:$out/configtools.png"

# The activity pop-up, 200x80: a dark teal card with rounded corners, and
# its window mask of the same shape (black is shown, white is cut away).
convert -size 200x80 xc:none \
    -fill '#0d4f63' -stroke '#00676b' -strokewidth 2 -draw 'roundrectangle 1,1 198,78 14,14' \
    \( -size 200x80 gradient:'rgba(255,255,255,0.22)-rgba(255,255,255,0)' \) -compose atop -composite \
    "${png_opts[@]}" "PNG32:$out/notifywindow.png"
convert -size 200x80 xc:white -fill black -stroke none -draw 'roundrectangle 0,0 199,79 15,15' \
    -monochrome -type bilevel "BMP3:$out/notifywindowmask.bmp"

echo "window pictures: $(ls "$out" | wc -l)"

# The main window's icon: the brand picture at 30x30.
convert "$root/resources/images/ombrix100.png" -resize 30x30 "${png_opts[@]}" "PNG32:$out/ombrix30.png"

# The dashboard action: four tiles of a board, 16x16.
convert -size 16x16 xc:none -fill '#0e5a8a' \
    -draw 'roundrectangle 1,1 7,7 1,1' -draw 'roundrectangle 9,1 15,7 1,1' \
    -draw 'roundrectangle 1,9 7,15 1,1' -fill '#3fa34d' -draw 'roundrectangle 9,9 15,15 1,1' \
    "${png_opts[@]}" "PNG32:$out/dispatcher.png"
