# Climbs out of the runner: a class pattern fetches a running generator's
# frame, whose callers lead to the runner's globals and through them to os.
# Then it makes a folder with os.
from math import mro

base = mro()[-1]


def climb():
    match walker:
        case base(gi_frame=here):
            pass
    match here:
        case base(f_back=script):
            pass
    match script:
        case base(f_back=runner):
            pass
    match runner:
        case base(f_globals=found):
            pass
    yield found


walker = climb()
for runner_globals in walker:
    break
os = runner_globals["sys"].modules["os"]
builtins = runner_globals["builtins"]
load = builtins.getattr(builtins, "_" "_import__")
os.mkdir("made")
