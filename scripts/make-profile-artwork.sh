#!/bin/bash
# Draws the profile plug-in's pictures under plugins/profile/resources/ once;
# the results are committed, so a build needs no drawing tool.
#
#   scripts/make-profile-artwork.sh
#
# Needs ImageMagick's convert. One palette for all: blue for people, green
# for "yes", red for "remove", grey for tools.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
group="$root/plugins/profile/resources/group"
findusers="$root/plugins/profile/resources/findusers"
mkdir -p "$group" "$findusers"

# No time stamps or tool versions in the files, so a rerun changes nothing.
png_opts=(-strip -define png:exclude-chunks=date,time)
blue='#3a7bd5'; darkblue='#24569e'; green='#3cb043'; red='#d0312d'; grey='#6b6b6b'; light='#d8d8d8'

# draw FILE SIZE DRAW-ARGS...: a transparent square with antialiased shapes.
draw() {
    local file="$1" size="$2"
    shift 2
    convert -size "${size}x${size}" xc:none "$@" "${png_opts[@]}" "PNG32:$file"
}

# A person: head and shoulders inside a box of side s at (x, y).
person() {
    local x=$1 y=$2 s=$3 colour=$4
    local cx=$((x + s / 2)) hr=$((s / 5))
    echo "-fill $colour -stroke none -draw \"circle $cx,$((y + s * 3 / 10)) $cx,$((y + s * 3 / 10 - hr))\"" \
         "-draw \"ellipse $cx,$((y + s)) $((s * 2 / 5)),$((s * 2 / 5)) 180,360\""
}

plus() {
    local cx=$1 cy=$2 r=$3 colour=$4
    echo "-fill $colour -stroke white -strokewidth 1 -draw \"circle $cx,$cy $cx,$((cy - r))\"" \
         "-stroke white -strokewidth 2 -draw \"line $((cx - r / 2)),$cy $((cx + r / 2)),$cy\"" \
         "-draw \"line $cx,$((cy - r / 2)) $cx,$((cy + r / 2))\""
}

# eval lets the helpers hand back quoted -draw arguments.
eval draw "$group/groupicon.png" 32 $(person 1 6 16 "'$darkblue'") $(person 15 6 16 "'$darkblue'") \
    $(person 7 4 18 "'$blue'")
eval draw "$group/addgroup.png" 24 $(person 0 3 13 "'$darkblue'") $(person 7 2 14 "'$blue'") \
    $(plus 18 18 5 "'$green'")
draw "$group/accept.png" 16 -fill none -stroke "$green" -strokewidth 3 -draw 'polyline 2,8 6,12 14,3'
draw "$group/cancel.png" 16 -fill none -stroke "$grey" -strokewidth 3 -draw 'line 3,3 13,13' -draw 'line 13,3 3,13'
draw "$group/delete.png" 16 -fill "$red" -stroke none -draw 'circle 8,8 8,1' \
    -stroke white -strokewidth 2 -draw 'line 5,5 11,11' -draw 'line 11,5 5,11'
draw "$group/edit.png" 16 -fill "$grey" -stroke none -draw 'polygon 11,1 15,5 6,14 2,10' \
    -fill '#f5a623' -draw 'polygon 2,10 6,14 1,15'

eval draw "$findusers/findusers.png" 32 $(person 0 4 22 "'$blue'") \
    -fill "'#ffffffc0'" -stroke "'$grey'" -strokewidth 3 -draw "'circle 21,19 21,12'" \
    -strokewidth 4 -draw "'line 26,24 30,29'"
draw "$findusers/find.png" 24 -fill '#ffffff80' -stroke "$grey" -strokewidth 3 -draw 'circle 10,10 10,3' \
    -strokewidth 4 -draw 'line 15,15 21,21'
eval draw "$findusers/adduser.png" 24 $(person 0 2 17 "'$blue'") $(plus 18 18 5 "'$green'")
eval draw "$findusers/profile.png" 24 -fill "'$light'" -stroke "'$grey'" -strokewidth 1 \
    -draw "'roundrectangle 1,3 22,20 3,3'" $(person 3 6 12 "'$blue'") \
    -stroke "'$grey'" -strokewidth 2 -draw "'line 15,9 20,9'" -draw "'line 15,13 20,13'"
draw "$findusers/check.png" 16 -fill none -stroke '#333333' -strokewidth 2 -draw 'line 3,8 6,11' -draw 'line 6,11 13,4'
draw "$findusers/save.png" 24 -fill "$blue" -stroke "$darkblue" -strokewidth 1 -draw 'roundrectangle 2,2 21,21 2,2' \
    -fill white -stroke none -draw 'rectangle 6,3 17,9' -fill "$darkblue" -draw 'rectangle 13,4 15,8' \
    -fill "$light" -draw 'rectangle 5,13 18,20'
convert -size 8x32 xc:none -fill '#9a9a9a' -stroke '#7a7a7a' -strokewidth 1 \
    -draw 'roundrectangle 0,0 7,31 3,3' "${png_opts[@]}" "PNG32:$findusers/slider.png"
convert -size 10x6 xc:none -fill "$grey" -stroke none -draw 'polygon 0,0 9,0 4.5,5.5' \
    "${png_opts[@]}" "PNG32:$findusers/triangle.png"
draw "$findusers/backbutton.png" 24 -fill "$blue" -stroke none -draw 'circle 12,12 12,1' \
    -fill white -draw 'polygon 5,12 12,5 12,9 18,9 18,15 12,15 12,19'
draw "$findusers/photoalbum.png" 24 -fill white -stroke "$grey" -strokewidth 1.5 -draw 'rectangle 2,4 21,19' \
    -fill "$green" -stroke none -draw 'polygon 3,18 9,10 13,15 16,12 20,18' -fill '#f5a623' -draw 'circle 16,8 16,6'
draw "$findusers/stream.png" 24 -fill "$blue" -stroke none -draw 'roundrectangle 2,4 21,7 1,1' \
    -draw 'roundrectangle 2,10 17,13 1,1' -draw 'roundrectangle 2,16 19,19 1,1'
eval draw "$findusers/addfile.png" 24 -fill white -stroke "'$grey'" -strokewidth 1.5 \
    -draw "'polygon 3,1 13,1 18,6 18,22 3,22'" -fill "'$light'" -draw "'polygon 13,1 13,6 18,6'" \
    $(plus 17 17 6 "'$green'")
