"""Runs karvold-sim for the scenario tests: whole scripts, or tick by tick with a live driver."""
import json
import os
import subprocess
import tempfile

SIM = os.environ.get("KARVOLD_SIM", "karvold-sim")


def run(script, cwd=None, args=()):
    """Runs a whole script; returns (exit status, trace lines as dicts, stderr text)."""
    with tempfile.TemporaryDirectory() as scratch:
        done = subprocess.run([SIM, *args], input=script, text=True, capture_output=True,
                              cwd=cwd or scratch, timeout=120)
    traces = [json.loads(line) for line in done.stdout.splitlines()]
    return done.returncode, traces, done.stderr


class LiveSim:
    """A simulator fed one command at a time, reading the trace lines each command prints."""

    def __init__(self, cwd):
        self.process = subprocess.Popen([SIM], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True, cwd=cwd)
        self.last = None

    def send(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()

    def tick(self):
        self.send("tick")
        self.last = json.loads(self.process.stdout.readline())
        return self.last

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=30)
        return self.process.returncode
