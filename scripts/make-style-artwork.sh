#!/bin/bash
# Draws the pictures of the application style and of the central pane once,
# and writes the resource files that compile them in; the results are
# committed, so a build needs none of the tools used here.
#
#   scripts/make-style-artwork.sh
#
# Needs ImageMagick's convert. Each picture is drawn eight times larger and
# scaled down, which smooths its edges; coordinates are in final pixels.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
style="$root/resources/ombrixstyle"
images="$root/resources/images"
mkdir -p "$style" "$images"

# No time stamps or tool versions in the files, so a rerun changes nothing.
png_opts=(-strip -define png:exclude-chunks=date,time)

# draw FILE WIDTH HEIGHT MVG: renders MVG (in final pixels) to FILE.
draw() {
    local file="$1" w="$2" h="$3" mvg="$4"
    convert -size "$((w * 8))x$((h * 8))" xc:none -draw "scale 8,8 $mvg" \
        -filter box -resize "${w}x${h}!" "${png_opts[@]}" "PNG32:$file"
}

# The checked mark: a dark blue tick that reaches past the box's top right,
# as a pen stroke would.
draw "$style/checkbox.png" 32 32 "fill none stroke '#0b3f8f' stroke-width 5
    stroke-linecap round stroke-linejoin round
    polyline 7,17 13,25 27,6"

# The glossy mask laid over thumbnails: a white sheen over the upper half
# whose lower edge curves, fading towards its bottom; the rest transparent.
convert -size 100x56 gradient:'rgba(255,255,255,0.75)-rgba(255,255,255,0.15)' \
    -background none -extent 100x100 \
    \( -size 100x100 xc:none -fill white -draw 'ellipse 50,-10 95,66 0,360' \) \
    -compose DstIn -composite "${png_opts[@]}" "PNG32:$style/glossymaskthumnailsquare.png"

# The "Dashboard" button's picture: a house with a door.
draw "$images/homepage.png" 32 32 "fill '#2d7dd2' stroke '#1f5c9c' stroke-width 1.5
    stroke-linejoin round polygon 3,16 16,4 29,16 25,16 25,28 7,28 7,16
    fill '#ffffff' stroke none rectangle 13,19 19,28"

# The logo the header shows until the own avatar arrives: the blue speech
# bubble of the views' logo, at 250 pixels.
draw "$images/ombrix250.png" 250 250 "scale 2.5,2.5
    fill '#2f6fbf' stroke '#1f4f8f' stroke-width 3
    roundrectangle 6,10 94,74 18,18 polygon 24,72 20,94 46,72
    stroke none fill white circle 35,42 35,33 circle 65,42 65,33"

cat > "$root/resources/ombrixstyle.qrc" <<'QRC'
<!DOCTYPE RCC>
<RCC version="1.0">
    <qresource prefix="/ombrixstyle/Resources">
        <file alias="ombrixstyle.stt">ombrixstyle/ombrixstyle.stt</file>
        <file alias="checkbox.png">ombrixstyle/checkbox.png</file>
        <file alias="glossymaskthumnailsquare.png">ombrixstyle/glossymaskthumnailsquare.png</file>
    </qresource>
</RCC>
QRC

cat > "$root/resources/centralpane.qrc" <<'QRC'
<!DOCTYPE RCC>
<RCC version="1.0">
    <qresource prefix="/Ombrix/Resources">
        <file alias="homepage.png">images/homepage.png</file>
        <file alias="ombrix250.png">images/ombrix250.png</file>
    </qresource>
</RCC>
QRC
