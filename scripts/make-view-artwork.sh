#!/bin/bash
# Generates the pictures that the QML views' URL schemes draw on, and the
# resource file that compiles them in under ":/Ombrix/Resources/". The
# results are committed, so a build needs none of the tools used here.
# Needs ImageMagick's convert and python3.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
images="$root/resources/images"
mkdir -p "$images"
png_opts=(-strip -define png:exclude-chunks=date,time)

# Blank avatar: a grey head and shoulders on a pale square.
convert -size 100x100 xc:'#e4e7eb' -fill '#a9b0b9' -stroke none \
    -draw 'circle 50,38 50,18' -draw 'ellipse 50,100 36,30 180,360' \
    "${png_opts[@]}" "PNG32:$images/blankavatar.png"

# Product logo: a blue speech bubble with two white dots talking.
convert -size 100x100 xc:none -fill '#2f6fbf' -stroke '#1f4f8f' -strokewidth 3 \
    -draw 'roundrectangle 6,10 94,74 18,18' -draw 'polygon 24,72 20,94 46,72' \
    -stroke none -fill white -draw 'circle 35,42 35,33' -draw 'circle 65,42 65,33' \
    "${png_opts[@]}" "PNG32:$images/ombrix100.png"

# Transfer arrows, 20 x 26: a shaft and a head, pointing down for download
# and up for upload; coloured while a transfer runs, grey when idle. Drawn
# without anti-aliasing: every pixel is opaque or transparent, so the clipped
# arrow shows exactly the pixels of the picture.
arrow() {
    local fill="$1" stroke="$2" direction="$3" out="$4" shaft head
    if [ "$direction" = down ]; then
        shaft='rectangle 7,1 12,14'
        head='polygon 1,13 18,13 9.5,24'
    else
        shaft='rectangle 7,11 12,24'
        head='polygon 1,12 18,12 9.5,1'
    fi
    convert -size 20x26 xc:none +antialias -fill "$fill" -stroke "$stroke" -strokewidth 1 \
        -draw "$shaft" -draw "$head" "${png_opts[@]}" "PNG32:$out"
}
arrow '#34a853' '#1e7b37' down "$images/arrowdownload.png"
arrow '#3b82d6' '#24589a' up "$images/arrowupload.png"
arrow '#b4b4b4' '#8a8a8a' down "$images/arrowdownloadgray.png"
arrow '#b4b4b4' '#8a8a8a' up "$images/arrowuploadgray.png"

# The progress masks, exactly as given row by row: 1-bit BMPs whose black
# pixels are the set ones.
python3 "$root/scripts/write-mask-bmp.py" "$images/progressup.bmp" \
    ".##....." "####...." "#####..." "######.." "#######." "########" "########" \
    "#####..." "#####..." "#####..." "#####..." "#####..." "#####..." "#####..." "#####..."
python3 "$root/scripts/write-mask-bmp.py" "$images/progressdown.bmp" \
    "...#####" "...#####" "...#####" "...#####" "...#####" "...#####" "...#####" "...#####" \
    "########" "########" ".#######" "..######" "...#####" "....####" ".....###" ".....##."

cat > "$root/resources/viewpictures.qrc" <<'QRC'
<!DOCTYPE RCC>
<RCC version="1.0">
    <qresource prefix="/Ombrix/Resources">
        <file alias="blankavatar.png">images/blankavatar.png</file>
        <file alias="ombrix100.png">images/ombrix100.png</file>
        <file alias="arrowdownload.png">images/arrowdownload.png</file>
        <file alias="arrowupload.png">images/arrowupload.png</file>
        <file alias="arrowdownloadgray.png">images/arrowdownloadgray.png</file>
        <file alias="arrowuploadgray.png">images/arrowuploadgray.png</file>
        <file alias="progressup.bmp">images/progressup.bmp</file>
        <file alias="progressdown.bmp">images/progressdown.bmp</file>
    </qresource>
</RCC>
QRC
echo "view pictures: $(ls "$images"/{blankavatar,ombrix100,arrow*}.png "$images"/progress*.bmp | wc -l)"
