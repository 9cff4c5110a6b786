#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into corpus/<target>/: small well-formed inputs and
the broken ones the server must survive. Run it again after changing a seed; libFuzzer mutates
from these. Inputs that once crashed a target are kept in the corpus by hand (crash-* files)."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def crc16(data, crc=0xFFFF):
    for byte in data:
        crc ^= byte << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021) & 0xFFFF if crc & 0x8000 else (crc << 1) & 0xFFFF
    return crc


def message(kind, body=b""):
    head = bytes([kind]) + struct.pack(">H", len(body))
    return b"RL" + head + body + struct.pack(">H", crc16(head + body))


def gbk(text):
    return text.encode("gbk")


def upload(pda, serial, name, content, length=None):
    length = len(content) if length is None else length
    return bytes([0xA0, pda, serial, len(name)]) + name + struct.pack(">H", length) + content


def deliveries(options, frames):
    out = bytes([options])
    for sequence, frame in frames:
        out += bytes([sequence]) + struct.pack(">H", len(frame)) + frame
    return out


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def link_deframer():
    user = message(0x84, struct.pack(">HB", 0x1234, 7) + upload(7, 3, b"O7.TXT", b"order"))
    reg = message(0x85, struct.pack(">IBiH", 9, 3, 12, 0x4321))
    status = message(0x83, struct.pack(">IbII", 1, 2, 15, 60))
    online = message(0x86, struct.pack(">Bi", 11, 0x1A2B))
    init = message(0x81, struct.pack(">i", 1))
    send = message(0x03, struct.pack(">IHB", 5, 0x10, 0) + b"\xA2\x07\x03")
    write("link_deframer", "all-types", b"\x07" + init + user + reg + status + online + send)
    write("link_deframer", "garbage-between", b"\x02" + b"\x00\x13garbageRR" + user + b"RL\x84" + reg)
    bad_crc = bytearray(user)
    bad_crc[-1] ^= 0xFF
    write("link_deframer", "bad-crc-then-good", b"\x00" + bytes(bad_crc) + status)
    write("link_deframer", "unknown-type", b"\xff" + message(0x42, b"xyz") + online)
    write("link_deframer", "short-bodies", b"\x03" + message(0x83, b"\x00") + message(0x85, b"") + message(0x84, b"\x01"))
    write("link_deframer", "truncated", b"\x10" + user[: len(user) - 3])
    write("link_deframer", "huge-length", b"\x00" + b"RL\x84\xff\xff" + b"\x00" * 64 + init)
    write("link_deframer", "hidden-inside", b"\x05" + b"RL\x84\x00\x20" + init + b"\x00" * 40)


def frame_intake():
    login = b"DL" + b" " * 8 + b"waiter01  "
    write("frame_intake", "order", deliveries(0, [(1, upload(7, 3, b"O7.TXT", gbk("2号桌 宫保鸡丁 1")))]))
    write("frame_intake", "login-db", deliveries(1, [(1, upload(5, 1, b"L5.TXT", login))]))
    write("frame_intake", "repeat-and-confirm",
          deliveries(0, [(1, upload(1, 5, b"a.TXT", b"x")), (2, upload(1, 5, b"a.TXT", b"x")),
                         (3, b"\xA3\x01\x05"), (3, b"\xA3\x01\x06")]))
    write("frame_intake", "reply-name", deliveries(0, [(9, upload(7, 2, b"R007.TXT", b"OK"))]))
    for i, name in enumerate([b"..", b".", b"..\\x.TXT", b"../x.TXT", b"/etc/x", b"a:b", b"TXT/../x",
                              b"\x81", b"\xff\xfe", b"a\x00b", b"a\nb", b""]):
        write("frame_intake", "bad-name-%02d" % i, deliveries(0, [(1, upload(2, 1, name, b"content"))]))
    write("frame_intake", "non-gbk-content", deliveries(0, [(1, upload(3, 1, b"c.TXT", b"\x81\xff\x80\x00\xfe"))]))
    write("frame_intake", "oversize-length", deliveries(0, [(1, upload(3, 1, b"c.TXT", b"ab", 16384))]))
    write("frame_intake", "truncated", deliveries(0, [(1, upload(3, 1, b"c.TXT", b"abcdef")[:9])]))
    write("frame_intake", "short-frames", deliveries(0, [(1, b"\xA0"), (2, b""), (3, b"\xA3"), (4, b"\xA2\x01")]))
    write("frame_intake", "oversize-frame", deliveries(0, [(1, upload(4, 1, b"big.TXT", b"x" * 16400))]))
    write("frame_intake", "raw-text", b"\x02" + b"A00703zz4F372E545854")
    write("frame_intake", "raw-text-gbk", b"\x03" + b"A0\xd6\xd0\xce\xc4")


def host_request():
    for i, text in enumerate(["5|12|O5.TXT", "0|0|关闭", "x|y|关闭", "5|12", "70000|1|a", " -3 |+4|a|b|c",
                              "1|2|a\r\n3|4|b\n\n5|6|关闭\r7|8|c", "|||", "", "5|12|\x00", "32767|-32768|z"]):
        data = text.encode("gbk", errors="strict")
        write("host_request", "tcp-%02d" % i, b"\x00" + data)
        write("host_request", "udp-%02d" % i, b"\x01" + data)
    write("host_request", "tcp-non-gbk", b"\x00" + b"5|1\x81|\xff\xfe\x80")


def profile_reader():
    write("profile_reader", "mainset", b"\x00" + gbk("[TCP]\r\nLocalPort=9000\r\nLocalHost=\r\n[Radio]\r\nPort=tcp:127.0.0.1:7000\r\n"))
    write("profile_reader", "chinese", b"\x06" + gbk("[菜品表]\r\n值 = '引号'\r\n[INDEX]\r\n0001=a\r\n"))
    write("profile_reader", "messy", b"\x01" + b"\xef\xbb\xbf; note\n[ tcp ]\nlocalhost = \"x\"\n[TCP]\nLocalHost=y\n[broken\nkey\n=v\n")
    write("profile_reader", "long-value", b"\x05" + b"[DB]\r\nPWD=" + gbk("长") * 200 + b"\r\n")
    write("profile_reader", "no-line-end", b"\x02" + b"[Radio]")
    write("profile_reader", "non-gbk", b"\x04" + b"[UDP]\r\nRemoteHost=\x81\xff\r\n[\x81]\r\n")


def device_table():
    line = lambda number, kind, name, address: ("%-4s%-4s%-6s%-6s%-2s%-20s" % (number, kind, name, address, "1", "")).encode()
    table = line(0, 0, "CD", 0) + b"\r\n" + line(1, 1, "RD", 1) + b"\r\n" + line(7, 3, "PDA", 4660) + b"\r\n"
    write("device_table", "table", b"\x00\x07\x00" + table)
    write("device_table", "new-device", b"\x00\x08\x12" + table)
    write("device_table", "no-last-line-end", b"\x00\x09\x34" + table.rstrip(b"\r\n"))
    write("device_table", "bad-number", b"\x00\x07\x00" + b"x   3   PDA   4660  1 " + b" " * 20 + b"\r\n")
    write("device_table", "short-lines", b"\x00\x07\x00" + b"7\r\n\n\r3\r\n")
    write("device_table", "non-gbk", b"\x00\x07\x00" + b"7   3   \x81\xff  4660  1 \xfe\r\n")
    write("device_table", "empty", b"\x00\x01\x01")


def query_file():
    write("query_file", "select", b"\x00" + gbk("SELECT 类别编码, 类别名称 FROM 类别\r\nsecond line"))
    write("query_file", "empty", b"\x01")
    write("query_file", "blank", b"\x02  \t \r\n")
    write("query_file", "lf-only", b"\x03SELECT 1\nFROM x")
    write("query_file", "non-gbk", b"\x04SELECT '\x81\xff'")


def align_string():
    utf16 = lambda text: text.encode("utf-16-le")
    write("align_string", "left", bytes([8 + 10]) + utf16("宫保鸡丁 x"))
    write("align_string", "right", bytes([0x80 | (8 + 6)]) + utf16("12.50"))
    write("align_string", "cut-wide", bytes([8 + 5]) + utf16("鸡鸡鸡"))
    write("align_string", "crlf", bytes([8 + 4]) + utf16("a\r\nb\rc\n"))
    write("align_string", "unmapped", bytes([8 + 3]) + utf16("€\u00e9\U0001F600") + b"\x00\xd8")
    write("align_string", "amount", bytes([8]) + utf16(" -0.125E+1 "))
    write("align_string", "negative-width", bytes([0]) + utf16("abc"))


def device_health():
    header = b"relvano device health 1\n"
    lines = b"0\t0\t2024-03-15T09:05:07Z\t0\t0\n3\t7\t2024-03-15T09:05:07Z\t21\t20\n3\t12\t\t3\t0\n"
    write("device_health", "book", header + lines)
    write("device_health", "header-only", header)
    write("device_health", "crlf", (header + lines).replace(b"\n", b"\r\n"))
    write("device_health", "no-last-line-end", (header + lines).rstrip(b"\n"))
    write("device_health", "empty", b"")
    write("device_health", "other-version", b"relvano device health 2\n" + lines)
    write("device_health", "device-twice", header + lines + b"3\t7\t\t1\t1\n")
    write("device_health", "bad-fields", header + b"3\t7\t2024-02-30T09:05:07Z\t-1\n3\tx\t\t+1\t99999999999999999999\n")


def headless_commands():
    lines = lambda *texts: "".join(text + "\n" for text in texts).encode("utf-8")
    write("headless_commands", "every-command",
          lines("generate", "download 1,7 0,1", "broadcast 0,7", "devices", "downloads", "resend", "resend 12", "quit"))
    write("headless_commands", "download", lines("download 7 0,1,2,7", "download 1,7,12,300 0,1,2,3,4,5,6,7",
                                                  "download 12,12 7,0,7", "downloads"))
    write("headless_commands", "download-bad",
          lines("download 8 0", "download 7 8", "download 7 -1", "download 7,,1 0", "download x 0", "download 7",
                "download 7 0 1", "download 0x7 0", "download 7; 0", "download", "Download 7 0"))
    write("headless_commands", "broadcast", lines("broadcast 0", "broadcast 0,1,7", "broadcast -1", "broadcast 1;2",
                                                   "broadcast", "broadcast 0 1", "downloads"))
    write("headless_commands", "resend", lines("download 12 0,1,3", "downloads", "resend 12", "resend 1,12",
                                                "resend 70000", "resend -32768", "resend x", "resend 1 2", "resend"))
    write("headless_commands", "update", lines("update", "update 12,1,12", "update 300", "update 7,9", "update 1 2",
                                                "update x", "download 12 0\nupdate 12", "broadcast 0", "update 1"))
    write("headless_commands", "quit-forms", lines("quit", "  quit  \r", "QUIT", "quit now", "quitx", "\tquit", "quit\u3000"))
    write("headless_commands", "generate-forms", lines("generate", "generate", "generate now", "Generate", " generate\r"))
    write("headless_commands", "blank", lines("", " ", "\t\r", "\u3000"))
    write("headless_commands", "signs-and-zeros", lines("download +7 -0", "download 007 00", "download 2147483648 0",
                                                         "download -2147483648 0", "broadcast +0,-0,0007"))
    write("headless_commands", "unicode", lines("download \uff17 \uff10", "download 7\u00a00 0", "download \u0667 0",
                                                 "broadcast \u2212" + "1", "devices\u2028"))
    write("headless_commands", "crlf", b"devices\r\ndownloads\r\nresend\r\n")
    write("headless_commands", "long-list", lines("download " + ",".join(["7"] * 300) + " " + ",".join(["0"] * 300)))
    write("headless_commands", "not-utf8", b"download 7\xff 0\nbroadcast \xc0\xb0\nquit\xed\xa0\x80\n")


def setup_settings():
    def settings(options, main, db=b"SQLServer=db1\r\nDatabase=pos\r\nUID=sa\r\n"):
        return bytes([options, len(db)]) + db + main
    ini = lambda *lines: gbk("\r\n".join(lines) + "\r\n")
    tcp = ["[NotifyMode]", "Mode=SCK", "[Protocol]", "Mode=TCP", "[DeviceSave]", "Mode=TXT"]
    write("setup_settings", "tcp", settings(0, ini(*tcp, "[TCP]", "LocalPort=9500", "LocalHost=", "[Radio]",
                                                    "Port=tcp:127.0.0.1:7000")))
    write("setup_settings", "udp", settings(0, ini("[NotifyMode]", "Mode=SCK", "[Protocol]", "Mode=UDP", "[DeviceSave]",
                                                    "Mode=MDB", "[UDP]", "BindPort=9501", "RemoteHost=pos-host",
                                                    "RemotePort=9502", "[Radio]", "Port=/dev/ttyUSB0")))
    write("setup_settings", "msg", settings(4, ini("[NotifyMode]", "Mode=MSG", "[DeviceSave]", "Mode=MDB", "[Radio]",
                                                    "Port=tcp:[::1]:7000")))
    write("setup_settings", "bad-modes", settings(0, ini("[NotifyMode]", "Mode=sck", "[Protocol]", "Mode=TCP ",
                                                          "[DeviceSave]", "Mode=Txt", "[Radio]", "Port=tcp:host:0")))
    write("setup_settings", "bad-tcp", settings(0, ini(*tcp, "[TCP]", "LocalPort=70000", "LocalHost=no-such-host",
                                                        "[Radio]", "Port=tcp::7000")))
    write("setup_settings", "tcp-signs", settings(0, ini(*tcp, "[TCP]", "LocalPort=+9500", "LocalHost=::1", "[Radio]",
                                                          "Port=  ")))
    write("setup_settings", "bad-udp", settings(0, ini("[NotifyMode]", "Mode=SCK", "[Protocol]", "Mode=UDP", "[UDP]",
                                                        "BindPort=40000", "RemoteHost=", "RemotePort=0")))
    write("setup_settings", "optional", settings(0, ini(*tcp, "[TCP]", "LocalPort=9500", "[Devices]", "StaleMinutes=45",
                                                         "[Notify]", "JournalLimit=1000", "[Upload]", "Durable=1",
                                                         "[Log]", "KeepDays=7")))
    write("setup_settings", "optional-bad", settings(0, ini(*tcp, "[Devices]", "StaleMinutes=half an hour", "[Notify]",
                                                             "JournalLimit=-1", "[Upload]", "Durable=yes", "[Log]",
                                                             "KeepDays=-5")))
    write("setup_settings", "optional-odd", settings(0, ini(*tcp, "[Devices]", "StaleMinutes=0000045", "[Notify]",
                                                             "JournalLimit=+5", "[Upload]", "Durable=-0", "[Log]",
                                                             "KeepDays=+7")))
    write("setup_settings", "damaged", settings(0, b"\xef\xbb\xbf; note\n[notifymode]\nmode = \"SCK\"\n[TCP\n"
                                                     b"LocalPort=9500\n[tcp]\nlocalhost=\x1b[31mred\x07\n[Radio]\n"
                                                     b"Port=" + b"\xd6\xd0" * 200 + b"\x81\n[Log]\nKeepDays"))
    write("setup_settings", "no-mainset", settings(1, b""))
    write("setup_settings", "no-dbset", settings(2, ini(*tcp)))
    write("setup_settings", "no-password", settings(8, ini(*tcp)))
    write("setup_settings", "dbset-keys-missing", settings(0, ini(*tcp), b"SQLServer=\r\nUID=sa\r\n[DB]\r\nDatabase=x\r\n"))
    write("setup_settings", "dbset-own-password", settings(12, ini(*tcp), b"PWD=other\r\nSQLServer=db1\r\n"
                                                                          b"Database=pos\r\nUID=sa\r\n"))


def notify_journal():
    # The first byte: how many waiting notifications are delivered before the restart.
    header = b"relvano notify journal 1\n"
    entries = b"+\t1\t5\t17\tO5.TXT\n+\t2\t6\t-3\t\xe7\x82\xb9\xe8\x8f\x9c|1.TXT\n+\t3\t5\t18\ttab\\there\\\\.TXT\n"
    write("notify_journal", "three-waiting", b"\x01" + header + entries)
    write("notify_journal", "some-done", b"\x00" + header + entries + b"-\t2\n")
    write("notify_journal", "all-done", b"\x05" + header + entries + b"-\t3\n")
    write("notify_journal", "cut-short", b"\x01" + header + entries + b"+\t4\t7\t1\tO7.T")
    write("notify_journal", "damaged-middle", b"\x02" + header + b"+\t1\t5\t17\tO5.TXT\n+\t2\tx\n\0\0\0\n"
                                                         b"+\t3\t6\t1\tO6.TXT\n")
    write("notify_journal", "no-header", b"\x00" + entries)
    write("notify_journal", "out-of-order", b"\x01" + header + b"+\t5\t1\t1\tA.TXT\n+\t4\t1\t2\tB.TXT\n")
    write("notify_journal", "huge-sequence", b"\x00" + header + b"+\t9223372036854775807\t1\t1\tA.TXT\n")
    write("notify_journal", "empty", b"\x00")


def console_messages():
    # The first byte: the size of the pieces the rest arrives in, less one.
    def command(number, line):
        return b'{"type":"command","id":%d,"line":"%s"}\n' % (number, line.encode())
    write("console_messages", "commands", b"\x10" + command(1, "devices") + command(2, "download 7,12 0,1") +
          command(3, "downloads"))
    write("console_messages", "more-commands", b"\x03" + command(4, "generate") + command(5, "resend 7") +
          command(6, "broadcast 1") + command(7, "quit") + command(8, "download 99 0"))
    write("console_messages", "refusals", b"\x00" + b"devices\n[1,2]\n{\"type\":\"nope\",\"id\":5}\n"
          b'{"type":"command","line":"x"}\n{"type":"command","id":"5","line":"x"}\n'
          b'{"type":"command","id":6,"line":[1]}\n{"type":"command","id":1e400,"line":"devices"}\n\n \r\n')
    write("console_messages", "too-long", b"\x40" + command(9, "x" * 300) + command(10, "devices") + b'{"id":11')
    write("console_messages", "non-utf8", b"\x01" + b'{"type":"command","id":12,"line":"\xff\xfe\x81"}\n')


def request_head():
    write("request_head", "get-page", b"GET / HTTP/1.1\r\nHost: localhost:8390\r\n\r\n")
    write("request_head", "upgrade",
          b"GET /console HTTP/1.1\r\nHost: 127.0.0.1:8390\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
          b"Origin: http://127.0.0.1:8390\r\nCookie: a=1; relvano_session=abc\r\n"
          b"Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n")
    write("request_head", "login", b"POST /login HTTP/1.1\r\nHost: [::1]:8390\r\nContent-Length: 17\r\n\r\n"
          b"password=12345678")
    write("request_head", "metrics-basic",
          b"GET /metrics HTTP/1.1\r\nHost: localhost:8390\r\nAuthorization: Basic eDpwYXNzd29yZA==\r\n\r\n")
    write("request_head", "folded", b"GET / HTTP/1.1\r\nHost: a\r\n b\r\n\r\n")
    write("request_head", "two-hosts", b"GET / HTTP/1.1\r\nHost: localhost:8390\r\nHost: evil\r\n\r\n")
    write("request_head", "unfinished", b"GET /console HTTP/1.1\r\nUpgrade: websocket\r\n")


def received_tables():
    header = b"relvano received tables 1\n"
    digest = b"0123456789abcdef" * 4
    lines = b"3\t" + "菜品表".encode() + b"\t" + digest + b"\n7\t" + "客户要求表".encode() + b"\t" + digest + b"\n"
    write("received_tables", "record", header + lines)
    write("received_tables", "header-only", header)
    write("received_tables", "crlf", (header + lines).replace(b"\n", b"\r\n"))
    write("received_tables", "no-last-line-end", (header + lines).rstrip(b"\n"))
    write("received_tables", "empty", b"")
    write("received_tables", "other-version", b"relvano received tables 2\n" + lines)
    write("received_tables", "bad-fields", header + b"-0\tx\t" + digest + b"\n99999\t\xff\t" + digest.upper() + b"\n7\t\t\n")


if __name__ == "__main__":
    link_deframer()
    frame_intake()
    host_request()
    profile_reader()
    device_table()
    device_health()
    query_file()
    align_string()
    headless_commands()
    setup_settings()
    notify_journal()
    console_messages()
    request_head()
    received_tables()
