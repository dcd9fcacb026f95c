#!/bin/sh
# Runs the window tests of the media test program ($1) on SDL's x11 driver
# inside a virtual X server. Exit code 77 tells CTest that they were skipped.
# The server must not reset when a test closes its last connection, or the
# next test may find no display.
if ! command -v xvfb-run >/dev/null 2>&1; then
	echo "media_xvfb_tests: skipped: xvfb-run is missing (scripts/setup installs xvfb and xauth)"
	exit 77
fi
SDL_VIDEODRIVER=x11
# Under LeakSanitizer, what Xlib keeps for the whole run is not reported.
LSAN_OPTIONS="suppressions=$(dirname "$0")/xvfb_lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export SDL_VIDEODRIVER LSAN_OPTIONS
exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$1" --gtest_filter='Xvfb*'
