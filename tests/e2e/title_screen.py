#!/usr/bin/env python3
"""The built game in a real window on its own virtual X server, as a player
sees it: the title screen comes up, a menu button lights up under the
pointer, the screenshot hotkey writes its BMP (copied to
<build>/screenshots/title.bmp for a person to open), the tip's Help opens
the help window with no title button left over it, Escape closes it and
Escape quits with 0.
Arguments: the game, the source tree, the screenshots folder."""
import glob
import os
import shutil
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import xdotool  # noqa: E402

xdotool.under_own_xvfb("TITLE_SCREEN_INSIDE")

game, source, shots = sys.argv[1:4]
os.makedirs(shots, exist_ok=True)


def read_bmp(path):
    """(width, height, distinct colours of a sample) of an uncompressed BMP."""
    data = open(path, "rb").read()
    if data[:2] != b"BM":
        raise xdotool.Failure("%s is no BMP" % path)
    offset = struct.unpack("<I", data[10:14])[0]
    width, height = struct.unpack("<ii", data[18:26])
    bits = struct.unpack("<H", data[28:30])[0]
    step = bits // 8
    row = (width * step + 3) // 4 * 4
    colours = set()
    for y in range(0, abs(height), 16):
        line = data[offset + y * row:offset + y * row + width * step]
        for x in range(0, width, 16):
            colours.add(line[x * step:x * step + step])
    return width, abs(height), len(colours)


work = tempfile.mkdtemp(prefix="title_screen.")
log = open(os.path.join(work, "game.log"), "w")
env = xdotool.program_env(source)
game_process = subprocess.Popen([game, source, "-r", "1024x768", "-w"], cwd=work, stdout=log, stderr=log, env=env)
try:
    xdotool.find_window("Korvane", game_process)
    # The menu's first button (Tutorial) at 1024x768: the flat blue of the button picture.
    xdotool.await_pixel(830, 245, lambda r, g, b: b > r + 40 and b > g, timeout=60)
    xdotool.screen_png(os.path.join(shots, "e2e_title_screen.png"))

    # The pointer over Multiplayer lights it up and shows its help line at the bottom.
    xdotool.move(860, 315)
    lit = xdotool.await_pixel(828, 318, lambda r, g, b: b > 150, timeout=10)
    xdotool.screen_png(os.path.join(shots, "e2e_title_screen_hover.png"))

    # The screenshot hotkey.
    xdotool.key("k")
    bmps = []
    for _ in range(40):
        bmps = glob.glob(os.path.join(work, "userdata", "screenshots", "*.bmp"))
        if bmps:
            break
        xdotool.time.sleep(0.25)
    if not bmps:
        raise xdotool.Failure("the screenshot hotkey wrote no BMP")
    xdotool.time.sleep(0.5)
    shutil.copyfile(bmps[0], os.path.join(shots, "title.bmp"))
    width, height, colours = read_bmp(bmps[0])
    if (width, height) != (1024, 768):
        raise xdotool.Failure("the screenshot is %dx%d" % (width, height))
    if colours < 8:
        raise xdotool.Failure("the screenshot is blank: %d colours" % colours)

    # The tip's Help opens the help window over the title: the round button in the corner is gone
    # (the title's own dark hills show there), not drawn over or through the window.
    corner = (983, 728)
    r, g, b = xdotool.pixel(*corner)
    if (r, g, b) != (110, 90, 42):
        raise xdotool.Failure("no consent button in the corner before Help: %s" % ((r, g, b),))
    xdotool.click(394, 521)
    xdotool.await_pixel(*corner, lambda r, g, b: (r, g, b) != (110, 90, 42), timeout=20)
    xdotool.time.sleep(1)
    xdotool.screen_png(os.path.join(shots, "e2e_title_screen_help.png"))
    xdotool.key("Escape")
    xdotool.await_pixel(830, 245, lambda r, g, b: b > r + 40 and b > g, timeout=30)

    xdotool.key("Escape")
    code = xdotool.await_exit(game_process, timeout=20)
    if code != 0:
        raise xdotool.Failure("Escape ended the game with %d" % code)
    print("e2e_title_screen: shown, hovered, saved %dx%d with %d colours, quit with 0" % (width, height, colours))
except xdotool.Failure as e:
    log.close()
    xdotool.give_up("e2e_title_screen", e, game_process, os.path.join(work, "game.log"), "game")
finally:
    log.close()
    shutil.rmtree(work, ignore_errors=True)
