#!/usr/bin/env python3
"""The built map editor in a real window on its own virtual X server, driven
through the xdotool wrapper as a map maker would: pick Shallow Water in the
palette, paint a hex, press Escape, answer Yes to "Quit Editor". Pictures of
the painted map and of the question go to the screenshots folder.
Arguments: the editor, the source tree, the screenshots folder.
Exit code 77 (skipped) only when Xvfb, xdotool or xwd are missing."""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import xdotool  # noqa: E402

xdotool.under_own_xvfb("EDITOR_WINDOW_INSIDE")

editor, source, shots = sys.argv[1:4]
os.makedirs(shots, exist_ok=True)
work = tempfile.mkdtemp(prefix="editor_window.")
log = open(os.path.join(work, "editor.log"), "w")
env = xdotool.program_env(source)
process = subprocess.Popen([editor, "--datadir", source, "-r", "1024x768", "-w"], cwd=work, stdout=log, stderr=log,
                           env=env)
try:
    xdotool.find_window("Map Editor", process)
    # A new map is grass: green over red and blue.
    xdotool.await_pixel(400, 400, lambda r, g, b: g > r and g > b, timeout=30)

    xdotool.click(915, 587)  # Shallow Water, fifth row of the palette at 1024x768
    xdotool.click(400, 400)
    xdotool.await_pixel(400, 400, lambda r, g, b: b > r and b > 150, timeout=10)
    xdotool.screen_png(os.path.join(shots, "editor_window_painted.png"))

    # A changed map is not left without asking.
    xdotool.key("Escape", hold=0.05)
    xdotool.time.sleep(0.5)
    if process.poll() is not None:
        raise xdotool.Failure("Escape quit a changed map without asking")
    xdotool.screen_png(os.path.join(shots, "editor_window_quit_question.png"))
    xdotool.click(500, 416)  # Yes
    code = xdotool.await_exit(process, timeout=10)
    if code != 0:
        raise xdotool.Failure("the editor ended with %d" % code)
    print("editor_window: painted, asked and quit")
except xdotool.Failure as e:
    log.close()
    xdotool.give_up("editor_window", e, process, os.path.join(work, "editor.log"), "editor")
finally:
    log.close()
    shutil.rmtree(work, ignore_errors=True)
