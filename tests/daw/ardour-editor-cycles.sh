#!/bin/sh
# Opens and closes the plug-in's window in a running Ardour many times, quickly, as a user does,
# and reports whether Ardour survives. A check to run by hand, not part of the test suite.
#
# Set-up (once): Debian's ardour 7.3 with openbox and xdotool; the plug-in built and copied into
# ~/.vst3; Ardour running on the display in DISPLAY under openbox (for instance Xvfb :77 with
# `jackd -d dummy` as its audio engine), with a session holding a track with the plug-in on it,
# the Mixer shown, and the plug-in's window moved off the track's strip. Pass the screen point of
# the plug-in's entry in the strip's processor box and Ardour's process id:
#
#   tests/daw/ardour-editor-cycles.sh <cycles> <entryX> <entryY> <ardourPid> [closeBy]
#
# closeBy: "strip" closes with a second double-click on the entry, "wm" with the window manager's
# close (Alt+F4 on the plug-in's window), "mixed" (the default) alternates. The gaps are the
# seconds a hand takes: about 0.5 s shown, 0.1 to 0.3 s closed.
set -u
cycles=$1 x=$2 y=$3 pid=$4 closeBy=${5:-mixed}
title='Marrowfen (by'

pluginWindow() { xdotool search --onlyvisible --name "$title" 2>/dev/null | head -n 1; }

alive() { kill -0 "$pid" 2>/dev/null; }

i=0
while [ "$i" -lt "$cycles" ]; do
    i=$((i + 1))
    xdotool mousemove "$x" "$y" click --repeat 2 --delay 60 1
    sleep 0.5
    alive || { echo "Ardour ended after opening, cycle $i"; exit 1; }

    how=$closeBy
    [ "$how" = mixed ] && { [ $((i % 2)) -eq 0 ] && how=wm || how=strip; }
    if [ "$how" = wm ] && w=$(pluginWindow) && [ -n "$w" ]; then
        xdotool windowactivate "$w" key alt+F4
    else
        xdotool mousemove "$x" "$y" click --repeat 2 --delay 60 1
    fi
    sleep 0.$((1 + i % 3))
    alive || { echo "Ardour ended after closing, cycle $i"; exit 1; }
done
echo "Ardour survived $cycles cycles"
