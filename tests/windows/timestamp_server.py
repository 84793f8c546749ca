"""A throw-away RFC 3161 time-stamp server on 127.0.0.1 for the signing
test: each POSTed request is answered by `openssl ts -reply` with the TSA
certificate and key the given OpenSSL configuration names.

Run as `timestamp_server.py CONFIG PORT_FILE`; it writes the port it listens
on to PORT_FILE and serves until killed.
"""

import http.server
import os
import subprocess
import sys
import tempfile

CONFIG = None


class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        query = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        with tempfile.TemporaryDirectory() as directory:
            query_file = os.path.join(directory, "query.tsq")
            reply_file = os.path.join(directory, "reply.tsr")
            with open(query_file, "wb") as out:
                out.write(query)
            made = subprocess.run(["openssl", "ts", "-reply", "-config", CONFIG, "-queryfile", query_file,
                                   "-out", reply_file], capture_output=True, timeout=30)
            if made.returncode != 0:
                sys.stderr.write(made.stderr.decode(errors="replace"))
                self.send_error(500)
                return
            with open(reply_file, "rb") as reply:
                body = reply.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def main():
    global CONFIG
    CONFIG = sys.argv[1]
    server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
    with open(sys.argv[2] + ".partial", "w") as out:
        out.write(str(server.server_address[1]))
    os.rename(sys.argv[2] + ".partial", sys.argv[2])
    server.serve_forever()


if __name__ == "__main__":
    main()
