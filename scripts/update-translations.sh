#!/bin/bash
# Refreshes the Polish translation source from the program's and the profile
# plug-in's texts: C++ (tr, translate, QT_TR_NOOP), forms and QML (qsTr). Run
# it after adding or changing a user-visible text, translate what it lists as
# unfinished (Qt Linguist or a text editor), and commit the .ts file; the
# build compiles it into the program.
#
#   scripts/update-translations.sh
#
# Exits with status 1 while any text in the file is unfinished. Needs lupdate
# (Debian's qttools5-dev-tools).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
ts="resources/translations/dovrecantr_pl.ts"
cd "$root"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

find app core hub windows qml widgetpanes plugins resources interfaces -type f \
    \( -name '*.cpp' -o -name '*.h' -o -name '*.ui' -o -name '*.qml' -o -name '*.js' \) \
    | LC_ALL=C sort > "$work/files"
# A page the build configures still carries its texts under its own name
# (QML takes the context from the file's name), so it is read as the .qml
# it becomes.
find plugins -type f -name '*.qml.in' | LC_ALL=C sort | while read -r page; do
    mkdir -p "$work/$(dirname "$page")"
    cp "$page" "$work/${page%.in}"
    echo "$work/${page%.in}"
done >> "$work/files"

lupdate -silent -no-obsolete -locations relative -target-language pl_PL \
    "@$work/files" -ts "$ts"

# The copied pages point into the temporary folder; name their sources.
sed -i "s#filename=\"[^\"]*${work##*/}/\([^\"]*\)\"#filename=\"../../\1.in\"#" "$ts"

python3 - "$ts" <<'PY'
import sys
import xml.etree.ElementTree as ET

unfinished = []
total = 0
for context in ET.parse(sys.argv[1]).getroot().iter("context"):
    name = context.findtext("name")
    for message in context.iter("message"):
        total += 1
        translation = message.find("translation")
        forms = translation.findall("numerusform") or [translation]
        if translation.get("type") == "unfinished" or any(not (f.text or "").strip() for f in forms):
            unfinished.append(f"{name}: {message.findtext('source')!r}")
print(f"{total} texts, {len(unfinished)} unfinished")
for line in unfinished:
    print("  " + line)
sys.exit(1 if unfinished else 0)
PY
