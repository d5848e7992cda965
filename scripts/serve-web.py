#!/usr/bin/env python3
"""Serves the browser page's site on a loopback address: each file's .gz as it is where the
browser takes gzip, the types a browser checks (.wasm, the manifest), the build's own folder
cached for good and the rest checked again at every visit.

usage: serve-web.py [--port N] SITE_DIR
"""
import argparse
import http.server
import os
import posixpath
import urllib.parse

TYPES = {
    ".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8",
    ".wasm": "application/wasm", ".webmanifest": "application/manifest+json",
    ".bmp": "image/bmp", ".wav": "audio/wav", ".png": "image/png", ".rec": "text/plain; charset=utf-8",
}


class Handler(http.server.BaseHTTPRequestHandler):
    site = "."

    def file_for(self):
        path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
        parts = [p for p in posixpath.normpath(path).split("/") if p]
        if any(p.startswith(".") for p in parts):
            return None, None
        name = "/".join(parts) or "index.html"
        full = os.path.join(self.site, *name.split("/"))
        if os.path.isdir(full):
            name, full = name + "/index.html", os.path.join(full, "index.html")
        return (name, full) if os.path.isfile(full) else (None, None)

    def answer(self, body_wanted):
        name, full = self.file_for()
        if full is None or full.endswith(".gz"):
            self.send_error(404)
            return
        send = full
        zipped = "gzip" in self.headers.get("Accept-Encoding", "") and os.path.isfile(full + ".gz")
        if zipped:
            send = full + ".gz"
        with open(send, "rb") as f:
            data = f.read()
        self.send_response(200)
        self.send_header("Content-Type", TYPES.get(os.path.splitext(full)[1], "application/octet-stream"))
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Vary", "Accept-Encoding")
        if zipped:
            self.send_header("Content-Encoding", "gzip")
        immutable = name.startswith("b-")
        self.send_header("Cache-Control", "public, max-age=31536000, immutable" if immutable else "no-cache")
        self.end_headers()
        if body_wanted:
            self.wfile.write(data)

    def log_message(self, form, *values):
        pass

    def do_GET(self):
        self.answer(True)

    def do_HEAD(self):
        self.answer(False)


def main():
    parser = argparse.ArgumentParser(description="Serve the karvold page on 127.0.0.1")
    parser.add_argument("--port", type=int, default=8080, help="0 for a free port")
    parser.add_argument("site")
    args = parser.parse_args()
    Handler.site = os.path.abspath(args.site)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    # Port 0 takes a free one: the line says which.
    print("karvold: serving at http://127.0.0.1:%d/ (Ctrl+C stops)" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
