#!/usr/bin/env python3
"""The built map editor in a real window on its own virtual X server, driven
through the xdotool wrapper as a map maker would. A first run opens the
new-map dialog and cancels it, paints with two brushes, places players 1 and 2, undoes
and redoes, saves as first.map, paints, loads first.map back, paints again
and quits with Escape, Yes and Yes to saving first. A second run cancels the
file chooser on the way out (the editor stays) and quits with No to saving
(no file). Pictures of each step go to the screenshots folder.
Arguments: the editor, the source tree, the screenshots folder.
Exit code 77 (skipped) only when Xvfb, xdotool or xwd are missing."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import xdotool  # noqa: E402

xdotool.under_own_xvfb("EDITOR_WINDOW_INSIDE")

editor, source, shots = sys.argv[1:4]
os.makedirs(shots, exist_ok=True)
top = tempfile.mkdtemp(prefix="editor_window.")
MAPS = os.path.join("userdata", "editor", "maps")


def water(r, g, b):
    return b > r and b > 150


def press(x, y):
    """A click where the pointer has rested: the editor takes the hex under it once a pass."""
    xdotool.run("mousemove", str(x), str(y))
    time.sleep(0.2)
    xdotool.click(x, y)


def paint(x, y):
    """Paints the hex at (@x, @y) and waits for water there. The map reads the button by polling, so a
    press made while the editor is busy drawing is not seen: it is made again, up to three times."""
    for attempt in range(3):
        press(x, y)
        try:
            return xdotool.await_pixel(x, y, water, timeout=5)
        except xdotool.Failure:
            if attempt == 2:
                raise


def keys(*names):
    xdotool.run("key", "--delay", "150", *names, timeout=30)
    time.sleep(0.7)


def shot(name):
    xdotool.screen_png(os.path.join(shots, "editor_window_%s.png" % name))


class Run:
    """One editor process working in @work."""

    def __init__(self, work):
        self.work = work
        os.makedirs(work)
        self.log_path = os.path.join(work, "editor.log")
        self.log = open(self.log_path, "w")
        self.process = subprocess.Popen([editor, "--datadir", source, "-r", "1024x768", "-w"], cwd=work,
                                        stdout=self.log, stderr=self.log, env=xdotool.program_env(source))

    def await_window(self):
        xdotool.find_window("Map Editor", self.process)
        # A new map is grass: green over red and blue.
        xdotool.await_pixel(400, 400, lambda r, g, b: g > r and g > b, timeout=30)

    def maps(self):
        folder = os.path.join(self.work, MAPS)
        return sorted(os.listdir(folder)) if os.path.isdir(folder) else []

    def map_text(self, name):
        with open(os.path.join(self.work, MAPS, name)) as f:
            return f.read()

    def expect_alive(self, what):
        if self.process.poll() is not None:
            raise xdotool.Failure("%s ended the editor" % what)

    def expect_clean_exit(self, what):
        code = xdotool.await_exit(self.process, timeout=10)
        if code != 0:
            raise xdotool.Failure("%s: the editor ended with %d" % (what, code))


def first_run(run):
    # The new-map dialog; the map stays the grass it was when it is cancelled.
    # (Generated maps are random: the dialog's generation is tested in-process.)
    keys("ctrl+n")
    shot("new_map_dialog")
    press(777, 558)  # Cancel
    run.expect_alive("cancelling the new map")
    xdotool.await_pixel(400, 400, lambda r, g, b: g > r and g > b, timeout=10)

    press(915, 587)  # Shallow Water, fifth row of the palette at 1024x768
    paint(400, 400)
    press(953, 180)  # brush 2
    paint(600, 300)
    shot("painted")

    keys("s")  # the starting-position tool
    press(300, 500)
    shot("which_player")
    keys("Down", "Return")  # Player 1
    press(500, 600)
    keys("Down", "Down", "Return")  # Player 2
    shot("players")
    keys("ctrl+z")
    shot("undone")
    keys("ctrl+r")
    shot("redone")

    keys("ctrl+s")
    shot("save_chooser")
    keys("f", "i", "r", "s", "t", "period", "m", "a", "p", "Return")
    shot("map_saved")
    keys("Return")
    if run.maps() != ["first.map"]:
        raise xdotool.Failure("Save did not write first.map alone: %s" % run.maps())
    first = run.map_text("first.map")

    keys("d")  # the draw tool again
    xdotool.run("mousemove", "100", "700")  # the hex under the pointer is drawn brighter
    time.sleep(0.5)
    saved = xdotool.pixel(700, 500)
    paint(700, 500)
    keys("ctrl+o")
    shot("load_chooser")
    keys("Return")
    shot("load_confirm")
    keys("Return")
    xdotool.run("mousemove", "100", "700")
    xdotool.await_pixel(700, 500, lambda *rgb: rgb == saved, timeout=10)
    shot("loaded")

    paint(700, 500)
    # A changed map is not left without asking.
    keys("Escape")
    run.expect_alive("Escape on a changed map")
    shot("quit_question")
    press(500, 416)  # Yes
    run.expect_alive("Yes, before the question whether to save")
    shot("save_question")
    press(596, 416)  # Yes: save first
    run.expect_clean_exit("saving on the way out")
    if run.maps() != ["first.map"]:
        raise xdotool.Failure("the maps folder holds more than first.map: %s" % run.maps())
    last = run.map_text("first.map")
    if last == first:
        raise xdotool.Failure("the change before quitting was not saved")
    for player in (1, 2):
        if not re.search(r"(?:^|,) ?%d [A-Z]" % player, last, re.M):
            raise xdotool.Failure("player %d's position is not in first.map" % player)


def second_run(run):
    press(915, 587)
    paint(400, 400)
    keys("Escape")
    press(500, 416)  # Yes
    press(596, 416)  # Yes: save first, into a file still to be chosen
    shot("second_chooser")
    keys("Escape")  # Cancel
    time.sleep(1)
    run.expect_alive("cancelling the chooser on the way out")
    keys("Escape")
    press(500, 416)  # Yes
    press(665, 416)  # No: quit without saving
    run.expect_clean_exit("No to saving")
    if run.maps():
        raise xdotool.Failure("quitting without saving wrote %s" % run.maps())


run = None
try:
    for name, steps in (("first", first_run), ("second", second_run)):
        run = Run(os.path.join(top, name))
        run.await_window()
        steps(run)
        run.log.close()
    print("editor_window: new map, painted, placed, saved, loaded, quit with and without saving")
except xdotool.Failure as e:
    run.log.close()
    xdotool.give_up("editor_window", e, run.process, run.log_path, "editor")
finally:
    shutil.rmtree(top, ignore_errors=True)
