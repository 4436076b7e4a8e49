"""An HTTPS server on loopback that stands where the hosted services would.

It gives scripted answers, in order, and records each request. Run as a program, for the C++ tests,
it prints its URL, takes answers as JSON lines on its input and prints requests as JSON lines.
"""

import http.server
import json
import queue
import ssl
import subprocess
import sys
import threading
import time
from pathlib import Path

PATIENCE_S = 30


def make_certificate(folder, name, address):
    """Makes a CA and a server certificate for an IP address; returns the CA, certificate and key."""

    def generate(stem, template, *mode):
        key, certificate, settings = (folder / f"{stem}.{end}" for end in ("key", "pem", "tmpl"))
        settings.write_text(f"cn = {stem}\nexpiration_days = 1\n{template}")
        for arguments in (
            ["--generate-privkey", "--key-type=ecdsa", "--outfile", key],
            [*mode, "--load-privkey", key, "--template", settings, "--outfile", certificate],
        ):
            subprocess.run(["certtool", *arguments], check=True, capture_output=True)
        return certificate, key

    ca, ca_key = generate(f"{name}-ca", "ca\ncert_signing_key\n", "--generate-self-signed")
    signed = ("--generate-certificate", "--load-ca-certificate", ca, "--load-ca-privkey", ca_key)
    return ca, *generate(name, f"tls_www_server\nsigning_key\nip_address = {address}\n", *signed)


class _Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        service = self.server.service
        service.requests.put({
            "method": self.command,
            "path": self.path,
            "headers": {name.lower(): value for name, value in self.headers.items()},
            "body": self.rfile.read(int(self.headers.get("Content-Length", 0))).decode(),
        })
        status, body, headers, seconds_per_byte = service.answers.get(timeout=PATIENCE_S)
        self.send_response(status)
        for name, value in {"Content-Length": len(body), **headers}.items():
            self.send_header(name, value)
        self.end_headers()
        for piece in [bytes([byte]) for byte in body] if seconds_per_byte else [body]:
            self.wfile.write(piece)
            time.sleep(seconds_per_byte)

    do_GET = do_POST

    def log_message(self, *_):
        pass


class WebService:
    def __init__(self, folder):
        self.answers = queue.Queue()
        self.requests = queue.Queue()
        self.ca_file, certificate, key = make_certificate(Path(folder), "service", "127.0.0.1")
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(certificate, key)

        self._server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), _Handler)
        self._server.service = self
        self._server.handle_error = lambda *_: None  # Clients hang up on purpose.
        self._server.socket = tls.wrap_socket(self._server.socket, server_side=True)
        self.url = f"https://127.0.0.1:{self._server.server_port}"
        threading.Thread(target=self._server.serve_forever, daemon=True).start()

    def answer(self, status=200, body="", headers=None, seconds_per_byte=0):
        """Queues the answer to one request, which waits for it if need be."""
        text = body if isinstance(body, str) else json.dumps(body)
        self.answers.put((status, text.encode(), headers or {}, seconds_per_byte))

    def next_request(self):
        return self.requests.get(timeout=PATIENCE_S)

    def close(self):
        self._server.shutdown()
        self._server.server_close()


def main(folder):
    service = WebService(folder)
    print(service.url, service.ca_file, sep="\n", flush=True)

    def print_requests():
        while True:
            print(json.dumps(service.requests.get()), flush=True)

    threading.Thread(target=print_requests, daemon=True).start()
    for line in sys.stdin:
        service.answer(**json.loads(line))


if __name__ == "__main__":
    main(sys.argv[1])
