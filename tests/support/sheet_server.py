#!/usr/bin/env python3
"""A scripted HTTPS server on 127.0.0.1 for the request and window tests.

Usage:
  sheet_server.py --cert FILE --key FILE [--port N] [--sheet FILE]
                  [--mode NAME] [--sequence NAME,NAME,...] [--raw-stall | --no-accept]
                  [--demand-client-cert 1.2|1.3]

  --port N        listen on port N; 0 (the default) picks a free port.
  --cert/--key    the server certificate and key (PEM).
  --sheet FILE    the rate sheet served as the sheet (default: ../data/rate_sheet_19.csv
                  next to this script).
  --mode NAME     what /xrt/flcsv/0/day answers at start (default "sheet").
  --sequence L    comma-separated modes that the next requests of /xrt/flcsv/0/day
                  consume one each; the last one then stays.
  --raw-stall     accept TCP connections and never speak, not even the TLS
                  handshake (every path is unreachable in this mode).
  --no-accept     listen with a full backlog and never accept, so that new TCP
                  connections are never established (the cert is not used).
  --demand-client-cert V
                  speak at most TLS version V and refuse every client that shows
                  no certificate: under 1.2 within the handshake, under 1.3 with
                  a "certificate required" alert after the client's Finished.

The first line on standard output is "PORT <n>", flushed, once the socket listens.
The server ends by itself when the process that started it ends.

Paths:
  /sheet                the sheet file, with Content-Length
  /echo                 200 whose body is the request line and headers as received
  /html                 200 with an HTML page
  /empty204             204 without a body
  /status/<code>        that status with a 50 MiB body (?size=N for another size)
  /redirect/<n>/<rest>  302 to /redirect/<n-1>/<rest>, the last one to /<rest>
  /redirect-http        302 to the sheet over plain http
  /redirect-relative    302 to the sheet by the relative reference "sheet"
  /redirect-location?to=L
                        302 whose Location is L exactly (percent-decoded from the query)
  /slow-redirect/<n>    waits 3 s, then 302 to /slow-redirect/<n-1>; /slow-redirect/0 is
                        the sheet at once
  /redirect-to/<port>/<rest>
                        302 to https://127.0.0.1:<port>/<rest>
  /status-location/<code>
                        that status with a Location header (to /status/500) and the
                        sheet as its body
  /bytes/<n>?chunked=1  exactly n bytes of sheet-like ASCII filler; chunked=1 sends
                        it chunked (no Content-Length), 0 (the default) does not
  /badutf8              200 whose body holds an invalid UTF-8 byte (0xFF)
  /slowbody             the head at once, then one body byte a second for 15 s
  /stall                reads the request and never answers (60 s)
  /badstatus            a status line without a status code
  /badheader            a valid status line followed by a malformed header line
  /longheader           a valid status line followed by one header line of 300 KB
  /longstatus           a status line of 300 KB
  /manyheaders/<n>      a 200 without a body whose head is exactly n bytes (n >= 73), all
                        in ordinary header lines of 35 bytes (the last one longer)
  /xrt/flcsv/0/day      answers as the current mode says

Modes of /xrt/flcsv/0/day: sheet, html, empty204, badutf8, status404, status503
(with a small body), hold (kept open until the mode changes or /control/release,
at most 60 s, then answered by the new mode, or with the sheet if the mode is
still hold), stall (never answered, 60 s).

Control (over the same HTTPS port):
  /control/mode/<name>        sets the mode; releases held requests
  /control/sequence/<a>,<b>   the next requests answer a, then b, and b stays;
                              releases held requests (they answer a)
  /control/release            answers the held requests with the current mode
  /control/count              how many requests /xrt/flcsv/0/day has received
  /control/last-sent          waits (at most 5 s) until every non-control request
                              has ended, then answers the number of body bytes the
                              last one managed to send
"""

import argparse
import http.server
import os
import socket
import socketserver
import ssl
import sys
import threading
import time
from urllib.parse import urlsplit, parse_qs

MIB = 1024 * 1024
FILLER_HEAD = b"Currency,Rate,Cash,Buying,Spot,Selling\r\n"
FILLER_ROW = b"USD,Buying,32.00000,32.10000,32.20000,32.42500\r\n"
MODES = ("sheet", "html", "empty204", "badutf8", "status404", "status503", "hold", "stall")
HTML_PAGE = (b"<!DOCTYPE html>\n<html><head><title>Maintenance</title></head>"
             b"<body><p>Service unavailable.</p></body></html>\n")


class State:
    def __init__(self, mode, sequence):
        self.lock = threading.Condition()
        self.mode = mode
        self.sequence = list(sequence)
        self.generation = 0  # bumped to release held requests
        self.day_requests = 0
        self.started = 0
        self.finished = 0
        self.last_sent = 0

    def next_mode(self):
        with self.lock:
            self.day_requests += 1
            if self.sequence:
                self.mode = self.sequence.pop(0)
            return self.mode

    def set_modes(self, modes):
        with self.lock:
            # Held requests answer with the first mode; new requests consume
            # the whole list from its start.
            self.mode = modes[0]
            self.sequence = list(modes)
            self.generation += 1
            self.lock.notify_all()


def filler(n):
    """Exactly n bytes: a header line, then whole rows, cut at n."""
    out = bytearray(FILLER_HEAD)
    while len(out) < n:
        out += FILLER_ROW
    return bytes(out[:n])


def head_of_size(n):
    """A 200 head without a body of exactly n bytes, in lines of 35 bytes."""
    start, end = b"HTTP/1.1 200 OK\r\n", b"Content-Length: 0\r\n\r\n"
    room = n - len(start) - len(end)
    count, spare = divmod(room, 35)
    lines = [b"X-Filler-%05d: abcdefghijklmnopq\r\n" % i for i in range(count)]
    lines[-1] = lines[-1][:-2] + b"q" * spare + b"\r\n"  # the last line takes the rest
    return start + b"".join(lines) + end


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "SheetServer"
    sys_version = ""

    def log_message(self, format, *args):  # quiet: stdout carries the port line only
        pass

    def do_GET(self):
        url = urlsplit(self.path)
        state = self.server.state
        if url.path.startswith("/control/"):
            self.control(url.path[len("/control/"):])
            return
        with state.lock:
            state.started += 1
        self.sent = 0
        try:
            self.route(url.path, parse_qs(url.query))
        except (OSError, ssl.SSLError):
            pass  # the client went away; what was sent is counted
        finally:
            with state.lock:
                state.finished += 1
                state.last_sent = self.sent
                state.lock.notify_all()
        self.close_connection = True

    # -- building blocks -------------------------------------------------

    def head(self, code, length=None, content_type="text/plain; charset=utf-8", extra=()):
        self.send_response(code)
        self.send_header("Content-Type", content_type)
        if length is not None:
            self.send_header("Content-Length", str(length))
        for name, value in extra:
            self.send_header(name, value)
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.flush()

    def body(self, data):
        view = memoryview(data)
        step = 64 * 1024
        for start in range(0, len(view), step):
            self.wfile.write(view[start:start + step])
            self.sent += min(step, len(view) - start)
        self.wfile.flush()

    def reply(self, code, data, content_type="text/plain; charset=utf-8"):
        self.head(code, len(data), content_type)
        self.body(data)

    def base(self):
        return "https://%s" % self.headers.get("Host", "127.0.0.1:%d" % self.server.server_port)

    # -- the scripted paths ------------------------------------------------

    def route(self, path, query):
        parts = path.strip("/").split("/")
        if path == "/sheet":
            self.reply(200, self.server.sheet, "text/csv")
        elif path == "/echo":
            lines = [self.requestline] + ["%s: %s" % item for item in self.headers.items()]
            self.reply(200, ("\r\n".join(lines) + "\r\n").encode("latin-1"))
        elif path == "/html":
            self.reply(200, HTML_PAGE, "text/html")
        elif path == "/empty204":
            self.head(204)
        elif parts[0] == "status" and len(parts) == 2:
            self.big_status(int(parts[1]), int(query.get("size", [50 * MIB])[0]))
        elif parts[0] == "redirect" and len(parts) >= 3:
            count, rest = int(parts[1]), "/".join(parts[2:])
            target = "/%s" % rest if count <= 1 else "/redirect/%d/%s" % (count - 1, rest)
            self.head(302, 0, extra=[("Location", self.base() + target)])
        elif parts[0] == "redirect-to" and len(parts) >= 3:
            location = "https://127.0.0.1:%d/%s" % (int(parts[1]), "/".join(parts[2:]))
            self.head(302, 0, extra=[("Location", location)])
        elif parts[0] == "status-location" and len(parts) == 2:
            self.head(int(parts[1]), len(self.server.sheet), "text/csv",
                      extra=[("Location", self.base() + "/status/500")])
            self.body(self.server.sheet)
        elif path == "/redirect-relative":
            self.head(302, 0, extra=[("Location", "sheet")])
        elif path == "/redirect-location":
            self.head(302, 0, extra=[("Location", query.get("to", [""])[0])])
        elif parts[0] == "slow-redirect" and len(parts) == 2:
            count = int(parts[1])
            if count == 0:
                self.reply(200, self.server.sheet, "text/csv")
            else:
                time.sleep(3)
                self.head(302, 0, extra=[("Location", "/slow-redirect/%d" % (count - 1))])
        elif path == "/redirect-http":
            location = "http://127.0.0.1:%d/sheet" % self.server.server_port
            self.head(302, 0, extra=[("Location", location)])
        elif parts[0] == "bytes" and len(parts) == 2:
            self.bytes_body(int(parts[1]), query.get("chunked", ["0"])[0] == "1")
        elif path == "/badutf8":
            self.reply(200, b"USD,\xff,32.42500\r\n", "text/csv")
        elif path == "/slowbody":
            self.head(200, 15)
            for _ in range(15):
                time.sleep(1)
                self.body(b"x")
        elif path == "/stall":
            time.sleep(60)
        elif path == "/badstatus":
            self.wfile.write(b"HTTP/1.1 OK\r\nContent-Length: 0\r\n\r\n")
            self.wfile.flush()
        elif path == "/badheader":
            self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\x01\x02 no colon\r\n\r\n")
            self.wfile.flush()
        elif path == "/longheader":
            self.wfile.write(b"HTTP/1.1 200 OK\r\nX-Long: " + b"a" * (300 * 1000) +
                             b"\r\nContent-Length: 0\r\n\r\n")
            self.wfile.flush()
        elif parts[0] == "manyheaders" and len(parts) == 2:
            self.wfile.write(head_of_size(int(parts[1])))
            self.wfile.flush()
        elif path == "/longstatus":
            self.wfile.write(b"HTTP/1.1 200 " + b"O" * (300 * 1000) + b"\r\nContent-Length: 0\r\n\r\n")
            self.wfile.flush()
        elif path == "/xrt/flcsv/0/day":
            self.day()
        else:
            self.reply(404, b"no such path\n")

    def big_status(self, code, size):
        self.head(code, size)
        chunk = b"e" * (64 * 1024)
        left = size
        while left > 0:
            piece = chunk[:min(left, len(chunk))]
            self.wfile.write(piece)
            self.sent += len(piece)
            left -= len(piece)
        self.wfile.flush()

    def bytes_body(self, n, chunked):
        data = filler(n)
        if not chunked:
            self.reply(200, data, "text/csv")
            return
        self.head(200, None, "text/csv", extra=[("Transfer-Encoding", "chunked")])
        step = 256 * 1024
        for start in range(0, n, step):
            piece = data[start:start + step]
            self.wfile.write(b"%x\r\n" % len(piece) + piece + b"\r\n")
            self.sent += len(piece)
        self.wfile.write(b"0\r\n\r\n")
        self.wfile.flush()

    def day(self):
        state = self.server.state
        mode = state.next_mode()
        if mode == "hold":
            deadline = time.monotonic() + 60
            with state.lock:
                generation = state.generation
                while state.generation == generation and time.monotonic() < deadline:
                    state.lock.wait(deadline - time.monotonic())
                mode = state.mode if state.mode != "hold" else "sheet"
        if mode == "sheet":
            self.reply(200, self.server.sheet, "text/csv")
        elif mode == "html":
            self.reply(200, HTML_PAGE, "text/html")
        elif mode == "empty204":
            self.head(204)
        elif mode == "badutf8":
            self.reply(200, b"USD,\xff,32.42500\r\n", "text/csv")
        elif mode.startswith("status"):
            self.reply(int(mode[len("status"):]), b"unavailable\n")
        elif mode == "stall":
            time.sleep(60)

    # -- control -------------------------------------------------------------

    def control(self, command):
        state = self.server.state
        parts = command.split("/")
        if parts[0] in ("mode", "sequence") and len(parts) == 2:
            modes = parts[1].split(",")
            if not all(m in MODES for m in modes):
                self.reply(400, b"unknown mode\n")
                return
            state.set_modes(modes)
            self.reply(200, b"ok\n")
        elif parts[0] == "release":
            with state.lock:
                state.generation += 1
                state.lock.notify_all()
            self.reply(200, b"ok\n")
        elif parts[0] == "count":
            with state.lock:
                count = state.day_requests
            self.reply(200, b"%d\n" % count)
        elif parts[0] == "last-sent":
            deadline = time.monotonic() + 5
            with state.lock:
                while state.finished < state.started and time.monotonic() < deadline:
                    state.lock.wait(deadline - time.monotonic())
                sent = state.last_sent
            self.reply(200, b"%d\n" % sent)
        else:
            self.reply(404, b"no such control\n")


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 64

    def finish_request(self, request, client_address):
        # The handshake runs on the connection's own thread, so one stalled
        # client never holds up the others.
        if self.raw_stall:
            time.sleep(60)
            return
        try:
            connection = self.tls.wrap_socket(request, server_side=True)
        except (OSError, ssl.SSLError):
            return  # the client refused our certificate, or went away
        self.RequestHandlerClass(connection, client_address, self)

    def handle_error(self, request, client_address):
        pass  # a client that hangs up is not an error worth printing


def listen_without_accepting(port):
    """Fills a backlog of one with our own connections; later SYNs are dropped."""
    listener = socket.socket()
    listener.bind(("127.0.0.1", port))
    listener.listen(0)
    port = listener.getsockname()[1]
    fillers = []
    for _ in range(3):
        filler_socket = socket.socket()
        filler_socket.setblocking(False)
        try:
            filler_socket.connect(("127.0.0.1", port))
        except BlockingIOError:
            pass
        fillers.append(filler_socket)
    sys.stdout.write("PORT %d\n" % port)
    sys.stdout.flush()
    time.sleep(3600)


def exit_with_parent():
    """A test that crashes must not leave its server behind."""
    parent = os.getppid()

    def watch():
        while os.getppid() == parent:
            time.sleep(0.5)
        os._exit(0)

    threading.Thread(target=watch, daemon=True).start()


def main():
    exit_with_parent()
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description="Scripted HTTPS server for the tests")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--sheet", default=os.path.join(here, "..", "data", "rate_sheet_19.csv"))
    parser.add_argument("--mode", default="sheet", choices=MODES)
    parser.add_argument("--sequence", default="")
    parser.add_argument("--raw-stall", action="store_true")
    parser.add_argument("--no-accept", action="store_true")
    parser.add_argument("--demand-client-cert", choices=("1.2", "1.3"))
    args = parser.parse_args()
    if args.no_accept:
        listen_without_accepting(args.port)
        return

    sequence = [m for m in args.sequence.split(",") if m]
    for mode in sequence:
        if mode not in MODES:
            parser.error("unknown mode in --sequence: %s" % mode)

    server = Server(("127.0.0.1", args.port), Handler)
    server.raw_stall = args.raw_stall
    server.tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    server.tls.load_cert_chain(args.cert, args.key)
    if args.demand_client_cert:
        # Any CA will do: the client shows no certificate at all.
        server.tls.load_verify_locations(os.path.join(os.path.dirname(args.cert), "ca.pem"))
        server.tls.verify_mode = ssl.CERT_REQUIRED
        server.tls.maximum_version = (ssl.TLSVersion.TLSv1_2 if args.demand_client_cert == "1.2"
                                      else ssl.TLSVersion.TLSv1_3)
    with open(args.sheet, "rb") as sheet:
        server.sheet = sheet.read()
    server.state = State(args.mode, sequence)

    sys.stdout.write("PORT %d\n" % server.server_port)
    sys.stdout.flush()
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
