#!/usr/bin/env python3
"""A network game as two players play it: korvaned on a free port, two
games in windows side by side on one virtual X server, each in a folder of
its own with its own preferences (the computer plays each player's side).
Both log in through "Connect to Server"; alice creates the game on the
shallow crossing, bob joins, alice starts it once bob is in; both play to
the end, save their replays and quit. Every step waits on a log line of a
game or of the server, each wait bounded.
Checks: the server logs the game's end, both games end with 0, the two
replays hold one command stream, and each replay, watched headless to its
end by the test peer's replay mode, plays every command and ends in the
same state as the other. The screenshot hotkey's BMPs are copied to
<build>/screenshots/ as network_title, network_lobby, network_setup and
network_ingame.
Arguments: the game, the server, the source tree, the screenshots folder, the test peer."""
import glob
import gzip
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import xdotool  # noqa: E402

# Two 1024x768 windows side by side.
xdotool.under_own_xvfb("NETWORK_GAME_INSIDE", size="2048x768x24")

game, server, source, shots, peer = (os.path.abspath(a) for a in sys.argv[1:6])
os.makedirs(shots, exist_ok=True)
TEST = "e2e_network_game"
# The position of 2p_shallow_crossing in the Create Game screen's map list ("Load Game..." first).
SHALLOW_CROSSING = 6
TURNS = 8


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Program:
    """A started program with its log file."""

    def __init__(self, name, args, cwd, env):
        self.name = name
        self.log_path = os.path.join(work, name + ".log")
        self.log = open(self.log_path, "w")
        self.process = subprocess.Popen(args, cwd=cwd, stdout=self.log, stderr=self.log, env=env)

    def text(self):
        with open(self.log_path, errors="replace") as f:
            return f.read()

    def count(self, pattern):
        return len(re.findall(pattern, self.text()))

    def await_line(self, pattern, timeout, times=1, between=None):
        """Waits until @pattern (a regular expression) is in the log @times times; @between runs each pass."""
        end = time.monotonic() + timeout
        while self.count(pattern) < times:
            if self.process.poll() is not None:
                raise xdotool.Failure("%s ended (code %s) waiting for '%s'" % (self.name, self.process.returncode,
                                                                              pattern))
            if time.monotonic() > end:
                raise xdotool.Failure("%s: no '%s' within %s s" % (self.name, pattern, timeout))
            if between:
                between()
            time.sleep(0.25)


class Player:
    """One game in its window at @x: its folder, its preferences, its screen positions."""

    def __init__(self, login, x, port):
        self.login = login
        self.x = x
        self.dir = os.path.join(work, login)
        os.makedirs(os.path.join(self.dir, "userdata"))
        with open(os.path.join(self.dir, "userdata", "preferences"), "w") as prefs:
            prefs.write('login="%s"\nhost="127.0.0.1:%d"\nclient_type="ai"\nmp_turns="%d"\n'
                        'mp_use_map_settings="no"\nmp_map="%d"\nsave_replays="yes"\n'
                        % (login, port, TURNS, SHALLOW_CROSSING))
        env = dict(xdotool.program_env(source), SDL_VIDEO_WINDOW_POS="%d,0" % x)
        self.program = Program(login, [game, source, "-w", "-r", "1024x768", "--no-delay", "--nosound",
                                       "--log-info=network,engine"], self.dir, env)

    def click(self, x, y):
        # The pointer first: the window takes the keys and buttons of the pointer over it.
        xdotool.move(self.x + x, y)
        xdotool.click(self.x + x, y)

    def key(self, name):
        xdotool.move(self.x + 500, 740)
        xdotool.key(name)

    def screenshot(self, name):
        """The screenshot hotkey; its BMP copied to the screenshots folder as @name.bmp."""
        folder = os.path.join(self.dir, "userdata", "screenshots")
        before = set(glob.glob(os.path.join(folder, "*.bmp")))
        self.key("k")
        end = time.monotonic() + 10
        while time.monotonic() < end:
            new = set(glob.glob(os.path.join(folder, "*.bmp"))) - before
            if new:
                time.sleep(0.5)
                shutil.copyfile(new.pop(), os.path.join(shots, name + ".bmp"))
                return
            time.sleep(0.25)
        raise xdotool.Failure("%s: the screenshot hotkey wrote no BMP for %s" % (self.login, name))

    def replays(self):
        return glob.glob(os.path.join(self.dir, "userdata", "saves", "*replay*"))

    def connect(self):
        """The title screen's Multiplayer, the menu's "Connect to Server", the stored host."""
        self.click(860, 315)
        self.key("Down")
        self.key("Return")
        self.key("Return")
        srv.await_line(r"\t%s\thas logged on" % self.login, 30)


def commands(path):
    """The [command]s of the [replay] of a saved game, without the sent marks of the peer that sent them."""
    text = gzip.open(path, "rt", errors="replace").read()
    start = text.find("\n[replay]\n")
    end = text.find("\n[/replay]\n", start)
    if start < 0 or end < 0:
        raise xdotool.Failure("%s holds no replay" % path)
    body = [line for line in text[start:end].splitlines()[2:] if line.strip() != 'sent="yes"']
    return "\n".join(body).split("\t[command]")


work = tempfile.mkdtemp(prefix="network_game.")
work_kept = False
port = free_port()
srv = Program("korvaned", [server, "-p", str(port), "-c", os.path.join(source, "data", "server.cfg")], work,
              dict(os.environ))
players = []
try:
    srv.await_line(r"Listening on", 20)
    alice = Player("alice", 0, port)
    bob = Player("bob", 1024, port)
    players = [alice, bob]
    for p in players:
        xdotool.await_pixel(p.x + 830, 245, lambda r, g, b: b > r + 40 and b > g, timeout=90)

    alice.screenshot("network_title")
    alice.connect()
    time.sleep(1)
    alice.screenshot("network_lobby")
    # Create Game, then OK: the stored map is the crossing.
    alice.click(238, 18)
    time.sleep(2)
    alice.click(734, 543)
    time.sleep(2)
    alice.screenshot("network_setup")

    bob.connect()
    time.sleep(2)
    # Join the one game listed (pressed again until the list has it); the side chooser takes its first choice.
    srv.await_line(r"\tbob\tjoined game", 30, between=lambda: bob.click(44, 18))
    time.sleep(2)
    bob.key("Return")
    alice.program.await_line(r"sent player data", 20)

    # I'm Ready, pressed again until the game starts.
    def ready():
        if bob.program.count(r"starting game") == 0:
            alice.click(729, 543)
    ready()
    bob.program.await_line(r"received start_game message", 30, between=ready)
    bob.program.await_line(r"starting game", 10)
    srv.await_line(r"\talice\tstarted game", 10)
    time.sleep(3)
    alice.screenshot("network_ingame")

    # The scenario's questions are answered with their first choice until both reach the end.
    def answer():
        for p in players:
            p.key("Return")
    for p in players:
        p.program.await_line(r"beginning end-of-scenario linger", 150, between=answer)

    # Each leaves the finished map and saves its replay.
    for p in players:
        end = time.monotonic() + 30
        while not p.replays():
            if time.monotonic() > end:
                raise xdotool.Failure("%s saved no replay" % p.login)
            p.key("ctrl+e")
            time.sleep(1)
            p.key("Return")
            time.sleep(1)
    srv.await_line(r"ended game:.*game over", 30)

    # The lobby's Quit, then Escape on the title screen.
    for p in players:
        p.click(983, 18)
        time.sleep(1)
        p.key("Escape")
    for p in players:
        code = xdotool.await_exit(p.program.process, timeout=30)
        if code != 0:
            raise xdotool.Failure("%s ended with %d" % (p.login, code))

    # One command stream: each peer's [start] command draws the same numbers from the host's seed, and the
    # side turn that decided the game reaches the other player too.
    streams = [commands(p.replays()[0]) for p in players]
    turns = sum("[end_turn]" in c for c in streams[0])
    if turns < 2:
        raise xdotool.Failure("the replays hold %d side turns" % turns)
    if streams[0] != streams[1]:
        at = next(i for i, (x, y) in enumerate(zip(streams[0] + [""], streams[1] + [""])) if x != y)
        raise xdotool.Failure("the replays differ from command %d of %d and %d: %s against %s"
                              % (at, len(streams[0]), len(streams[1]), (streams[0] + ["(end)"])[at][:300],
                                 (streams[1] + ["(end)"])[at][:300]))

    # Each replay watched headless to its end gives one final state, every command played.
    ends = []
    for p in players:
        out = os.path.join(work, p.login + "_replayed")
        os.makedirs(out)
        try:
            run = subprocess.run([peer, "replay", p.replays()[0], out], capture_output=True, text=True,
                                 timeout=120)
        except subprocess.TimeoutExpired:
            raise xdotool.Failure("%s's replay was still playing after 120 s" % p.login)
        result = open(os.path.join(out, "result")).read() if run.returncode == 0 else ""
        if result != "end":
            raise xdotool.Failure("%s's replay did not play to its end (%d, %s): %s"
                                  % (p.login, run.returncode, result, run.stderr[-2000:]))
        # Each player's record names its own side's controller apart.
        ends.append("".join(line for line in open(os.path.join(out, "state")) if "controller=" not in line))
    if ends[0] != ends[1]:
        raise xdotool.Failure("the two replays end in different states")
    print("%s: played to the end on port %d, %d side turns in one stream, both replays end alike, both ended with 0"
          % (TEST, port, turns))
except xdotool.Failure as e:
    try:
        xdotool.screen_png(os.path.join(shots, "network_failure.png"))
    except (subprocess.SubprocessError, OSError):
        pass
    for p in players:
        if p.program.process.poll() is None:
            p.program.process.kill()
    for p in players:
        print("---- %s (last lines)" % p.login)
        for line in p.program.text().splitlines()[-40:]:
            print("  " + line)
    srv.process.kill()
    srv.process.wait()
    print("---- korvaned")
    for line in srv.text().splitlines()[-20:]:
        print("  " + line)
    print("%s: %s (the games' folders are kept in %s)" % (TEST, e, work))
    work_kept = True
    sys.exit(1)
finally:
    for p in players:
        if p.program.process.poll() is None:
            p.program.process.kill()
            p.program.process.wait()
    if srv.process.poll() is None:
        srv.process.terminate()
        srv.process.wait()
    if not work_kept:
        shutil.rmtree(work, ignore_errors=True)
