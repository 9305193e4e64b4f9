#!/usr/bin/env python3
"""A local HTTPS server for the updater's tests.

Usage: https_server.py CERT KEY ROOT
Serves the files under ROOT on 127.0.0.1 at a free port and prints the port on its first line.
It stops when its standard input closes. A few paths misbehave on purpose:
  /status/N          answers with status N
  /redirect-http     redirects to an http:// address
  /redirect/NAME     redirects to /NAME over HTTPS
  /stall/N           promises 1 MiB, sends N bytes, then stays silent
  /close/N           promises 1 MiB, sends N bytes, then closes the connection
  /slow/NAME         serves the file NAME in pieces of 64 KiB, 20 ms apart
"""
import http.server
import os
import ssl
import sys
import threading
import time


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_body(self, status, body, extra=()):
        self.send_response(status)
        self.send_header("Content-Length", str(len(body)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        path = self.path.split("?", 1)[0]
        with open(os.path.join(self.server.root, "requests.log"), "a") as log:
            log.write("%s %s %s\n" % (self.path, self.headers.get("User-Agent"),
                                      self.headers.get("Cache-Control")))
        parts = path.strip("/").split("/")
        if parts[0] == "status":
            self.send_body(int(parts[1]), b"not here")
        elif parts[0] == "redirect-http":
            self.send_body(302, b"", [("Location", "http://127.0.0.1:9/update.ini")])
        elif parts[0] == "redirect":
            self.send_body(302, b"", [("Location", "/" + "/".join(parts[1:]))])
        elif parts[0] == "slow" and ".." not in parts:
            with open(os.path.join(self.server.root, *parts[1:]), "rb") as f:
                body = f.read()
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            try:
                for start in range(0, len(body), 65536):
                    self.wfile.write(body[start:start + 65536])
                    self.wfile.flush()
                    time.sleep(0.02)
            except (ConnectionError, ssl.SSLError):
                # The client stopped reading (a cancelled download).
                self.close_connection = True
        elif parts[0] in ("stall", "close"):
            self.send_response(200)
            self.send_header("Content-Length", str(1 << 20))
            self.end_headers()
            self.wfile.write(b"x" * int(parts[1]))
            self.wfile.flush()
            if parts[0] == "stall":
                time.sleep(30)
            self.close_connection = True
        else:
            full = os.path.join(self.server.root, *parts)
            if ".." in parts or not os.path.isfile(full):
                self.send_body(404, b"missing")
                return
            with open(full, "rb") as f:
                self.send_body(200, f.read())


def main():
    cert, key, root = sys.argv[1:4]
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.root = root
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print(server.server_address[1], flush=True)
    sys.stdin.read()
    os._exit(0)


if __name__ == "__main__":
    main()
