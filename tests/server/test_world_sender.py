"""The window game's world-table sender (world_probe runs it alone) against a real server: a game
queued is sent and its world rank told; while the server or its database is away the game stays
queued, and the next start sends it; a rejection is told with its reason and not sent again."""
import os
import socket
import subprocess
import tempfile
import unittest

from serverlib import GAMES, Server, StoreSpot

PROBE = os.environ.get("KARVOLD_WORLD_PROBE", "world_probe")


def probe(url, queue, *game):
    done = subprocess.run([PROBE, url, queue, *game], capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    notice, queued = done.stdout.splitlines()
    return notice, int(queued.split()[1])


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


@unittest.skipUnless(os.environ.get("KARVOLD_SERVER"), "KARVOLD_SERVER names the server")
class WorldSenderTest(unittest.TestCase):
    def setUp(self):
        self.spot = StoreSpot("sqlite")
        self.queue = tempfile.mkdtemp(dir=self.spot.scratch.name)
        self.server = None

    def tearDown(self):
        if self.server is not None:
            self.server.stop()
        self.spot.close()

    def test_a_game_is_sent_and_its_rank_told(self):
        self.server = Server(self.spot)
        url = "http://127.0.0.1:%d" % self.server.port
        notice, queued = probe(url, self.queue, "A 1", os.path.join(GAMES, "bot-21.rec"))
        self.assertEqual((notice, queued), ("WORLD RANK 1", 0))
        status, top = self.server.json("GET", "/api/v1/top")
        self.assertEqual([(g["initials"], g["score"]) for g in top["games"]], [("A_?", 12)])

    def test_a_game_waits_while_the_server_is_away(self):
        port = free_port()
        game = os.path.join(GAMES, "bot-3.rec")
        notice, queued = probe("http://127.0.0.1:%d/" % port, self.queue, "ZZ", game)
        self.assertEqual((notice, queued), ("WORLD: OFFLINE - THE GAME IS KEPT", 1))
        self.server = Server(self.spot)
        notice, queued = probe("http://127.0.0.1:%d/" % self.server.port, self.queue)
        self.assertEqual((notice, queued), ("WORLD RANK 1", 0))
        with open(game, "rb") as f:
            sent = f.read()
        status, _, body = self.server.request("GET", "/games/1.rec")
        self.assertEqual((status, body), (200, sent))

    def test_a_game_waits_while_the_database_is_away(self):
        """The server answers 503 while another writer holds its SQLite file: the game stays
        queued, and goes once the database is back."""
        import sqlite3
        self.server = Server(self.spot, "--db-wait-ms", "300")
        url = "http://127.0.0.1:%d" % self.server.port
        db = sqlite3.connect(self.spot.sqlite_file(), isolation_level=None)
        db.execute("BEGIN EXCLUSIVE")
        db.execute("INSERT INTO schema_version VALUES (0)")
        try:
            notice, queued = probe(url, self.queue, "DB", os.path.join(GAMES, "bot-3.rec"))
        finally:
            db.execute("ROLLBACK")
            db.close()
        self.assertEqual((notice, queued), ("WORLD: OFFLINE - THE GAME IS KEPT", 1))
        notice, queued = probe(url, self.queue)
        self.assertEqual((notice, queued), ("WORLD RANK 1", 0))

    def test_a_rejection_is_told_and_not_sent_again(self):
        self.server = Server(self.spot)
        cut = os.path.join(self.queue, "..", "cut.rec")
        with open(os.path.join(GAMES, "bot-97.rec"), "rb") as f:
            data = f.read()
        with open(cut, "wb") as f:
            f.write(data[:len(data) // 2])
        url = "http://127.0.0.1:%d" % self.server.port
        notice, queued = probe(url, self.queue, "BAD", cut)
        self.assertEqual((notice, queued), ("WORLD: REJECTED - A CUT FILE", 0))


if __name__ == "__main__":
    unittest.main()
