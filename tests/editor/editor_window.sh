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

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$shots"
cd "$work" || exit 1
png="python3 $source/tests/support/xwd_png.py"
fail() {
	echo "editor_window: $*"
	kill "$pid" 2>/dev/null
	sed 's/^/  editor: /' "$work/editor.log"
	exit 1
}
# One press, held long enough for the editor's 20 ms polls to see it.
press() {
	xdotool mousemove "$1" "$2" mousedown 1
	sleep 0.3
	xdotool mouseup 1
	sleep 0.5
}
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
SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "$editor" --datadir "$source" -r 1024x768 -w >"$work/editor.log" 2>&1 &
pid=$!
timeout 60 xdotool search --sync --onlyvisible --name "Map Editor" >/dev/null || fail "no editor window within 60 s"

# A new map is grass: green over red and blue.
await_pixel 30 400 400 '[ "$g" -gt "$r" ] && [ "$g" -gt "$b" ]' || fail "the new map is not grass at (400, 400): $rgb"

press 915 587 # Shallow Water, fifth row of the palette at 1024x768
press 400 400
await_pixel 10 400 400 '[ "$b" -gt "$r" ] && [ "$b" -gt 150 ]' || fail "the painted hex is not water at (400, 400): $rgb"
xwd -root -silent | $png "$shots/editor_window_painted.png"

# A changed map is not left without asking.
xdotool key Escape
sleep 1
kill -0 "$pid" 2>/dev/null || fail "Escape quit a changed map without asking"
xwd -root -silent | $png "$shots/editor_window_quit_question.png"
press 500 416 # Yes
sleep 1
kill -0 "$pid" 2>/dev/null || fail "Yes quit without asking whether to save"
xwd -root -silent | $png "$shots/editor_window_save_question.png"
press 665 416 # No: quit without saving
for _ in $(seq 50); do
	kill -0 "$pid" 2>/dev/null || break
	sleep 0.2
done
kill -0 "$pid" 2>/dev/null && fail "Yes did not end the editor within 10 s"
wait "$pid"
code=$?
[ "$code" -eq 0 ] || fail "the editor ended with $code"
echo "editor_window: painted, asked and quit"
