#!/bin/bash
# Generates the widget panes' pictures under widgetpanes/resources/ once: the
# blank avatar and the transfer arrows' masks. The results are committed, so
# a build needs neither ImageMagick nor python3.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/widgetpanes/resources"
mkdir -p "$out"

# Blank avatar: a grey head and shoulders on a pale square, as the views' one.
convert -size 100x100 xc:'#e4e7eb' -fill '#a9b0b9' -stroke none \
    -draw 'circle 50,38 50,18' -draw 'ellipse 50,100 36,30 180,360' \
    -strip -quality 92 "$out/blankavatar.jpg"

# The transfer arrows' masks, 16 x 15, 1-bit with black the set pixels: the
# row painter fills them from the bottom with the transfer's progress.
up=("......##........" ".....####......." "....######......" "...########....." "..##########...."
    ".############..." "##############.." "....######......" "....######......" "....######......"
    "....######......" "....######......" "....######......" "....######......" "....######......")
down=()
for ((i = ${#up[@]} - 1; i >= 0; i--)); do down+=("${up[i]}"); done
python3 "$root/scripts/write-mask-bmp.py" "$out/Arrow-Up.bmp" "${up[@]}"
python3 "$root/scripts/write-mask-bmp.py" "$out/Arrow-Down.bmp" "${down[@]}"

cat > "$root/widgetpanes/panepictures.qrc" <<'QRC'
<!DOCTYPE RCC>
<RCC version="1.0">
    <qresource prefix="/Ombrix/Resources">
        <file alias="blankavatar.jpg">resources/blankavatar.jpg</file>
        <file alias="Arrow-Up.bmp">resources/Arrow-Up.bmp</file>
        <file alias="Arrow-Down.bmp">resources/Arrow-Down.bmp</file>
    </qresource>
</RCC>
QRC
echo "pane pictures: $(ls "$out" | wc -l)"
