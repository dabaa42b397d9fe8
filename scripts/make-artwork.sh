#!/bin/bash
# Generates the compiled-in pictures and texts under resources/ once; the
# results are committed, so a build needs none of the tools used here.
#
#   scripts/make-artwork.sh [flags-folder]
#
# flags-folder holds famfamfam's 16x11 country flags ("ad.png", ...). When it
# is not given, the installed package's folder is used, or the package is
# fetched and unpacked into a temporary folder without installing it.
# Needs ImageMagick's convert, python3 and Debian's iso-codes.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
images="$root/resources/images"
flags="$root/resources/flags"
texts="$root/resources/texts"
isoJson=/usr/share/iso-codes/json/iso_3166-1.json

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# No time stamps or tool versions in the files, so a rerun changes nothing.
png_opts=(-strip -define png:exclude-chunks=date,time)

# The status pictures: 32x32 circles that read at 16 pixels too.
#   on-line: green disc; away: amber disc with clock hands;
#   do not disturb: red disc with a white bar; off-line: grey ring.
make_status_pictures() {
    mkdir -p "$images"
    local canvas=(-size 32x32 xc:none -strokewidth 2)
    convert "${canvas[@]}" \
        -fill '#3cb043' -stroke '#24792a' -draw 'circle 16,16 16,2' \
        "${png_opts[@]}" "PNG32:$images/status_online.png"
    convert "${canvas[@]}" \
        -fill '#f5a623' -stroke '#b7791a' -draw 'circle 16,16 16,2' \
        -fill none -stroke white -strokewidth 3 -draw 'line 16,16 16,7' -draw 'line 16,16 22,19' \
        "${png_opts[@]}" "PNG32:$images/status_away.png"
    convert "${canvas[@]}" \
        -fill '#d0312d' -stroke '#8f1f1c' -draw 'circle 16,16 16,2' \
        -fill white -stroke none -draw 'rectangle 8,14 24,18' \
        "${png_opts[@]}" "PNG32:$images/status_dontdisturb.png"
    convert "${canvas[@]}" \
        -fill none -stroke '#8a8a8a' -strokewidth 4 -draw 'circle 16,16 16,4' \
        "${png_opts[@]}" "PNG32:$images/status_offline.png"
}

find_flags() {
    if [ $# -gt 0 ] && [ -n "$1" ]; then
        echo "$1"
        return
    fi
    local installed=/usr/share/flags/countries/16x11
    if [ -d "$installed" ]; then
        echo "$installed"
        return
    fi
    (cd "$work" && apt-get download famfamfam-flag-png >/dev/null 2>&1)
    dpkg-deb -x "$work"/famfamfam-flag-png_*.deb "$work/pkg"
    echo "$work/pkg/usr/share/flags/countries/16x11"
}

# The country list: "CODE;Name" lines ending in CR LF, ordered by the names'
# code points, so that plain ASCII names come first ("AF;Afghanistan",
# "AL;Albania", "DZ;Algeria") and "Åland Islands" comes after "Zimbabwe".
make_country_list() {
    mkdir -p "$texts"
    python3 - "$isoJson" "$texts/countrycodes.csv" <<'EOF'
import json, sys

countries = json.load(open(sys.argv[1], encoding="utf-8"))["3166-1"]
rows = sorted(((c["alpha_2"].upper(), c["name"].strip()) for c in countries), key=lambda r: r[1])
with open(sys.argv[2], "wb") as out:
    for code, name in rows:
        assert ";" not in name and "\n" not in name
        out.write((code + ";" + name + "\r\n").encode("utf-8"))
EOF
}

# Flags of the listed countries, named by the upper-case code ("AF.png").
copy_flags() {
    local source="$1"
    mkdir -p "$flags"
    rm -f "$flags"/*.png
    local code lower
    while IFS=';' read -r code _; do
        lower="$(echo "$code" | tr 'A-Z' 'a-z')"
        if [ -f "$source/$lower.png" ]; then
            cp "$source/$lower.png" "$flags/$code.png"
        fi
    done < "$texts/countrycodes.csv"
}

# The resource file that compiles the above in under the paths the code uses.
make_qrc() {
    local qrc="$root/resources/countriesandstatus.qrc" s f
    {
        echo '<!DOCTYPE RCC>'
        echo '<RCC version="1.0">'
        echo '    <qresource prefix="/Ombrix/Resources">'
        for s in online away dontdisturb offline; do
            echo "        <file alias=\"status_$s.png\">images/status_$s.png</file>"
        done
        echo '    </qresource>'
        echo '    <qresource prefix="/Flags/Resources">'
        for f in "$flags"/*.png; do
            f="$(basename "$f")"
            echo "        <file alias=\"$f\">flags/$f</file>"
        done
        echo '    </qresource>'
        echo '    <qresource prefix="/texts/Resources">'
        echo '        <file alias="countrycodes.csv">texts/countrycodes.csv</file>'
        echo '    </qresource>'
        echo '</RCC>'
    } > "$qrc"
}

make_status_pictures
make_country_list
copy_flags "$(find_flags "${1:-}")"
make_qrc
echo "status pictures: $(ls "$images"/status_*.png | wc -l), countries: $(wc -l < "$texts/countrycodes.csv"), flags: $(ls "$flags"/*.png | wc -l)"
