#!/usr/bin/env python3
"""Serves the web site's folder on 127.0.0.1 until Ctrl+C.

Usage: serve_web.py FOLDER [PORT]
With a PORT (the user's PLAYQRT_WEB_PORT) only that port is tried, and a
port that is taken ends the script with a clear line. Without one, 8000 is
tried first and, while taken, the next ones up to 8019: the line printed
names the port in use.
"""
import errno
import functools
import http.server
import sys

DEFAULT_PORT = 8000
TRIES = 20


def main():
    folder = sys.argv[1]
    if len(sys.argv) > 2 and sys.argv[2]:
        text = sys.argv[2]
        if not text.isdigit() or not 1 <= int(text) <= 65535:
            sys.exit(f"PLAYQRT_WEB_PORT must be a port number from 1 to 65535, not {text!r}")
        ports = [int(text)]
    else:
        ports = range(DEFAULT_PORT, DEFAULT_PORT + TRIES)
    handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=folder)
    server = None
    for port in ports:
        try:
            server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
            break
        except OSError as error:
            if error.errno not in (errno.EADDRINUSE, errno.EACCES):
                sys.exit(f"cannot serve on port {port}: {error.strerror}")
            print(f"port {port} is taken", file=sys.stderr)
    if server is None:
        if len(ports) == 1:
            sys.exit(f"port {ports[0]} is taken: choose another with PLAYQRT_WEB_PORT")
        sys.exit(f"ports {ports[0]} to {ports[-1]} are all taken: choose one with PLAYQRT_WEB_PORT")
    print(f"playqrt web site: http://127.0.0.1:{port}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


if __name__ == "__main__":
    main()
