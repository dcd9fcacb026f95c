#!/bin/sh
# Runs a test program ($1) on SDL's x11 driver inside a virtual X server of
# its own; further arguments (a --gtest_filter) go to the program. Exit code
# 77 tells CTest that the tests were skipped: only when no X server can start.
# The server must not reset when a test closes its last connection, or the
# next test may find no display.
name=$(basename "$1")
if ! command -v xvfb-run >/dev/null 2>&1; then
	echo "$name: skipped: xvfb-run is missing (scripts/setup installs xvfb and xauth)"
	exit 77
fi
if ! xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" true >/dev/null 2>&1; then
	echo "$name: skipped: the virtual X server (Xvfb) cannot start here"
	exit 77
fi
SDL_VIDEODRIVER=x11
# Under LeakSanitizer, what Xlib keeps for the whole run is not reported.
LSAN_OPTIONS="suppressions=$(dirname "$0")/xvfb_lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export SDL_VIDEODRIVER LSAN_OPTIONS
program=$1
shift
exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$program" "$@"
