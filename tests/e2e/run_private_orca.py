#!/usr/bin/python3
"""Runs Debian's Orca (/usr/bin/orca, with the arguments given) as the screen reader of the
test's own desktop only, beside any other Orca of the same user.

Orca will not start while another Orca of its user runs anywhere on the machine (the user's
own screen reader, or another run of this test), and its --replace option kills that one.
This runs Orca's own start-up with its look for other Orcas left out, and without taking the
process name "orca", so that the other Orcas' own look does not find this one either.
"""
import runpy
import sys

ORCA = "/usr/bin/orca"

launcher = runpy.run_path(ORCA, run_name="orca_launcher")
start_up = launcher.get("main")
names = getattr(start_up, "__globals__", {})
for needed in ("otherOrcas", "setProcessName"):
    if not callable(names.get(needed)):
        sys.exit(f"{ORCA} has no {needed}(): this Orca starts in a way the test does not know")
names["otherOrcas"] = lambda: []
names["setProcessName"] = lambda name: False
sys.argv = [ORCA] + sys.argv[1:]
sys.exit(start_up())
