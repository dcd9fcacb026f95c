#!/usr/bin/env python3
"""The command-line multiplayer game as a player starts it: the built game in
a fresh folder, the repository as its data directory, no window, two computer
players for at most 12 turns, and the end of the scenario ending the program.
A scenario that does not exist, or one whose level cannot be set up, ends it
with 1; a side left to a person, or an option without its value, with 2.
Arguments: the game, the source tree."""
import os
import shutil
import subprocess
import sys
import tempfile

game, source = sys.argv[1:3]
env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")


def fail(message, run=None):
    print("e2e_commandline_ai_game: " + message)
    if run is not None:
        for line in (run.stdout + run.stderr).splitlines()[-40:]:
            print("  game: " + line)
    sys.exit(1)


work = tempfile.mkdtemp(prefix="commandline_ai_game.")
try:
    run = subprocess.run([game, source, "--nogui", "--multiplayer", "--controller1=ai", "--controller2=ai",
                          "--turns=12", "--exit-at-end"], cwd=work, env=env, capture_output=True, text=True,
                         timeout=240)
    if run.returncode != 0:
        fail("the game ended with %d" % run.returncode, run)
    lines = run.stdout.splitlines()
    if not any(line.startswith("Turn ") for line in lines):
        fail("no Turn line", run)
    if not any(line.startswith(" Player ") for line in lines):
        fail("no Player line", run)
    last = lines[-1] if lines else ""
    if not (last.startswith("winner: 1") or last.startswith("winner: 2") or last == "time over (draw)"):
        fail("the last line is '%s'" % last, run)
    if os.path.exists(os.path.join(work, "userdata", "preferences")):
        fail("--nogui wrote the preferences")

    # A scenario that does not exist, and one that exists but cannot be set up: both failures end with 1.
    # Without a window a side left to a person, and an option without its value, are refused with 2.
    computers = ["--controller1=ai", "--controller2=ai"]
    for options, code, said in [(["--scenario=none"], 1, "Could not find scenario 'none'"),
                                (["--parm1=side:0"] + computers, 1, "The game could not be loaded: "),
                                ([], 2, "side 1 is played by a person, which needs a window: give --controller1=ai"),
                                (["--scenario="] + computers, 2, "option '--scenario' needs a value")]:
        failed = subprocess.run([game, source, "--nogui", "--multiplayer"] + options + ["--exit-at-end"], cwd=work,
                                env=env, capture_output=True, text=True, timeout=120)
        if failed.returncode != code or said not in failed.stderr:
            fail("%s ended with %d" % (options, failed.returncode), failed)
    print("e2e_commandline_ai_game: %d turns, '%s'" % (sum(line.startswith("Turn ") for line in lines), last))
finally:
    shutil.rmtree(work, ignore_errors=True)
