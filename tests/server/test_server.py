"""karvold-server as its clients meet it: a real server process on a real SQLite file and on a
real PostgreSQL (KARVOLD_TEST_PG, a cluster address; the test command starts one)."""
import json
import os
import random
import resource
import select
import socket
import threading
import time
import unittest

from serverlib import (GAMES, PG_URL, Server, StoreSpot, check_all, game_files, sim_verify,
                       variant, wait_for)

HEADER = b"# karvold 1.2.0 recording\n# hiscore 0\n# speed 100\n"
with open(os.path.join(GAMES, "bot-21.rec"), "rb") as f:
    LONG_GAME = f.read()
PLAY = LONG_GAME.split(b"\n", 4)[4]  # the long game's lines after its header


def raw(port, data, timeout=10):
    """Sends data on a fresh socket and reads until the server closes or timeout: the reply."""
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as s:
        s.sendall(data)
        reply = b""
        try:
            while True:
                chunk = s.recv(65536)
                if not chunk:
                    break
                reply += chunk
                if b"\r\n\r\n" in reply and b"Connection: close" not in reply:
                    head, _, rest = reply.partition(b"\r\n\r\n")
                    length = [int(line.split(b":")[1]) for line in head.split(b"\r\n")
                              if line.lower().startswith(b"content-length:")]
                    if length and len(rest) >= length[0]:
                        break
        except socket.timeout:
            pass
    return reply


def status_of(reply):
    return int(reply.split(b" ", 2)[1]) if reply.startswith(b"HTTP/1.1 ") else 0


class ServerCases:
    """Every case, run once on each store (the classes below)."""

    kind = None

    def setUp(self):
        self.spot = StoreSpot(self.kind)
        self.servers = []

    def tearDown(self):
        stops = [server.stop() for server in self.servers]
        self.spot.close()
        for status, said in stops:
            self.assertEqual(status, 0, said)

    def start(self, *extra):
        server = Server(self.spot, *extra)
        self.servers.append(server)
        return server

    def stop(self, server):
        self.servers.remove(server)
        status, said = server.stop()
        self.assertEqual(status, 0, said)

    def test_games_are_verified_with_the_score_the_simulator_proves(self):
        """Each stored game scores what karvold-sim --verify gives, the boards list them best
        first, each game and its recording can be fetched, and --check-all replays them all."""
        server = self.start()
        answers = {}
        for path in game_files():
            with open(path, "rb") as f:
                body = f.read()
            status, game = server.submit(body, "AB_")
            self.assertEqual(status, 201, path)
            score, level, ticks, ended = sim_verify(path)
            self.assertTrue(ended, path)
            self.assertEqual((game["state"], game["score"], game["level"], game["ticks"]),
                             ("verified", score, level, ticks), path)
            self.assertIsNone(game["reason"])
            answers[path] = (game, body)
        for speed in (100, 80, 60):
            status, top = server.json("GET", "/api/v1/top?speed=%d&limit=100" % speed)
            self.assertEqual(status, 200)
            want = sorted((g for g, _ in answers.values() if g["speed"] == speed),
                          key=lambda g: (-g["score"], g["id"]))
            self.assertEqual([g["id"] for g in top["games"]], [g["id"] for g in want])
            self.assertEqual([g["rank"] for g in top["games"]], list(range(1, len(want) + 1)))
        self.assertEqual(answers[os.path.join(GAMES, "bot-6-speed80.rec")][0]["speed"], 80)
        for game, body in answers.values():
            status, again = server.json("GET", "/api/v1/games/%d" % game["id"])
            self.assertEqual((status, again), (200, game))
            status, headers, data = server.request("GET", "/games/%d.rec" % game["id"])
            self.assertEqual((status, data), (200, body))
        self.stop(server)
        status, out, err = check_all(self.spot)
        self.assertEqual(status, 0, out + err)
        self.assertIn("integrity: ok", out)
        self.assertIn("checked %d games: 0 differ" % len(answers), out)

    def test_check_all_finds_a_stored_result_the_rules_do_not_reach(self):
        server = self.start()
        status, game = server.submit(LONG_GAME)
        self.assertEqual(status, 201)
        self.stop(server)
        self.spot.sql("UPDATE games SET score = score + 100 WHERE id = %d" % game["id"])
        status, out, err = check_all(self.spot)
        self.assertEqual(status, 2, out + err)
        self.assertIn("game %d differs: stored verified score %d" % (game["id"], game["score"] + 100),
                      out)

    def test_each_rejection_is_kept_with_its_reason_and_never_listed(self):
        cut = LONG_GAME[:LONG_GAME.rindex(b"\ntick") + 4]
        cases = [
            ("not a recording", b"tick 3\ndown escape\n", "not a recording"),
            ("an empty body", b"", "a cut file"),
            ("a test hook", HEADER + b"down space\ntick\nup space\nlevel 9\ntick 400\n"
             b"down escape\n", "a test hook: line 7"),
            ("a bad line", HEADER + b"down space\ntick\nfly away\ndown escape\n",
             "a bad line: line 6"),
            ("a cut file", cut, "a cut file"),
            ("a game that never ends", HEADER + b"down space\ntick\nup space\ntick 20\n"
             b"down escape\n", "a game that never ends"),
            ("an unknown rules version", HEADER + b"# rules 2\n" + PLAY,
             "an unknown rules version: line 4: made with rules 2"),
            ("a game past the tick cap", HEADER + b"tick 10000001\ndown escape\n",
             "over a cap: line 4: more than 10000000 ticks"),
        ]
        server = self.start()
        for name, body, reason in cases:
            status, game = server.submit(body)
            self.assertEqual(status, 201, name)
            self.assertEqual(game["state"], "rejected", name)
            self.assertIn(reason, game["reason"], name)
            self.assertIsNone(game["rank"], name)
            status, kept = server.json("GET", "/api/v1/games/%d" % game["id"])
            self.assertEqual((status, kept["reason"]), (200, game["reason"]), name)
        status, top = server.json("GET", "/api/v1/top?limit=100")
        self.assertEqual(top["games"], [])
        # "# rules 1" is today's rules, as no line is.
        status, game = server.submit(HEADER + b"# rules 1\n" + PLAY)
        self.assertEqual((status, game["state"], game["score"]), (201, "verified", 12))

    def test_a_replay_past_its_work_cap_is_refused(self):
        # Ten million ticks are far more than a millisecond's work.
        server = self.start("--max-work-ms", "1")
        status, game = server.submit(HEADER + b"down space\ntick\nup space\ntick 9999999\n"
                                     b"down escape\n")
        self.assertEqual((status, game["state"]), (201, "rejected"))
        self.assertIn("over a cap: line 7: more than 1 ms of work", game["reason"])

    def test_reads_are_answered_while_replays_take_their_turns(self):
        """Twenty games of ten million ticks each (a tenth of a second of replay apiece, one
        after another): a board asked for meanwhile is answered before most of them, not after
        them all."""
        server = self.start("--workers", "1", "--submit-workers", "1")
        answered = []

        def submit(n):
            status, game = server.submit(HEADER + b"down space\ntick\nup space\n# %d\n"
                                         b"tick 9999999\ndown escape\n" % n)
            answered.append(status)

        long_ones = [threading.Thread(target=submit, args=(n,)) for n in range(20)]
        for t in long_ones:
            t.start()
        try:
            wait_for(lambda: self.replaying(server), what="a replay under way")
            self.assertEqual(server.json("GET", "/api/v1/top")[0], 200)
            self.assertLess(len(answered), 10)
        finally:
            for t in long_ones:
                t.join()
        self.assertEqual(answered, [201] * 20)

    @staticmethod
    def replaying(server):
        """Whether a thread of the server is running (a replay: nothing else keeps one busy)."""
        task = "/proc/%d/task" % server.process.pid
        for tid in os.listdir(task):
            with open("%s/%s/stat" % (task, tid)) as stat:
                if stat.read().rsplit(")", 1)[1].split()[0] == "R":
                    return True
        return False

    def test_the_same_bytes_twice_are_one_entry(self):
        server = self.start()
        status, first = server.submit(LONG_GAME, "ONE")
        self.assertEqual(status, 201)
        status, second = server.submit(LONG_GAME, "TWO")
        self.assertEqual((status, second), (200, first))
        status, other = server.submit(variant(os.path.join(GAMES, "bot-21.rec"), 1), "TWO")
        self.assertEqual(status, 201)
        self.assertNotEqual(other["id"], first["id"])
        status, top = server.json("GET", "/api/v1/top")
        self.assertEqual([(g["id"], g["initials"], g["rank"]) for g in top["games"]],
                         [(first["id"], "ONE", 1), (other["id"], "TWO", 2)])

    def test_bad_requests_are_refused(self):
        server = self.start()
        for initials in ["", "ABCD", "ab", "A1", "%3Cb%3E", "%3Cscript%3E", "A%27", "%27%3B--",
                         "A%00", "%C3%84", "A+B"]:
            status, body = server.submit(LONG_GAME, initials)
            self.assertEqual(status, 400, initials)
        status, _, _ = server.request("POST", "/api/v1/games", LONG_GAME)
        self.assertEqual(status, 400)
        for initials in ["A", "_?", "%3F%3F%3F", "Z_Z"]:
            status, body = server.submit(variant(os.path.join(GAMES, "bot-3.rec"), len(initials)),
                                         initials)
            self.assertIn(status, (200, 201), initials)
        for path, want in [("/api/v1/top?speed=55", 400), ("/api/v1/top?limit=0", 400),
                           ("/api/v1/top?limit=101", 400), ("/api/v1/top?limit=1e3", 400),
                           ("/api/v1/games/0", 404), ("/api/v1/games/x", 404),
                           ("/api/v1/games/99999", 404), ("/games/1.txt", 404),
                           ("/games/..%2f..%2fetc%2fpasswd.rec", 404), ("/api/v2/top", 404),
                           ("/nothing", 404)]:
            self.assertEqual(server.request("GET", path)[0], want, path)
        self.assertEqual(server.request("DELETE", "/api/v1/top")[0], 405)
        self.assertEqual(server.request("GET", "/api/v1/games")[0], 405)
        # Nothing a client sends reaches the page unescaped: the initials' only marks are _ and ?.
        status, _, page = server.request("GET", "/")
        self.assertEqual(status, 200)
        self.assertIn(b"proven by replay", page)
        self.assertNotIn(b"<script", page)
        self.assertEqual(page.count(b"<tr><td>"), 4)

    def test_bodies_and_headers_past_their_caps(self):
        server = self.start()
        post = b"POST /api/v1/games?initials=ABC HTTP/1.1\r\nHost: x\r\n"
        reply = raw(server.port, post + b"Content-Length: 2147483648\r\n\r\n")
        self.assertEqual(status_of(reply), 413)
        reply = raw(server.port, post + b"Content-Length: %d\r\n\r\n" % (1024 * 1024 + 1) +
                    b"x" * (1024 * 1024 + 1))
        self.assertEqual(status_of(reply), 413)
        reply = raw(server.port, post + b"Transfer-Encoding: chunked\r\n\r\n" +
                    b"80000\r\n" + b"x" * 0x80000 + b"\r\n" + b"80001\r\n" + b"x" * 0x80001 +
                    b"\r\n0\r\n\r\n")
        self.assertEqual(status_of(reply), 413)
        # A body of exactly 1 MB is read (and, being no recording, rejected).
        status, game = server.submit(b"y" * (1024 * 1024))
        self.assertEqual((status, game["state"]), (201, "rejected"))
        reply = raw(server.port, b"GET / HTTP/1.1\r\nHost: x\r\nX-Long: " + b"a" * 9000 +
                    b"\r\n\r\n")
        self.assertEqual(status_of(reply), 431)
        self.assertEqual(status_of(raw(server.port, b"NONSENSE\r\n\r\n")), 400)
        self.assertEqual(server.json("GET", "/api/v1/health")[0], 200)

    def test_a_slow_client_is_cut_off_and_others_are_served(self):
        server = self.start("--request-timeout", "2")
        request = b"GET /api/v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
        with socket.create_connection(("127.0.0.1", server.port), timeout=10) as slow:
            started = time.monotonic()
            reply = b""
            for byte in request:
                # A byte a second, watching for the server's answer meanwhile (the whole request
                # would take 46 s; past 8 s the server has failed to cut it off).
                if time.monotonic() - started > 8:
                    break
                slow.sendall(bytes([byte]))
                ready, _, _ = select.select([slow], [], [], 1.0)
                if ready:
                    reply = slow.recv(4096)
                    break
                self.assertEqual(server.json("GET", "/api/v1/health")[0], 200)
            self.assertEqual(status_of(reply), 408)
            self.assertLess(time.monotonic() - started, 8)

    def test_many_idle_connections_cost_little_and_are_closed(self):
        count = 10000
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        if soft < count + 100:
            resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, count + 200), hard))
        server = self.start("--request-timeout", "3", "--max-connections", str(count + 10))
        before = server.rss_kb()
        idle = []
        try:
            for _ in range(count):
                s = socket.socket()
                s.setblocking(False)
                s.connect_ex(("127.0.0.1", server.port))
                idle.append(s)
            # Every connection is in, and the server still answers.
            self.assertEqual(server.json("GET", "/api/v1/health")[0], 200)
            held = server.rss_kb()
            # (The sanitizers' shadow memory is no cost of the server's own.)
            if os.environ.get("KARVOLD_SANITIZED") != "1":
                self.assertLess(held, 64 * 1024, "server RSS %d kB with %d idle" % (held, count))
                self.assertLess(held - before, 32 * 1024)
            # The server lets each one go after the request timeout.
            poller = select.poll()
            by_fd = {}
            for s in idle:
                poller.register(s, select.POLLIN)
                by_fd[s.fileno()] = s
            open_ones = set(by_fd)
            end = time.monotonic() + 30
            while open_ones and time.monotonic() < end:
                for fd, _ in poller.poll(500):
                    try:
                        closed = by_fd[fd].recv(1) == b""
                    except (BlockingIOError, InterruptedError):
                        closed = False
                    except ConnectionError:
                        closed = True
                    if closed:
                        open_ones.discard(fd)
                        poller.unregister(fd)
            self.assertFalse(open_ones, "%d idle connections still open" % len(open_ones))
        finally:
            for s in idle:
                s.close()

    def test_connections_past_the_cap_are_answered_503(self):
        server = self.start("--max-connections", "8")
        idle = [socket.create_connection(("127.0.0.1", server.port)) for _ in range(8)]
        try:
            wait_for(lambda: status_of(raw(server.port, b"GET / HTTP/1.1\r\n\r\n")) == 503,
                     what="the cap to be reached")
        finally:
            for s in idle:
                s.close()
        wait_for(lambda: server.json("GET", "/api/v1/health")[0] == 200,
                 what="room again after the idle ones went")

    def test_submissions_past_the_rate_are_answered_429(self):
        """On IPv4 and on IPv6 (where the limit counts an address's whole /64)."""
        path = os.path.join(GAMES, "bot-3.rec")
        for host in ("127.0.0.1", "::1"):
            server = Server(self.spot, "--submit-rate", "6", "--submit-burst", "2", host=host)
            self.servers.append(server)
            for n in range(2):
                self.assertEqual(server.submit(variant(path, n + 10 * len(host)))[0], 201, host)
            status, headers, body = server.request("POST", "/api/v1/games?initials=A",
                                                   variant(path, 3))
            self.assertEqual(status, 429, host)
            self.assertGreaterEqual(int(headers["Retry-After"]), 1)
            self.assertEqual(server.json("GET", "/api/v1/top")[0], 200)  # reading is not limited
            self.stop(server)

    def test_the_site_is_served_and_nothing_outside_it(self):
        site = os.path.join(self.spot.scratch.name, "site")
        os.makedirs(os.path.join(site, "sub"))
        with open(os.path.join(site, "index.html"), "w") as f:
            f.write("<p>the page</p>")
        with open(os.path.join(site, "sub", "karvold.wasm"), "wb") as f:
            f.write(b"\0asm")
        secret = os.path.join(self.spot.scratch.name, "secret.txt")
        with open(secret, "w") as f:
            f.write("secret")
        os.symlink(secret, os.path.join(site, "link.txt"))
        server = self.start("--site", site)
        status, headers, body = server.request("GET", "/index.html")
        self.assertEqual((status, body), (200, b"<p>the page</p>"))
        status, headers, body = server.request("GET", "/sub/karvold.wasm")
        self.assertEqual((status, headers["Content-Type"]), (200, "application/wasm"))
        for path in [b"/../secret.txt", b"/sub/../../secret.txt", b"/%2e%2e/secret.txt",
                     b"/sub/%2E%2E/%2e%2e/secret.txt", b"/..%5csecret.txt", b"/index.html%00"]:
            reply = raw(server.port, b"GET " + path + b" HTTP/1.1\r\nHost: x\r\n\r\n")
            self.assertEqual(status_of(reply), 400, path)
            self.assertNotIn(b"secret", reply.split(b"\r\n\r\n", 1)[1])
        self.assertEqual(server.request("GET", "/link.txt")[0], 404)
        self.assertEqual(server.request("GET", "/sub")[0], 404)
        status, game = server.submit(LONG_GAME)
        status, headers, page = server.request("GET", "/")
        self.assertIn(b'<a href="/index.html?replay=/games/%d.rec">watch</a>' % game["id"], page)

    def test_two_servers_on_one_store_take_games_at_once(self):
        """Both servers take games from 16 clients at once, some of them the same bytes sent to
        both; each game is stored once, and both give the same board."""
        servers = [self.start("--submit-rate", "0"), self.start("--submit-rate", "0")]
        path = os.path.join(GAMES, "bot-3.rec")
        bodies = [variant(path, n) for n in range(120)]
        results = []
        lock = threading.Lock()

        def client(n):
            for i in range(n, len(bodies), 16):
                for server in (servers[i % 2], servers[(i + 1) % 2]) if i % 3 == 0 else (servers[i % 2],):
                    status, game = server.submit(bodies[i])
                    with lock:
                        results.append((i, status, game["id"]))

        # Boards answered before the games came (and kept by the workers) must not be served after.
        for server in servers:
            for _ in range(16):
                self.assertEqual(server.json("GET", "/api/v1/top?limit=100")[1]["games"], [])
        threads = [threading.Thread(target=client, args=(n,)) for n in range(16)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        ids = {}
        for i, status, game_id in results:
            self.assertIn(status, (200, 201))
            self.assertEqual(ids.setdefault(i, game_id), game_id, "body %d stored twice" % i)
        self.assertEqual(len(set(ids.values())), len(bodies))
        self.assertEqual(sum(1 for _, status, _ in results if status == 201), len(bodies))
        tops = [s.json("GET", "/api/v1/top?limit=100")[1] for s in servers]
        self.assertEqual(tops[0], tops[1])
        self.assertEqual(len(tops[0]["games"]), 100)
        # The same new bytes sent to both servers at the same moment: one entry, no failure.
        for n in range(20):
            body = variant(os.path.join(GAMES, "bot-97.rec"), n)
            start = threading.Barrier(2)
            answers = []

            def send(server):
                start.wait()
                answers.append(server.submit(body))

            pair = [threading.Thread(target=send, args=(s,)) for s in servers]
            for t in pair:
                t.start()
            for t in pair:
                t.join()
            self.assertEqual(sorted(status for status, _ in answers), [200, 201])
            self.assertEqual(answers[0][1]["id"], answers[1][1]["id"])
        # A game taken by one server is on the other's board at once, whichever of its workers
        # answers, each having answered (and kept) the board before.
        for _ in range(32):
            servers[0].json("GET", "/api/v1/top?limit=100")
        status, best = servers[1].submit(variant(os.path.join(GAMES, "bot-21.rec"), 1))
        self.assertEqual((status, best["rank"]), (201, 1))
        for _ in range(32):
            top = servers[0].json("GET", "/api/v1/top?limit=100")[1]
            self.assertEqual(top["games"][0]["id"], best["id"])

    def test_every_answered_game_survives_a_kill(self):
        """32 clients send 1,000 games; the server is killed with SIGKILL on the way. After a
        restart every game answered 201 is there once, with its bytes, and the store passes its
        integrity check."""
        server = self.start("--submit-rate", "0")
        sources = game_files()
        bodies = [variant(sources[n % len(sources)], n) for n in range(1000)]
        answered = {}
        lock = threading.Lock()
        killed = threading.Event()

        def client(n):
            for i in range(n, len(bodies), 32):
                if killed.is_set():
                    return
                try:
                    status, game = server.submit(bodies[i])
                except (OSError, ValueError, Exception):
                    continue
                if status == 201:
                    with lock:
                        answered[i] = game["id"]

        threads = [threading.Thread(target=client, args=(n,)) for n in range(32)]
        for t in threads:
            t.start()
        wait_for(lambda: len(answered) >= 300, 60, "300 answered games")
        server.kill()
        self.servers.remove(server)
        killed.set()
        for t in threads:
            t.join()
        server = self.start()
        for i, game_id in answered.items():
            status, headers, data = server.request("GET", "/games/%d.rec" % game_id)
            self.assertEqual((status, data), (200, bodies[i]), "game %d" % i)
        rows = self.spot.sql("SELECT count(*), count(DISTINCT hash) FROM games")
        self.assertEqual(rows[0][0], rows[0][1])
        self.assertGreaterEqual(int(rows[0][0]), len(answered))
        if self.kind == "sqlite":
            self.assertEqual(self.spot.sql("PRAGMA integrity_check"), [("ok",)])
        self.stop(server)
        status, out, err = check_all(self.spot)
        self.assertEqual(status, 0, out + err)

    def test_health_and_games_answer_503_while_the_database_is_away(self):
        server = self.start("--db-wait-ms", "500")
        self.assertEqual(server.submit(LONG_GAME)[0], 201)
        away = self.take_database_away()
        try:
            status, headers, body = server.request("POST", "/api/v1/games?initials=A",
                                                   variant(os.path.join(GAMES, "bot-3.rec"), 1))
            self.assertEqual(status, 503)
            self.assertIn("Retry-After", headers)
            if self.health_follows_writes:
                self.assertEqual(server.request("GET", "/api/v1/health")[0], 503)
        finally:
            self.bring_database_back(away)
        wait_for(lambda: server.request("GET", "/api/v1/health")[0] == 200,
                 what="the database back")
        status, game = server.submit(variant(os.path.join(GAMES, "bot-3.rec"), 1))
        self.assertEqual((status, game["state"]), (201, "verified"))


@unittest.skipUnless(os.environ.get("KARVOLD_SERVER"), "KARVOLD_SERVER names the server")
class SqliteServerTest(ServerCases, unittest.TestCase):
    kind = "sqlite"
    # Readers go on in WAL mode under another writer's lock: the table is still served.
    health_follows_writes = False

    def take_database_away(self):
        # Another writer holds the file's lock longer than the server waits for it.
        import sqlite3
        db = sqlite3.connect(self.spot.sqlite_file(), isolation_level=None)
        db.execute("BEGIN EXCLUSIVE")
        db.execute("INSERT INTO schema_version VALUES (0)")
        return db

    def bring_database_back(self, db):
        db.execute("ROLLBACK")
        db.close()


@unittest.skipUnless(os.environ.get("KARVOLD_SERVER") and PG_URL,
                     "KARVOLD_TEST_PG names a PostgreSQL cluster")
class PostgresServerTest(ServerCases, unittest.TestCase):
    kind = "postgres"
    health_follows_writes = True

    def take_database_away(self):
        from serverlib import psql
        psql(PG_URL, "ALTER DATABASE %s ALLOW_CONNECTIONS false" % self.spot.name)
        psql(PG_URL, "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '%s'"
             % self.spot.name)
        return None

    def bring_database_back(self, _):
        from serverlib import psql
        psql(PG_URL, "ALTER DATABASE %s ALLOW_CONNECTIONS true" % self.spot.name)


if __name__ == "__main__":
    unittest.main()
