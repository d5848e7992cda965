"""A real karvold-server process for the tests, on a real SQLite file or a real PostgreSQL."""
import http.client
import json
import os
import signal
import subprocess
import tempfile
import time
import uuid

SERVER = os.environ.get("KARVOLD_SERVER", "karvold-server")
SIM = os.environ.get("KARVOLD_SIM", "karvold-sim")
PG_URL = os.environ.get("KARVOLD_TEST_PG", "")
HERE = os.path.dirname(os.path.abspath(__file__))
GAMES = os.path.join(HERE, "games")


def psql(url, sql):
    subprocess.run(["psql", "-qAtX", "-v", "ON_ERROR_STOP=1", url, "-c", sql], check=True,
                   capture_output=True, text=True, timeout=60)


def psql_value(url, sql):
    done = subprocess.run(["psql", "-qAtX", "-v", "ON_ERROR_STOP=1", url, "-c", sql],
                          check=True, capture_output=True, text=True, timeout=60)
    return done.stdout.strip()


class StoreSpot:
    """Where one test keeps its table: a scratch data folder, or a fresh PostgreSQL database."""

    def __init__(self, kind):
        self.kind = kind
        self.scratch = tempfile.TemporaryDirectory()
        if kind == "sqlite":
            self.args = ["--data", os.path.join(self.scratch.name, "data")]
            self.url = None
        else:
            self.name = "t_" + uuid.uuid4().hex[:12]
            psql(PG_URL, "CREATE DATABASE %s" % self.name)
            self.url = PG_URL.rsplit("/", 1)[0] + "/" + self.name
            self.args = ["--db", self.url]

    def sqlite_file(self):
        return os.path.join(self.scratch.name, "data", "karvold-server.db")

    def sql(self, statement):
        """Runs one statement on the store directly (to tamper with it or read it back)."""
        if self.kind == "sqlite":
            import sqlite3
            db = sqlite3.connect(self.sqlite_file())
            try:
                rows = db.execute(statement).fetchall()
                db.commit()
            finally:
                db.close()
            return rows
        out = psql_value(self.url, statement)
        return [tuple(line.split("|")) for line in out.splitlines()] if out else []

    def close(self):
        if self.kind == "postgres":
            psql(PG_URL, "DROP DATABASE IF EXISTS %s WITH (FORCE)" % self.name)
        self.scratch.cleanup()


class Server:
    """One karvold-server process; stopped by its own pid."""

    def __init__(self, spot, *extra, host="127.0.0.1"):
        self.spot = spot
        self.host = host
        self.process = subprocess.Popen(
            [SERVER, "--listen", ("[%s]:0" if ":" in host else "%s:0") % host, *spot.args, *extra],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        if "listening on" not in line:
            self.process.kill()
            raise RuntimeError("the server did not start: %r %s" %
                               (line, self.process.stderr.read()))
        self.port = int(line.rsplit(":", 1)[1])

    def request(self, method, path, body=None, headers=None, timeout=30):
        connection = http.client.HTTPConnection(self.host, self.port, timeout=timeout)
        try:
            connection.request(method, path, body=body, headers=headers or {})
            response = connection.getresponse()
            data = response.read()
            return response.status, dict(response.getheaders()), data
        finally:
            connection.close()

    def json(self, method, path, body=None):
        status, headers, data = self.request(method, path, body)
        return status, json.loads(data)

    def submit(self, body, initials="ABC"):
        return self.json("POST", "/api/v1/games?initials=" + initials, body)

    def rss_kb(self):
        with open("/proc/%d/status" % self.process.pid) as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return 0

    def stop(self):
        """Stops the server with SIGTERM; returns (exit status, what it said on stderr)."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        said = self.process.stderr.read()
        self.process.stdout.close()
        self.process.stderr.close()
        return self.process.returncode, said

    def kill(self):
        self.process.send_signal(signal.SIGKILL)
        self.process.wait()
        self.process.stdout.close()
        self.process.stderr.close()


def check_all(spot):
    done = subprocess.run([SERVER, "--check-all", *spot.args], capture_output=True, text=True,
                          timeout=300)
    return done.returncode, done.stdout, done.stderr


def sim_verify(path):
    """What karvold-sim --verify says of a recording: (score, level, ticks, ended)."""
    with tempfile.TemporaryDirectory() as scratch:
        done = subprocess.run([SIM, "--verify", path], capture_output=True, text=True,
                              cwd=scratch, timeout=120)
    words = done.stdout.split()
    return int(words[1]), int(words[3]), int(words[5]), words[7] == "yes"


def game_files():
    return sorted(os.path.join(GAMES, name) for name in os.listdir(GAMES)
                  if name.endswith(".rec"))


def variant(path, n):
    """The bytes of a recording with one more comment line: the same game, another entry."""
    with open(path, "rb") as f:
        lines = f.read().split(b"\n", 1)
    return lines[0] + b"\n# copy %d\n" % n + lines[1]


def wait_for(condition, seconds=20, what="a state"):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError("waited %d s for %s" % (seconds, what))
