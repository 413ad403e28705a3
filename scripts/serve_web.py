"""Serves a built web folder on this machine only, as a static host would: files
as they are, with the text, scripts and WebAssembly gzip-compressed for a browser
that accepts it (the module is sent as it is, so its announced length is its
own). Ctrl+C stops it.

Usage: serve_web.py DIR PORT
"""

import functools
import gzip
import http.server
import io
import os
import sys

COMPRESSED = {".html", ".css", ".js", ".wasm", ".ico"}


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".wasm": "application/wasm"}
    # (path, modification time) -> gzip body, so each file is compressed once
    cache = {}

    def send_head(self):
        path = self.translate_path(self.path)
        accepts = "gzip" in self.headers.get("Accept-Encoding", "")
        if not accepts or os.path.isdir(path) or os.path.splitext(path)[1] not in COMPRESSED:
            return super().send_head()
        try:
            stat = os.stat(path)
            key = (path, stat.st_mtime_ns)
            if key not in self.cache:
                with open(path, "rb") as f:
                    self.cache[key] = gzip.compress(f.read(), 9, mtime=0)
        except OSError:
            return super().send_head()
        body = self.cache[key]
        self.send_response(200)
        self.send_header("Content-Type", self.guess_type(path))
        self.send_header("Content-Encoding", "gzip")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Vary", "Accept-Encoding")
        self.end_headers()
        return io.BytesIO(body)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: serve_web.py DIR PORT")
    handler = functools.partial(Handler, directory=sys.argv[1])
    with http.server.ThreadingHTTPServer(("127.0.0.1", int(sys.argv[2])), handler) as server:
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass


if __name__ == "__main__":
    main()
