#!/usr/bin/env python3
"""The one wrapper of xdotool for the end-to-end tests: find a program's
window, move the pointer, click and press keys, every call bounded in time.
Presses are held long enough for a game's 20 ms polls of the key and mouse
state to see them. Screens are read back with xwd (see xwd_png.py). Run as
a program, it makes one call of run() for a test written in C++."""
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
# How long a press is held, and the pause after it.
HOLD = 0.3
SETTLE = 0.5


class Failure(Exception):
    """A step of the test did not happen in time."""


def run(*args, timeout=10):
    """Runs xdotool with @args; its standard output. Fails after @timeout seconds."""
    try:
        done = subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=timeout)
    except subprocess.TimeoutExpired as e:
        raise Failure("xdotool %s did not end within %s s" % (" ".join(args), timeout)) from e
    if done.returncode != 0:
        raise Failure("xdotool %s failed: %s" % (" ".join(args), done.stderr.strip()))
    return done.stdout


def find_window(name, process, timeout=60):
    """The id of the visible window whose title holds @name, once @process (a Popen) shows it."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if process.poll() is not None:
            raise Failure("the program ended (code %s) before its window showed" % process.returncode)
        try:
            found = run("search", "--onlyvisible", "--name", name, timeout=5).split()
        except Failure:
            found = []
        if found:
            return found[0]
        time.sleep(0.25)
    raise Failure("no window named '%s' within %s s" % (name, timeout))


def move(x, y):
    run("mousemove", str(x), str(y))
    time.sleep(SETTLE)


def click(x, y, hold=HOLD):
    """A left click at (@x, @y) of the screen, held for @hold seconds."""
    run("mousemove", str(x), str(y), "mousedown", "1")
    time.sleep(hold)
    run("mouseup", "1")
    time.sleep(SETTLE)


def key(name, hold=HOLD):
    """Presses the key @name (an X keysym name: Escape, k, Return) for @hold seconds."""
    run("keydown", name)
    time.sleep(hold)
    run("keyup", name)
    time.sleep(SETTLE)


def screen_png(path):
    """Writes the whole screen as a PNG at @path."""
    dump = subprocess.run(["xwd", "-root", "-silent"], capture_output=True, timeout=20, check=True).stdout
    subprocess.run([sys.executable, os.path.join(HERE, "xwd_png.py"), path], input=dump, timeout=60, check=True)


def pixel(x, y):
    """The screen's pixel at (@x, @y) as (r, g, b)."""
    dump = subprocess.run(["xwd", "-root", "-silent"], capture_output=True, timeout=20, check=True).stdout
    out = subprocess.run([sys.executable, os.path.join(HERE, "xwd_png.py"), "--pixel", str(x), str(y)],
                         input=dump, capture_output=True, timeout=60, check=True).stdout
    return tuple(int(v) for v in out.split())


def await_pixel(x, y, test, timeout=30):
    """Waits until pixel (@x, @y) passes @test(r, g, b); the last pixel read."""
    end = time.monotonic() + timeout
    while True:
        rgb = pixel(x, y)
        if test(*rgb):
            return rgb
        if time.monotonic() > end:
            raise Failure("pixel (%d, %d) is %s after %s s" % (x, y, rgb, timeout))
        time.sleep(0.25)


def await_exit(process, timeout=10):
    """The exit code of @process once it ends; it is killed after @timeout seconds."""
    try:
        return process.wait(timeout=timeout)
    except subprocess.TimeoutExpired as e:
        process.kill()
        process.wait()
        raise Failure("the program did not end within %s s" % timeout) from e


def program_env(source):
    """The environment of a program under test: SDL on X11, no sound, Xlib's lasting allocations not reported."""
    lsan = "suppressions=%s/tests/support/xvfb_lsan.supp" % source
    if os.environ.get("LSAN_OPTIONS"):
        lsan += ":" + os.environ["LSAN_OPTIONS"]
    return dict(os.environ, SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="dummy", LSAN_OPTIONS=lsan)


def give_up(test, error, process, log_path, label):
    """Ends the test @test as failed: @process killed, @error and the program's log (@log_path, lines
    marked @label) printed, exit code 1."""
    if process.poll() is None:
        process.kill()
        process.wait()
    print("%s: %s" % (test, error))
    with open(log_path, errors="replace") as log:
        for line in log:
            print("  %s: %s" % (label, line.rstrip()))
    sys.exit(1)


def tools_missing():
    """The first tool the end-to-end tests need that is not installed, or None."""
    for tool in ("xvfb-run", "xdotool", "xwd"):
        if subprocess.run(["sh", "-c", "command -v " + tool], capture_output=True).returncode != 0:
            return tool
    return None


def under_own_xvfb(marker, size="1024x768x24"):
    """Runs this script again inside an Xvfb of its own unless @marker is set in the environment.
    Exits 77 (skipped) only when the tools are missing or no X server can start."""
    if os.environ.get(marker):
        return
    missing = tools_missing()
    name = os.path.basename(sys.argv[0])
    if missing:
        print("%s: skipped: %s is missing (scripts/setup installs it)" % (name, missing))
        sys.exit(77)
    probe = subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 %s -noreset" % size, "true"], capture_output=True,
                           timeout=60)
    if probe.returncode != 0:
        print("%s: skipped: the virtual X server (Xvfb) cannot start here" % name)
        sys.exit(77)
    env = dict(os.environ, **{marker: "1"})
    os.execvpe("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 %s -noreset" % size, sys.executable,
                            *sys.argv], env)


if __name__ == "__main__":
    # For the test programs in C++: "xdotool.py run <xdotool argument>..." runs one bounded call of run().
    if len(sys.argv) < 3 or sys.argv[1] != "run":
        print("usage: xdotool.py run <xdotool argument>...", file=sys.stderr)
        sys.exit(2)
    try:
        run(*sys.argv[2:])
    except Failure as e:
        print("xdotool.py: %s" % e, file=sys.stderr)
        sys.exit(1)
