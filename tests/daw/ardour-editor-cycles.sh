#!/bin/bash
# Closes and reopens the plug-in's window in a running Ardour many times, quickly, as a user does,
# and reports whether Ardour survives; when it ends, prints the X error Ardour wrote to its stderr.
# A check to run by hand, not part of the test suite.
#
# Set-up (once): Debian's ardour 7.3 with openbox, xdotool and x11-utils (xwininfo). Ardour runs on
# the display in DISPLAY under openbox (for instance Xvfb :61 -screen 0 3600x1100x24, and
# `jackd -d dummy` as its audio engine), its stderr going to a file, with a session that holds one or
# two tracks with the plug-in on each, and the Mixer shown. Each window must open off the strips, or
# its next open lands on the window instead of the strip: Ardour places a new window under the
# pointer, so give openbox a rule per track, e.g. in its rc.xml
#   <application title="T1: Marrowfen*"><position force="yes"><x>0</x><y>0</y></position></application>
# Ardour reads a bundle from its plug-in cache only while the cache is newer than the bundle: after
# copying a bundle into ~/.vst3, set the bundle's times back (touch -d) or scan again.
#
#   tests/daw/ardour-editor-cycles.sh [options] <ardourPid> <ardourStderrFile> <track>@<x>,<y> [<track>@<x>,<y>]
#
# <track>@<x>,<y>: the track's name and the screen point of the plug-in's entry in its strip. With two
# tracks, both windows stay open and the cycles alternate between them.
# Options:
#   -n cycles   close/reopen cycles (default 40)
#   -c closeBy  "button" (the window's close button), "strip" (a double-click on the entry), "wm" (the
#               window manager's close, Alt+F4) or "mixed" (default: all three in turn)
#   -g gaps     seconds from the window going to reopening it, used in turn (default "0.05 0.1 0.2 0.3")
#   -r          roll the transport (space in Ardour's main window) before the cycles
#   -f          close and reopen the first track's window at once after it first opens, as right after
#               a session loads
# Exit status: 0 Ardour survived, 1 it ended (the X error lines follow), 2 bad arguments.
set -u

cycles=40 closeBy=mixed gaps="0.05 0.1 0.2 0.3" roll=0 first=0
while getopts "n:c:g:rf" opt; do
    case $opt in
        n) cycles=$OPTARG ;;
        c) closeBy=$OPTARG ;;
        g) gaps=$OPTARG ;;
        r) roll=1 ;;
        f) first=1 ;;
        *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[ $# -ge 3 ] || { sed -n '2,/^set -u/s/^# \{0,1\}//p' "$0"; exit 2; }
pid=$1 log=$2
shift 2
tracks=() xs=() ys=()
for spec in "$@"; do
    tracks+=("${spec%@*}")
    point=${spec#*@}
    xs+=("${point%,*}") ys+=("${point#*,}")
done
read -r -a gapList <<< "$gaps"

alive() { kill -0 "$pid" 2>/dev/null; }

ended() {
    echo "Ardour ended: $*"
    grep -E 'X Window System error|The error was|Details: serial' "$log"
    exit 1
}

# The plug-in's window of track $1 (an index), if shown.
pluginWindow() {
    xdotool search --onlyvisible --name "^${tracks[$1]}: Marrowfen" 2>/dev/null | head -n 1
}

# Waits, bounded, for track $1's window to be shown ($2 = 1) or gone ($2 = 0). Returns 1 when the
# bound runs out, 2 when Ardour ends meanwhile.
waitForWindow() {
    local polls=0
    while [ "$polls" -lt 250 ]; do
        alive || return 2
        if [ -n "$(pluginWindow "$1")" ]; then [ "$2" = 1 ] && return 0
        else [ "$2" = 0 ] && return 0
        fi
        sleep 0.02
        polls=$((polls + 1))
    done
    return 1
}

# Two clicks on the same spot within the double-click time after an earlier double-click make a
# triple click, which opens nothing: each double-click alternates between two points 30 pixels
# apart inside the entry, beyond the double-click distance.
shift30=0
doubleClickEntry() {
    shift30=$((30 - shift30))
    xdotool mousemove $(( ${xs[$1]} - 15 + shift30 )) "${ys[$1]}" click --repeat 2 --delay 60 1
}

closeButton() {
    local w=$1 x y width
    read -r x y width < <(xwininfo -id "$w" | awk '/Absolute upper-left X/ { x = $4 }
        /Absolute upper-left Y/ { y = $4 } /Width:/ { w = $2 } END { print x, y, w }')
    # openbox's close button sits at the right end of the title bar, above the window's corner.
    xdotool mousemove $((x + width - 11)) $((y - 12)) click 1
}

closeWindow() {
    local w
    w=$(pluginWindow "$1")
    [ -n "$w" ] || return 1
    case $2 in
        button) closeButton "$w" ;;
        strip) doubleClickEntry "$1" ;;
        wm) xdotool windowactivate --sync "$w" 2>/dev/null; xdotool key alt+F4 ;;
    esac
}

openWindow() {
    doubleClickEntry "$1"
    waitForWindow "$1" 1
}

if [ "$roll" = 1 ]; then
    # The search also yields Ardour's tooltips: keep the window whose title names the session.
    for w in $(xdotool search --onlyvisible --pid "$pid" --name ' - Ardour$' 2>/dev/null); do
        case $(xdotool getwindowname "$w") in
            *' - Ardour') xdotool windowactivate --sync "$w" 2>/dev/null && xdotool key space; break ;;
        esac
    done
fi

for i in "${!tracks[@]}"; do
    [ -n "$(pluginWindow "$i")" ] && continue
    openWindow "$i"
    case $? in
        1) echo "${tracks[$i]}'s window did not open" ;;
        2) ended "opening ${tracks[$i]}'s window" ;;
    esac
    if [ "$first" = 1 ] && [ "$i" = 0 ]; then
        sleep 0.3
        closeWindow 0 button
        waitForWindow 0 0
        sleep "${gapList[0]}"
        openWindow 0
        [ $? = 2 ] && ended "the first close and reopen"
        first=0
    fi
done

methods=(button strip wm)
missed=0
for ((cycle = 1; cycle <= cycles; cycle++)); do
    i=$((cycle % ${#tracks[@]}))
    how=$closeBy
    [ "$how" = mixed ] && how=${methods[$(( (cycle / ${#tracks[@]}) % 3 ))]}
    gap=${gapList[$((cycle % ${#gapList[@]}))]}
    what="cycle $cycle, ${tracks[$i]}'s window closed by $how, reopened after $gap s"

    closeWindow "$i" "$how" || { openWindow "$i"; missed=$((missed + 1)); continue; }
    waitForWindow "$i" 0
    case $? in
        1) missed=$((missed + 1)) ;;
        2) ended "$what (closing)" ;;
    esac
    sleep "$gap"
    alive || ended "$what (closed)"
    openWindow "$i"
    case $? in
        1) missed=$((missed + 1)) ;;
        2) ended "$what (reopening)" ;;
    esac
    # A hand rests a moment before the next close.
    sleep 0.$((1 + cycle % 3))
    alive || ended "$what (reopened)"
done
echo "Ardour survived $cycles cycles ($missed closes or opens not seen within 5 s)"
