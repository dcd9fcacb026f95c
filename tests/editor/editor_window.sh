#!/bin/sh
# The built map editor in a real window on its own virtual X server, driven
# by xdotool as a map maker would: pick Shallow Water in the palette, paint a
# hex, press Escape, answer Yes to "Quit Editor" and No to saving first. Pictures of the painted map
# and of the question go to the screenshots folder.
# Arguments: the editor, the source tree, the screenshots folder.
# Exit code 77 (skipped) only when Xvfb, xdotool or xwd are missing.
editor=$1
source=$2
shots=$3
for tool in xvfb-run xdotool xwd python3; do
	if ! command -v "$tool" >/dev/null 2>&1; then
		echo "editor_window: skipped: $tool is missing (scripts/setup installs it)"
		exit 77
	fi
done
if [ -z "$EDITOR_WINDOW_INSIDE" ]; then
	EDITOR_WINDOW_INSIDE=1 exec xvfb-run -a -s "-screen 0 1024x768x24 -noreset" sh "$0" "$@"
fi

top=$(mktemp -d)
trap 'rm -rf "$top"' EXIT
mkdir -p "$shots" "$top/first" "$top/second"
work=$top/first
cd "$work" || exit 1
png="python3 $source/tests/support/xwd_png.py"
fail() {
	echo "editor_window: $*"
	kill "$pid" 2>/dev/null
	sed 's/^/  editor: /' "$work/editor.log"
	exit 1
}
# One press, held long enough for the editor's 20 ms polls to see it.
# The pointer rests first: the editor takes the hex under it once a pass.
press() {
	xdotool mousemove "$1" "$2"
	sleep 0.2
	xdotool mousedown 1
	sleep 0.3
	xdotool mouseup 1
	sleep 0.5
}
keys() {
	xdotool key --delay 150 "$@"
	sleep 0.7
}
shot() {
	xwd -root -silent | $png "$shots/editor_window_$1.png"
}
alive() {
	kill -0 "$pid" 2>/dev/null
}
# Waits up to 10 s for the editor to end; fails when it does not or ends badly.
await_exit() {
	for _ in $(seq 50); do
		alive || break
		sleep 0.2
	done
	alive && fail "$1 did not end the editor within 10 s"
	wait "$pid"
	code=$?
	[ "$code" -eq 0 ] || fail "the editor ended with $code"
}
start_editor() {
	SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "$editor" --datadir "$source" -r 1024x768 -w >"$work/editor.log" 2>&1 &
	pid=$!
	timeout 60 xdotool search --sync --onlyvisible --name "Map Editor" >/dev/null || fail "no editor window within 60 s"
	# A new map is grass: green over red and blue.
	await_pixel 30 400 400 '[ "$g" -gt "$r" ] && [ "$g" -gt "$b" ]' || fail "the new map is not grass at (400, 400): $rgb"
}
water='[ "$b" -gt "$r" ] && [ "$b" -gt 150 ]'
maps=userdata/editor/maps
pixel() {
	xwd -root -silent | $png --pixel "$1" "$2"
}
# Waits up to $1 seconds for pixel ($2, $3) to pass the test "$4" on its r g b.
await_pixel() {
	tries=$(($1 * 4))
	while :; do
		set -- "$@" $(pixel "$2" "$3")
		r=$5 g=$6 b=$7
		eval "$4" && return 0
		tries=$((tries - 1))
		[ "$tries" -gt 0 ] || { rgb="$r $g $b"; return 1; }
		sleep 0.25
		set -- "$1" "$2" "$3" "$4"
	done
}

# Under LeakSanitizer, what Xlib keeps for the whole run is not reported.
LSAN_OPTIONS="suppressions=$source/tests/support/xvfb_lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export LSAN_OPTIONS

start_editor
keys ctrl+n
shot new_map_dialog
press 290 524 # Generate Random Map
sleep 1
shot generated
# Without a registered generator "Map creation failed." shows and the map stays; Return takes the message away.
keys Return
alive || fail "generating a map ended the editor"

press 915 587 # Shallow Water, fifth row of the palette at 1024x768
press 400 400
await_pixel 10 400 400 "$water" || fail "the painted hex is not water at (400, 400): $rgb"
press 953 180 # brush 2
press 600 300
await_pixel 10 600 300 "$water" || fail "brush 2 did not paint at (600, 300): $rgb"
shot painted

keys s # the starting-position tool
press 300 500
shot which_player
keys Down Return # Player 1
press 500 600
keys Down Down Return # Player 2
shot players
keys ctrl+z
shot undone
keys ctrl+r
shot redone

keys ctrl+s
shot save_chooser
keys f i r s t period m a p Return
shot map_saved
keys Return
[ -f "$maps/first.map" ] || fail "Save did not write $maps/first.map"
first=$(cat "$maps/first.map")

keys d # the draw tool again
xdotool mousemove 100 700 # the hex under the pointer is drawn brighter
sleep 0.5
saved_rgb=$(pixel 700 500)
press 700 500
await_pixel 10 700 500 "$water" || fail "the painted hex is not water at (700, 500): $rgb"
keys ctrl+o
shot load_chooser
keys Return
shot load_confirm
keys Return
xdotool mousemove 100 700
await_pixel 10 700 500 '[ "$r $g $b" = "$saved_rgb" ]' || fail "loading first.map did not bring back ($saved_rgb) at (700, 500): $rgb"
shot loaded

press 700 500
# A changed map is not left without asking.
keys Escape
alive || fail "Escape quit a changed map without asking"
shot quit_question
press 500 416 # Yes
alive || fail "Yes quit without asking whether to save"
shot save_question
press 596 416 # Yes: save first
await_exit "Saving on the way out"
[ "$(ls "$maps")" = first.map ] || fail "$maps holds more than first.map: $(ls "$maps")"
[ "$(cat "$maps/first.map")" != "$first" ] || fail "the change before quitting was not saved"
grep -q '1 Gg' "$maps/first.map" || fail "player 1's position is not in first.map"
grep -q '2 Gg' "$maps/first.map" || fail "player 2's position is not in first.map"

# Second run: the chooser cancelled keeps the editor; No quits without a file.
work=$top/second
cd "$work" || exit 1
start_editor
press 915 587
press 400 400
await_pixel 10 400 400 "$water" || fail "the painted hex is not water at (400, 400): $rgb"
keys Escape
press 500 416 # Yes
press 596 416 # Yes: save first, into a file still to be chosen
shot second_chooser
keys Escape # Cancel
sleep 1
alive || fail "cancelling the chooser on the way out quit the editor"
keys Escape
press 500 416 # Yes
press 665 416 # No: quit without saving
await_exit "No to saving"
[ -z "$(ls "$maps")" ] || fail "quitting without saving wrote $(ls "$maps")"
echo "editor_window: new map, painted, placed, saved, loaded, quit with and without saving"
