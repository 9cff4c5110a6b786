"""The real relvano server with the radio simulator around a temporary application folder, with
its web console on a free port: what the web console's end-to-end and browser tests share."""

import base64
import os
import queue
import random
import re
import socket
import ssl
import subprocess
import tempfile
import threading
import time

BUILD = os.environ.get("RELVANO_BINARY_DIR", os.path.join(os.path.dirname(__file__), "../../build"))
RELVANO = os.path.join(BUILD, "src/app/relvano")
RADIO_SIM = os.path.join(BUILD, "tools/radio-sim/relvano-radio-sim")
TIMEOUT = 20
PASSWORD = "web console test 密码"


def free_port(kind=socket.SOCK_STREAM):
    """A free port; a UDP one below 32768, as [UDP] BindPort must be."""
    if kind == socket.SOCK_STREAM:
        with socket.socket(socket.AF_INET, kind) as probe:
            probe.bind(("127.0.0.1", 0))
            return probe.getsockname()[1]
    for _ in range(200):
        port = random.randint(20000, 32000)
        with socket.socket(socket.AF_INET, kind) as probe:
            try:
                probe.bind(("0.0.0.0", port))
                return port
            except OSError:
                continue
    raise OSError("no free UDP port")


class Child:
    """A child process whose standard output is collected line by line."""

    def __init__(self, arguments, stdin=True):
        self.process = subprocess.Popen(arguments, stdin=subprocess.PIPE if stdin else subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.lines = []
        self.errors = []
        self._new = queue.Queue()
        self._searched = 0
        threading.Thread(target=self._collect, args=(self.process.stdout, self.lines, True), daemon=True).start()
        threading.Thread(target=self._collect, args=(self.process.stderr, self.errors, False), daemon=True).start()

    def _collect(self, stream, lines, signal):
        for raw in stream:
            lines.append(raw.decode("utf-8", "replace").rstrip("\n"))
            if signal:
                self._new.put(None)

    def wait_for(self, pattern, timeout=TIMEOUT):
        """The match of the first line after the last one matched; None after the timeout."""
        deadline = time.monotonic() + timeout
        while True:
            while self._searched < len(self.lines):
                line = self.lines[self._searched]
                self._searched += 1
                match = re.search(pattern, line)
                if match:
                    return match
            left = deadline - time.monotonic()
            if left <= 0 or self.process.poll() is not None and self._searched >= len(self.lines):
                return None
            try:
                self._new.get(timeout=min(left, 0.2))
            except queue.Empty:
                pass

    def write(self, line):
        self.process.stdin.write((line + "\n").encode())
        self.process.stdin.flush()

    def stop(self):
        if self.process.poll() is None:
            try:
                self.write("quit")
                self.process.wait(timeout=10)
            except (OSError, subprocess.TimeoutExpired):
                self.process.kill()
                self.process.wait()
        for stream in (self.process.stdin, self.process.stdout, self.process.stderr):
            if stream:
                stream.close()

    def transcript(self):
        return "\n".join(self.lines + ["-- stderr --"] + self.errors)


class Rig:
    """The radio simulator with PDAs 1 and 2, and the server, its web console on a free port."""

    def __init__(self, web=None, password=PASSWORD, fail_share=None, pdas=("1:0x0101", "2:0x0102")):
        self.dir = tempfile.TemporaryDirectory(prefix="relvano-web-")
        self.folder = self.dir.name
        self.port = free_port()
        self.password = password
        self.pdas = pdas
        self.web = web if web is not None else ["Listen=127.0.0.1:%d" % self.port]
        self.fail_share = fail_share
        self.radio = None
        self.server = None
        os.makedirs(os.path.join(self.folder, "TXT"))
        os.makedirs(os.path.join(self.folder, "Log"))
        for index, name in enumerate(["菜品类别表", "菜品表", "菜品套餐表", "菜品套餐内容表", "推荐菜品表",
                                      "推荐菜品内容表", "退菜理由表", "客户要求表"]):
            with open(os.path.join(self.folder, "TXT", name + ".TXT"), "wb") as data:
                data.write(bytes([0x61 + index]) * 120)

    def start(self):
        arguments = [RADIO_SIM, "--port", "0", "--out", os.path.join(self.folder, "received"), "--air-rate", "0"]
        for pda in self.pdas:
            arguments += ["--pda", pda]
        if self.fail_share:
            arguments += ["--fail-share", str(self.fail_share)]
        self.radio = Child(arguments)
        listening = self.radio.wait_for(r"^listening on (\d+)$")
        assert listening, self.radio.transcript()
        settings = ("[NotifyMode]\r\nMode=SCK\r\n[Protocol]\r\nMode=UDP\r\n[DeviceSave]\r\nMode=TXT\r\n"
                    "[Radio]\r\nPort=tcp:127.0.0.1:%s\r\n[UDP]\r\nRemoteHost=127.0.0.1\r\nRemotePort=%d\r\n"
                    "BindPort=%d\r\n[Web]\r\n%s\r\n") % (listening.group(1), free_port(socket.SOCK_DGRAM),
                                                       free_port(socket.SOCK_DGRAM), "\r\n".join(self.web))
        with open(os.path.join(self.folder, "MainSet.ini"), "wb") as file:
            file.write(settings.encode())
        if self.password:
            done = subprocess.run([RELVANO, "--app-dir", self.folder, "--set-password"],
                                  input=(self.password + "\n").encode(), capture_output=True, timeout=60)
            assert done.returncode == 0, done.stderr
        self.server = Child([RELVANO, "--app-dir", self.folder, "--headless"])
        for pda in self.pdas:
            number = pda.split(":")[0]
            assert self.radio.wait_for(r"^registered PDA %s at .*: accepted" % number), \
                self.radio.transcript() + self.server.transcript()
        return self

    def wait_for_port(self, port=None):
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline:
            try:
                socket.create_connection(("127.0.0.1", port or self.port), timeout=1).close()
                return True
            except OSError:
                time.sleep(0.1)
        return False

    def stop(self):
        for child in (self.server, self.radio):
            if child:
                child.stop()
        self.dir.cleanup()

    def log_text(self):
        """Every file of Log/, decoded loosely."""
        text = []
        for root, _, files in os.walk(os.path.join(self.folder, "Log")):
            for name in files:
                with open(os.path.join(root, name), "rb") as file:
                    text.append(file.read().decode("gb18030", "replace"))
        return "\n".join(text)


def http(port, method, path, headers=None, body=b"", tls=False, host=None):
    """One request over a fresh connection: (status, {lower-case name: [values]}, body)."""
    raw = socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT)
    if tls:
        context = ssl.create_default_context()
        context.check_hostname = False
        context.verify_mode = ssl.CERT_NONE
        raw = context.wrap_socket(raw, server_hostname="localhost")
    lines = ["%s %s HTTP/1.1" % (method, path), "Host: %s" % (host or "127.0.0.1:%d" % port)]
    if "Connection" not in (headers or {}):
        lines.append("Connection: close")
    for name, value in (headers or {}).items():
        lines.append("%s: %s" % (name, value))
    if body:
        lines.append("Content-Length: %d" % len(body))
    raw.sendall(("\r\n".join(lines) + "\r\n\r\n").encode() + body)
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = raw.recv(65536)
        if not chunk:
            break
        data += chunk
    head, _, rest = data.partition(b"\r\n\r\n")
    head_lines = head.decode("latin-1").split("\r\n")
    status = int(head_lines[0].split()[1]) if head_lines[0] else 0
    answer_headers = {}
    for line in head_lines[1:]:
        name, _, value = line.partition(":")
        answer_headers.setdefault(name.strip().lower(), []).append(value.strip())
    length = int(answer_headers.get("content-length", ["0"])[0])
    if status == 101:
        rest = first_text_frame(raw, rest)
    else:
        while len(rest) < length:
            chunk = raw.recv(65536)
            if not chunk:
                break
            rest += chunk
    raw.close()
    return status, answer_headers, rest


def first_text_frame(raw, data):
    """The payload of the first WebSocket frame in data, read on from raw as far as it needs (a
    server's frames are unmasked); None when it is not a whole text frame."""
    def have(size):
        nonlocal data
        while len(data) < size:
            chunk = raw.recv(65536)
            if not chunk:
                return False
            data += chunk
        return True
    if not have(2) or data[0] != 0x81:
        return None
    length, start = data[1] & 0x7F, 2
    if length >= 126:
        start = 4 if length == 126 else 10
        if not have(start):
            return None
        length = int.from_bytes(data[2:start], "big")
    return data[start:start + length] if have(start + length) else None


def login(port, password=PASSWORD, tls=False):
    """The session cookie's value after a right password; None otherwise."""
    status, headers, _ = http(port, "POST", "/login", {"Content-Type": "application/x-www-form-urlencoded"},
                              ("password=" + password).encode(), tls=tls)
    if status != 204:
        return None
    return headers["set-cookie"][0].split(";")[0].split("=", 1)[1]


def upgrade(port, headers, tls=False):
    """A WebSocket upgrade of /console: its status, its headers, and once upgraded the first
    message."""
    request = {"Upgrade": "websocket", "Connection": "Upgrade", "Sec-WebSocket-Version": "13",
               "Sec-WebSocket-Key": base64.b64encode(os.urandom(16)).decode()}
    request.update(headers)
    return http(port, "GET", "/console", request, tls=tls)
