#!/bin/bash
# Fails when the tests or the program load a file of a Debian package that
# scripts/install-deps.sh neither names nor brings in through dependencies
# (recommendations are not installed), and names the package with the file
# that needed it: a machine that happens to have the package cannot hide a
# missing install step. Run it after scripts/test.sh built the suite.
#   bash scripts/check-runtime-packages.sh     (build in build/ or $BUILD_DIR)
# It traces the tests below, which between them load every QML module, Qt
# plug-in and library that the program, the plug-in and the tests use; the
# end-to-end road runs the program itself on an X server, and one short round
# of the window benchmark starts it offscreen with plug-ins.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"

traced=(
    tst_cqmlelements     # Qt Quick Controls 2 and its style, Qt.labs.calendar
    tst_clientpages      # the program's pages, their pictures and URL schemes
    tst_dragndrop        # the program's own QML modules
    tst_pelidor_pages    # the plug-in's pages
    tst_pelidor_inhost   # the plug-in loaded from disk into the program's views
    tst_translation      # translations
    tst_maincontainer    # WebKit
    tst_vcryptography    # QCA and its OpenSSL provider
    tst_databaseoperations # the SQLite driver
    tst_e2e_road         # the program and the stand-in, Xvfb, xcb, xdotool
)

bash "$root/scripts/install-deps.sh" strace

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/runtime" "$work/tmp" && chmod 700 "$work/runtime"

pattern="^($(IFS='|'; echo "${traced[*]}"))\$"
found="$(cd "$build" && ctest -N -R "$pattern" | grep -c '^ *Test *#' || true)"
if [ "$found" -ne "${#traced[@]}" ]; then
    echo "check-runtime-packages: $found of the ${#traced[@]} traced tests exist in $build" >&2
    exit 1
fi

# Only calls that succeed, with every descriptor shown as the real path of
# its file and every line as the process that made it.
echo "Tracing what ${#traced[@]} tests and a benchmark load..."
status=0
(
    cd "$build"
    export XDG_RUNTIME_DIR="$work/runtime" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
    export XDG_CACHE_HOME="$work/cache" TMPDIR="$work/tmp"
    export QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software
    strace -f -qq -z -y -Y --seccomp-bpf -e trace=open,openat,execve,mmap,clone,clone3,fork,vfork -o "$work/trace" \
        bash -c 'ctest -j"$(nproc)" -R "$1" && "$2" 50 --rounds 1' - "$pattern" "$build/bin/bench_window" \
        >"$work/ctest.log" 2>&1
) || {
    # A module that is not there at all shows only as a failing test.
    grep -E 'tests failed out of|\(Failed\)' "$work/ctest.log" >&2 || tail -n5 "$work/ctest.log" >&2
    grep -m5 '^FAIL!' "$build/Testing/Temporary/LastTest.log" | cut -c1-400 >&2 || true
    echo "check-runtime-packages: the traced tests or the benchmark failed (Testing/Temporary/LastTest.log in $build says why)" >&2
    status=1
}

# "program<TAB>how<TAB>path" for each library or program mapped to run
# (exec) and each other file opened for reading (open), under the name it was
# opened by and under its real path: a link and its target may come from
# different packages. Threads and children are named for the program.
perl -ne '
    next unless /^(\d+)<([^>]*)> (\w+)\(/;
    my ($pid, $comm, $call) = ($1, $2, $3);
    my $who = $program{$pid} // $comm;
    if ($call =~ /^(clone3?|v?fork)$/) {
        $program{$1} = $who if /= (\d+)/;
    } elsif ($call eq "execve" && /^\S+ execve\("([^"]+)"/) {
        my $path = $1;
        ($program{$pid} = $path) =~ s|.*/||;
        print "$program{$pid}\texec\t$path\n";
    } elsif ($call eq "mmap" && /PROT_EXEC[^,]*, [^,]*, \d+<([^>]+)>/) {
        print "$who\texec\t$1\n";
    } elsif ($call =~ /^open(at)?$/ && !/O_DIRECTORY|O_WRONLY|O_RDWR|O_PATH/ && /= \d+<([^>]+)>$/) {
        print "$who\topen\t$1\n";
        print "$who\topen\t$1\n" if /^\S+ open(?:at\([^,]*,)?\(? ?"(\/[^"]+)"/;
    }' "$work/trace" | awk -F'\t' '!seen[$2 FS $3]++' >"$work/events"

# Files of the build, of this run or of the kernel belong to no package.
skip="^($root/|$build/|$work/|/tmp/|/proc/|/sys/|/dev/|/run/)"
: >"$work/loaded"
while IFS=$'\t' read -r who how path; do
    [[ "$path" =~ $skip ]] && continue
    [ -f "$path" ] || continue
    # A library only opened, never mapped to run, was read for its
    # metadata: Qt reads every plug-in of a folder when it looks for one.
    if [ "$how" = open ] && [ "$(head -c4 -- "$path" | od -An -c | tr -d ' ')" = '177ELF' ]; then
        continue
    fi
    printf '%s\t%s\n' "$path" "$who" >>"$work/loaded"
done <"$work/events"
sort -u -t$'\t' -k1,1 -o "$work/loaded" "$work/loaded"

# The packages that own each file, from dpkg's own lists. With merged /usr a
# package may list under /lib or /bin a file loaded from /usr, or the other
# way round. A diverted file belongs to the package that diverted it, and
# the file it was moved to to the package that shipped it.
dpkg-divert --list >"$work/diversions"
awk -F'\t' '
    FILENAME ~ /\/diversions$/ {
        # "diversion of FROM to TO by PKG" or "local diversion of FROM to TO"
        split($0, w, " ")
        if (w[1] == "local") { from = w[4]; to = w[6]; by = "(local)" } else { from = w[3]; to = w[5]; by = w[7] }
        divertedBy[from] = by
        movedFrom[to] = from
        next
    }
    FILENAME ~ /\/loaded$/ {
        file = $1
        listed = (file in movedFrom) ? movedFrom[file] : file
        want[listed] = file
        if (listed ~ /^\/usr\/(lib|lib32|lib64|libx32|bin|sbin)\//) want[substr(listed, 5)] = file
        else if (listed ~ /^\/(lib|lib32|lib64|libx32|bin|sbin)\//) want["/usr" listed] = file
        next
    }
    $0 in want {
        pkg = FILENAME
        sub(/.*\//, "", pkg); sub(/\.list$/, "", pkg); sub(/:.*/, "", pkg)
        file = want[$0]
        if (!($0 in divertedBy) || ((file in movedFrom) && pkg != divertedBy[$0])) owner[file] = owner[file] " " pkg
    }
    END {
        for (listed in want) {
            file = want[listed]
            if (listed in divertedBy && !(file in movedFrom) && divertedBy[listed] != "(local)") owner[file] = " " divertedBy[listed]
        }
        for (listed in want) {
            file = want[listed]
            if (!(file in done)) { done[file] = 1; print file "\t" substr(owner[file], 2) }
        }
    }
' "$work/diversions" "$work/loaded" /var/lib/dpkg/info/*.list >"$work/owners"

# A bare Debian 12 has its essential and required packages; the rest must
# come from the install script.
{
    bash "$root/scripts/install-deps.sh" --closure
    dpkg-query -W -f='${Package}\t${Essential}\t${Priority}\n' | awk -F'\t' '$2 == "yes" || $3 == "required" { print $1 }'
} | sort -u >"$work/allowed"

# What a library reads when it is there and does without otherwise: the
# desktop's fonts beside the one fontconfig depends on, its cursor theme, the
# locale aliases, OpenSSL's configuration file.
optional='^(/usr/share/fonts/|/usr/share/icons/[^/]+/(cursors/|index\.theme$|cursor\.theme$)|(/usr/share/locale|/etc)/locale\.alias$|(/etc/ssl|/usr/lib/ssl)/openssl\.cnf$)'

checked=0
unowned=0
: >"$work/missing"
while IFS=$'\t' read -r file owners; do
    if [ -z "$owners" ]; then
        unowned=$((unowned + 1))
        continue
    fi
    [[ "$file" =~ $optional ]] && continue
    checked=$((checked + 1))
    ok=0
    for p in $owners; do
        if grep -qxF -- "$p" "$work/allowed"; then ok=1; break; fi
    done
    if [ "$ok" = 0 ]; then
        who="$(awk -F'\t' -v f="$file" '$1 == f { print $2; exit }' "$work/loaded")"
        printf '%s\t%s\t%s\n' "${owners// /, }" "$file" "$who" >>"$work/missing"
    fi
done <"$work/owners"

echo "check-runtime-packages: $checked files of Debian packages checked, $unowned owned by none (caches, generated files)"
if [ -s "$work/missing" ]; then
    sort -o "$work/missing" "$work/missing"
    awk -F'\t' '
        $1 != last { if (last != "") report(); last = $1; file = $2; who = $3; more = 0; next }
        { more++ }
        END { report() }
        function report() {
            printf "check-runtime-packages: package %s is loaded but scripts/install-deps.sh neither names it nor brings it in: %s loads %s", last, who, file
            if (more) printf " (and %d more of its files)", more
            printf "\n"
        }' "$work/missing" >&2
    status=1
fi
if [ "$status" != 0 ]; then
    echo "check-runtime-packages: FAILED" >&2
fi
exit "$status"
