"""The web console of the real server, end to end over HTTP, HTTPS and WebSocket: every rule of
its security (password first, session cookie and its flags, origin, own host names, the limit of
five wrong passwords, headers, 404, no secret in any log or output, an open address refused
without a password, a port that cannot be bound) and /metrics."""

import base64
import json
import os
import socket
import subprocess
import unittest

import webrig
from webrig import PASSWORD, Rig, http, login, upgrade

SECURITY_HEADERS = {"x-content-type-options": "nosniff", "referrer-policy": "no-referrer", "x-frame-options": "DENY"}


class WebConsoleSecurity(unittest.TestCase):
    def start(self, **options):
        rig = Rig(**options).start()
        self.addCleanup(rig.stop)
        return rig

    def assertSecurityHeaders(self, headers, what):
        for name, value in SECURITY_HEADERS.items():
            self.assertEqual(headers.get(name), [value], "%s: %s" % (what, name))

    def test_every_path_as_the_rules_say_and_no_secret_anywhere(self):
        rig = self.start()
        self.assertTrue(rig.wait_for_port(), rig.server.transcript())
        port = rig.port
        status, headers, body = http(port, "GET", "/")
        self.assertEqual(status, 200)
        self.assertIn("default-src 'self'", headers["content-security-policy"][0])
        self.assertIn("下载".encode(), body)
        for method, path, expected in [("GET", "/", 200), ("GET", "/console.js", 200), ("GET", "/console.css", 200),
                                       ("GET", "/nothing", 404), ("GET", "/../MainSet.ini", 404),
                                       ("DELETE", "/", 404), ("GET", "/metrics", 401), ("GET", "/console", 401),
                                       ("POST", "/login", 401)]:
            status, headers, _ = http(port, method, path)
            self.assertEqual(status, expected, "%s %s" % (method, path))
            self.assertSecurityHeaders(headers, path)
        # DNS rebinding: a foreign name that points at 127.0.0.1.
        for host in ["rebound.example:%d" % port, "127.0.0.1", "localhost:1"]:
            self.assertEqual(http(port, "GET", "/", host=host)[0], 403, host)
        self.assertEqual(http(port, "GET", "/", host="localhost:%d" % port)[0], 200)

        session = login(port)
        self.assertTrue(session)
        self.assertGreaterEqual(len(session) * 6, 128)
        status, headers, _ = http(port, "POST", "/login", {"Content-Type": "application/x-www-form-urlencoded"},
                                  ("password=" + PASSWORD).encode())
        cookie = headers["set-cookie"][0]
        self.assertRegex(cookie, r"^relvano_session=[A-Za-z0-9_-]{22,}; HttpOnly; SameSite=Strict; Path=/$")
        self.assertSecurityHeaders(headers, "/login")

        own = "http://127.0.0.1:%d" % port
        self.assertEqual(upgrade(port, {"Origin": own})[0], 401, "no session")
        self.assertEqual(upgrade(port, {"Cookie": "relvano_session=forged", "Origin": own})[0], 401)
        self.assertEqual(upgrade(port, {"Cookie": "relvano_session=" + session, "Origin": "http://evil.example"})[0],
                         403)
        self.assertEqual(upgrade(port, {"Cookie": "relvano_session=" + session, "Origin": own},
                                 )[0], 101)
        status, _, hello = upgrade(port, {"Cookie": "relvano_session=" + session})
        self.assertEqual(status, 101, "a client without an Origin (not a browser)")
        self.assertEqual(json.loads(hello)["type"], "hello", hello)

        status, _, text = http(port, "GET", "/metrics", {"Cookie": "relvano_session=" + session})
        self.assertEqual(status, 200)
        metrics = text.decode()
        for line in ['relvano_devices{state="active"} 2', 'relvano_devices{state="stale"} 0',
                     'relvano_download_cells{state="failed"} 0', "relvano_export_last_success_timestamp_seconds 0",
                     "relvano_notifications_waiting 0", "relvano_uploads_total 0",
                     "relvano_replies_delivered_total 0"]:
            self.assertIn(line + "\n", metrics)
        basic = "Basic " + base64.b64encode(("monitor:" + PASSWORD).encode()).decode()
        self.assertEqual(http(port, "GET", "/metrics", {"Authorization": basic})[0], 200)

        self.assertEqual(http(port, "POST", "/logout", {"Cookie": "relvano_session=" + session})[0], 204)
        self.assertEqual(http(port, "GET", "/metrics", {"Cookie": "relvano_session=" + session})[0], 401)
        self.assertEqual(upgrade(port, {"Cookie": "relvano_session=" + session})[0], 401)

        # No secret in a log, the output or the settings.
        rig.server.stop()
        with open(os.path.join(rig.folder, "MainSet.ini"), "rb") as settings:
            stored = settings.read().decode("gb18030")
        self.assertIn("PasswordHash=pbkdf2-sha256$", stored)
        for where, text in [("logs", rig.log_text()), ("output", rig.server.transcript()), ("settings", stored)]:
            self.assertNotIn(PASSWORD, text, where)
            self.assertNotIn(session, text, where)

    def test_sixth_wrong_password_from_one_address_gets_429_basic_authentication_included(self):
        rig = self.start()
        self.assertTrue(rig.wait_for_port())
        form = {"Content-Type": "application/x-www-form-urlencoded"}
        wrong_basic = "Basic " + base64.b64encode(b"x:wrong password").decode()
        for attempt in range(3):
            self.assertEqual(http(rig.port, "POST", "/login", form, b"password=wrong")[0], 401, attempt)
        for attempt in range(2):
            self.assertEqual(http(rig.port, "GET", "/metrics", {"Authorization": wrong_basic})[0], 401, attempt)
        self.assertEqual(http(rig.port, "POST", "/login", form, b"password=wrong")[0], 429)
        self.assertIsNone(login(rig.port), "the right password waits too")

    def test_one_request_a_connection_and_no_body_it_cannot_bound(self):
        rig = self.start()
        self.assertTrue(rig.wait_for_port())
        # A body over 64 KiB or of no stated length is refused before it is read.
        for headers, expected in [({"Content-Length": "1000000000"}, 413), ({"Transfer-Encoding": "chunked"}, 411)]:
            raw = socket.create_connection(("127.0.0.1", rig.port), timeout=webrig.TIMEOUT)
            self.addCleanup(raw.close)
            head = "POST /login HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n" % rig.port
            raw.sendall((head + "".join("%s: %s\r\n" % item for item in headers.items()) + "\r\n").encode())
            self.assertEqual(raw.recv(65536).split(b" ")[1], str(expected).encode(), headers)
        # A connection kept alive gets its answer and is closed: a second request on it, an upgrade
        # without a session here, is never read, so only the listener's checks ever see a request.
        raw = socket.create_connection(("127.0.0.1", rig.port), timeout=webrig.TIMEOUT)
        self.addCleanup(raw.close)
        raw.sendall(("GET / HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n" % rig.port).encode())
        upgrade_request = ("GET /console HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n" % rig.port)
        raw.sendall(upgrade_request.encode())
        answer = b""
        while True:
            chunk = raw.recv(65536)
            if not chunk:
                break
            answer += chunk
        self.assertTrue(answer.startswith(b"HTTP/1.1 200"), answer[:80])
        self.assertIn(b"\r\nConnection: close\r\n", answer.partition(b"\r\n\r\n")[0] + b"\r\n")
        self.assertEqual(answer.count(b"HTTP/1.1 "), 1, "one answer only")

    def test_without_a_password_only_the_page_that_names_set_password_answers(self):
        rig = self.start(password=None)
        self.assertTrue(rig.wait_for_port())
        status, headers, body = http(rig.port, "GET", "/")
        self.assertEqual(status, 200)
        self.assertIn(b"relvano --set-password", body)
        self.assertNotIn(b"<script", body)
        self.assertSecurityHeaders(headers, "/")
        for method, path in [("GET", "/console.js"), ("POST", "/login"), ("GET", "/metrics"), ("GET", "/nothing")]:
            self.assertEqual(http(rig.port, method, path)[0], 403, path)
        self.assertEqual(upgrade(rig.port, {})[0], 403)

    def test_an_open_address_without_a_password_and_a_taken_port_leave_the_server_running_without_it(self):
        taken = socket.socket()
        taken.bind(("127.0.0.1", 0))
        taken.listen()
        self.addCleanup(taken.close)
        for web, why in [(["Listen=0.0.0.0:%d" % webrig.free_port()], "no password is set"),
                         (["Listen=127.0.0.1:%d" % taken.getsockname()[1]], str(taken.getsockname()[1]))]:
            rig = self.start(password=None, web=web)
            rig.server.write("devices")
            self.assertTrue(rig.server.wait_for(r"PDA"), rig.server.transcript())
            rig.server.stop()
            errors = [line for line in rig.log_text().splitlines() if "WebConsole.Listen" in line]
            self.assertEqual(len(errors), 1, rig.log_text())
            self.assertIn(why, errors[0])

    def test_https_with_a_certificate_made_by_openssl(self):
        rig = Rig()
        certificate = os.path.join(rig.folder, "web.crt")
        key = os.path.join(rig.folder, "web.key")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost",
                        "-days", "2", "-keyout", key, "-out", certificate], check=True, capture_output=True)
        rig.web += ["Certificate=web.crt", "Key=" + key]
        rig.start()
        self.addCleanup(rig.stop)
        self.assertTrue(rig.wait_for_port())
        status, headers, body = http(rig.port, "GET", "/", tls=True)
        self.assertEqual(status, 200)
        self.assertSecurityHeaders(headers, "https /")
        status, headers, _ = http(rig.port, "POST", "/login", {"Content-Type": "application/x-www-form-urlencoded"},
                                  ("password=" + PASSWORD).encode(), tls=True)
        self.assertEqual(status, 204)
        self.assertTrue(headers["set-cookie"][0].endswith("; Secure"), headers["set-cookie"])
        session = headers["set-cookie"][0].split(";")[0].split("=", 1)[1]
        own = {"Cookie": "relvano_session=" + session, "Origin": "https://127.0.0.1:%d" % rig.port}
        status, _, hello = upgrade(rig.port, own, tls=True)
        self.assertEqual(status, 101)
        self.assertEqual(json.loads(hello)["type"], "hello", hello)
        own["Origin"] = "http://127.0.0.1:%d" % rig.port
        self.assertEqual(upgrade(rig.port, own, tls=True)[0], 403)
        # Plain HTTP on the HTTPS port gets nothing.
        with self.assertRaises((OSError, ValueError, IndexError)):
            status, _, _ = http(rig.port, "GET", "/")
            if status == 0:
                raise OSError("no answer")


class SetPassword(unittest.TestCase):
    def test_keeps_every_other_line_and_refuses_a_short_password(self):
        rig = Rig()
        self.addCleanup(rig.dir.cleanup)
        path = os.path.join(rig.folder, "MainSet.ini")
        before = "[TCP]\r\nLocalPort=3001\r\n; a note\r\n[Web]\r\nListen=127.0.0.1:8390\r\n[Log]\r\nKeepDays=3\r\n"
        with open(path, "wb") as file:
            file.write(before.encode())
        short = subprocess.run([webrig.RELVANO, "--app-dir", rig.folder, "--set-password"], input=b"1234567\n",
                               capture_output=True)
        self.assertEqual(short.returncode, 1)
        self.assertIn(b"8", short.stderr)
        with open(path, "rb") as file:
            self.assertEqual(file.read().decode(), before)
        done = subprocess.run([webrig.RELVANO, "--app-dir", rig.folder, "--set-password"], input=b"12345678\n",
                              capture_output=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertNotIn(b"12345678", done.stdout + done.stderr)
        with open(path, "rb") as file:
            after = file.read().decode().split("\r\n")
        self.assertEqual([line for line in after if not line.startswith("PasswordHash=")], before.split("\r\n"))
        self.assertEqual(len([line for line in after if line.startswith("PasswordHash=pbkdf2-sha256$")]), 1)


if __name__ == "__main__":
    unittest.main()
