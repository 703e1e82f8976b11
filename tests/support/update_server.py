#!/usr/bin/env python3
"""A stand-in for the vendor's version-check service, for the editor tests.

Listens on 127.0.0.1 at an ephemeral port (or --port) and answers the plug-in's version check the way a test
asks for. It writes what it sees into a state folder that the test reads:

  port          the port it listens on (written once the socket listens)
  events.log    one line per event, fields separated by tabs:
                  connection
                  tls-failed              <reason>   (HTTPS: the handshake broke off)
                  tls-established                    (HTTPS: the handshake completed)
                  closed-without-request             (the client left before sending a request)
                  request                 <request line>  <header names, comma-separated>  body=<bytes>
                  connection-closed                  (the server is done with the connection)

Behaviours (--mode):
  answer   answer every request with --status (after --redirects hops of 302)
  silent   read the request and never answer; hold the connection until the client gives up
  hold     read the request, then wait until the file "release" appears in the state folder
           before answering like "answer"

The server ends by itself after --lifetime seconds or --max-requests requests, whichever comes
first, so that a test that fails half-way never leaves it behind for long.
Only the Python standard library is used.
"""

import argparse
import http
import os
import select
import socket
import ssl
import sys
import time


def parse_arguments():
    parser = argparse.ArgumentParser()
    parser.add_argument("--state-dir", required=True)
    parser.add_argument("--mode", choices=("answer", "silent", "hold"), default="answer")
    parser.add_argument("--status", type=int, default=202)
    parser.add_argument("--body", default="")
    parser.add_argument("--redirects", type=int, default=0)
    parser.add_argument("--tls-cert", default="")
    parser.add_argument("--tls-key", default="")
    parser.add_argument("--lifetime", type=float, default=20.0)
    parser.add_argument("--max-requests", type=int, default=20)
    parser.add_argument("--port", type=int, default=0, help="a fixed port instead of an ephemeral one")
    return parser.parse_args()


class Server:
    def __init__(self, options):
        self.options = options
        self.deadline = time.monotonic() + options.lifetime
        self.requests_seen = 0
        self.tls = None

        if options.tls_cert:
            self.tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            self.tls.load_cert_chain(options.tls_cert, options.tls_key)

        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", options.port))
        self.listener.listen(8)
        self.port = self.listener.getsockname()[1]

    def time_left(self):
        return max(0.0, self.deadline - time.monotonic())

    def log(self, *fields):
        with open(os.path.join(self.options.state_dir, "events.log"), "a", encoding="utf-8") as log:
            log.write("\t".join(str(field) for field in fields) + "\n")

    def publish_port(self):
        path = os.path.join(self.options.state_dir, "port")
        with open(path + ".tmp", "w", encoding="ascii") as file:
            file.write(str(self.port))
        os.replace(path + ".tmp", path)

    def run(self):
        self.publish_port()

        while self.time_left() > 0 and self.requests_seen < self.options.max_requests:
            readable, _, _ = select.select([self.listener], [], [], min(0.2, self.time_left()))
            if not readable:
                continue

            connection, _ = self.listener.accept()
            self.log("connection")

            try:
                self.serve(connection)
            except (OSError, ValueError) as error:
                self.log("connection-error", repr(error))
            finally:
                connection.close()
                self.log("connection-closed")

    def serve(self, connection):
        connection.settimeout(min(5.0, self.time_left()) or 0.1)

        if self.tls is not None:
            try:
                connection = self.tls.wrap_socket(connection, server_side=True)
            except (ssl.SSLError, OSError) as error:
                self.log("tls-failed", repr(error))
                return

            # Some clients finish the handshake and only then judge the certificate: a client
            # that refuses it closes here without sending its request.
            self.log("tls-established")

        request = self.read_request(connection)
        if request is None:
            return

        _, target = request
        self.requests_seen += 1

        if self.options.mode == "silent":
            self.wait_for_client_to_leave(connection)
            return

        if self.options.mode == "hold":
            release = os.path.join(self.options.state_dir, "release")
            while not os.path.exists(release) and self.time_left() > 0:
                time.sleep(0.01)

        self.answer(connection, target)

    def read_request(self, connection):
        data = b""
        while b"\r\n\r\n" not in data:
            chunk = connection.recv(4096)
            if not chunk:
                self.log("closed-without-request")
                return None
            data += chunk

        head, _, rest = data.partition(b"\r\n\r\n")
        lines = head.decode("latin-1").split("\r\n")
        request_line = lines[0]
        header_names = []
        content_length = 0
        chunked = False

        for line in lines[1:]:
            name, _, value = line.partition(":")
            header_names.append(name.strip().lower())
            if name.strip().lower() == "content-length":
                content_length = int(value.strip() or "0")
            if name.strip().lower() == "transfer-encoding":
                chunked = True

        body = rest
        while len(body) < content_length:
            chunk = connection.recv(4096)
            if not chunk:
                break
            body += chunk

        body_size = len(body) if not chunked else max(len(body), 1)
        self.log("request", request_line, ",".join(header_names), "body=%d" % body_size)

        parts = request_line.split(" ")
        return request_line, parts[1] if len(parts) > 1 else "/"

    def wait_for_client_to_leave(self, connection):
        while self.time_left() > 0:
            readable, _, _ = select.select([connection], [], [], min(0.2, self.time_left()))
            if readable and not connection.recv(4096):
                return

    def answer(self, connection, target):
        hop = 0
        if target.startswith("/hop/"):
            hop = int(target[len("/hop/"):])

        scheme = "https" if self.tls is not None else "http"
        extra = ""

        if hop < self.options.redirects:
            status = 302
            body = b""
            extra = "Location: %s://127.0.0.1:%d/hop/%d\r\n" % (scheme, self.port, hop + 1)
        else:
            status = self.options.status
            body = self.options.body.encode("utf-8")

        reason = http.HTTPStatus(status).phrase if status in http.HTTPStatus._value2member_map_ else "Status"
        head = ("HTTP/1.1 %d %s\r\n" % (status, reason)
                + "Content-Type: text/plain\r\n"
                + "Content-Length: %d\r\n" % len(body)
                + "Connection: close\r\n"
                + extra
                + "\r\n")
        connection.sendall(head.encode("latin-1") + body)


def main():
    options = parse_arguments()
    Server(options).run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
