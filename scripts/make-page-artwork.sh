#!/bin/bash
# Draws the pictures of the program's QML pages into resources/ccqml/ once;
# the results are committed, so a build needs none of the tools used here.
#
#   scripts/make-page-artwork.sh
#
# Needs ImageMagick's convert. One flat style: blue for actions, green for
# adding and on-line, red for deleting and counts, grey for neutral controls.
# Each picture is drawn eight times larger and scaled down, which smooths its
# edges; the coordinates below are in the final picture's pixels.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/resources/ccqml"
mkdir -p "$out"

# No time stamps or tool versions in the files, so a rerun changes nothing.
png_opts=(-strip -define png:exclude-chunks=date,time)

blue='#2d7dd2'
darkblue='#1f5c9c'
green='#3cb043'
darkgreen='#24792a'
red='#d0312d'
darkred='#8f1f1c'
grey='#6b7680'
lightgrey='#b8c0c8'

# draw NAME WIDTH HEIGHT MVG [CUT]: renders MVG (in final pixels) to
# NAME.png; what CUT draws is cut out of it again.
draw() {
    local name="$1" w="$2" h="$3" mvg="$4" cut="${5:-}"
    local size="$((w * 8))x$((h * 8))"
    convert -size "$size" xc:none -draw "scale 8,8 $mvg" \
        \( -size "$size" xc:none -draw "scale 8,8 fill black ${cut:-point -1,-1}" \) -compose DstOut -composite \
        -filter box -resize "${w}x${h}!" "${png_opts[@]}" "PNG32:$out/$name.png"
}

# A person: head and shoulders, left edge at x, in the given colours.
person() {
    local x="$1" y="$2" fill="$3" stroke="$4"
    echo "fill '$fill' stroke '$stroke' stroke-width 1
          circle $((x + 7)),$((y + 6)) $((x + 7)),$((y + 1))
          path 'M $x,$((y + 20)) C $x,$((y + 12)) $((x + 14)),$((y + 12)) $((x + 14)),$((y + 20)) Z'"
}

# The contact list's header and its bottom-bar button: two people.
draw contacts 36 26 "$(person 16 2 "$lightgrey" "$grey") $(person 6 4 "$blue" "$darkblue")"

# The plug-in strip's header and its bottom-bar button: a spanner whose jaw
# is cut out of its head.
draw tools 32 32 "fill '$grey' stroke '$grey' stroke-linecap round stroke-width 5 line 7,25 18,14
    stroke-width 1 circle 20,12 20,4" "polygon 19,1 27,1 27,9 23,13 19,9"

# The contact row's on-line mark, dimmed for away and do not disturb.
draw useronline 16 16 "fill '$green' stroke '$darkgreen' stroke-width 1 circle 8,8 8,2.5
    fill '#ffffff' stroke none circle 6.5,6.5 6.5,5.5"

# Deleting a contact or denying a request: a red disc with a white cross.
draw delete 15 15 "fill '$red' stroke '$darkred' stroke-width 0.8 circle 7.5,7.5 7.5,1
    stroke '#ffffff' stroke-width 1.8 stroke-linecap round line 5,5 10,10 line 10,5 5,10"

# Accepting a request: a person with a green plus.
draw adduser 30 30 "$(person 4 6 "$blue" "$darkblue")
    fill '$green' stroke '$darkgreen' stroke-width 1 circle 22,20 22,13
    stroke '#ffffff' stroke-width 2.2 stroke-linecap round line 22,16 22,24 line 18,20 26,20"

# Leaving a detail panel: an arrow to the left.
draw backbutton 30 30 "fill '$blue' stroke '$darkblue' stroke-width 1 circle 15,15 15,3
    fill '#ffffff' stroke none polygon 8,15 15,9 15,13 22,13 22,17 15,17 15,21"

# Clearing the search field.
draw cancel 12 12 "fill '$lightgrey' stroke none circle 6,6 6,0.5
    stroke '#ffffff' stroke-width 1.5 stroke-linecap round line 4,4 8,8 line 8,4 4,8"

# The scroll bar's handle, stretched to its length.
draw slider 8 40 "fill '$lightgrey' stroke '$grey' stroke-width 0.8 roundrectangle 1,1 7,39 3,3
    stroke '$grey' stroke-width 0.8 line 3,17 5,17 line 3,20 5,20 line 3,23 5,23"

# The count badge behind a white number.
draw notifyredcircle 18 18 "fill '$red' stroke '#ffffff' stroke-width 1.5 circle 9,9 9,1.2"

# The pointer of a tool tip (pointing up) and the scroll bar's arrows.
draw triangle 12 7 "fill '#3a4450' stroke none polygon 0,7 6,0.5 12,7"

# Editing the own data: a pencil.
draw edit 20 20 "fill '$blue' stroke '$darkblue' stroke-width 0.8 polygon 4,13 13,4 16,7 7,16
    fill '#f3d28b' stroke '$darkblue' polygon 4,13 7,16 2.5,17.5
    fill '$red' stroke '$darkred' polygon 13,4 14.5,2.5 17.5,5.5 16,7"

# A picture button's default: two speech bubbles.
draw stream 32 32 "fill '$lightgrey' stroke '$grey' stroke-width 1 roundrectangle 12,10 29,24 4,4
    polygon 23,24 27,24 27,29
    fill '$blue' stroke '$darkblue' roundrectangle 3,4 21,18 4,4
    polygon 7,18 11,18 6,23"

echo "page pictures: $(ls "$out"/*.png | wc -l)"
