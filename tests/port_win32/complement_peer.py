#!/usr/bin/env python3
"""The other end of a Windows test's COM port: a pseudo-terminal whose
tester side the prefix's COMn leads to, answering every byte with its
complement (the unit's acknowledge), while the given command runs.

  complement_peer.py --prefix-dir DIR --port N -- COMMAND...

Exits with the command's status."""
import argparse
import os
import select
import subprocess
import sys
import threading
import tty


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--prefix-dir", required=True)
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("command", nargs=argparse.REMAINDER)
    a = ap.parse_args()
    command = a.command[1:] if a.command[:1] == ["--"] else a.command

    # wine-prefix.sh makes the links; the port's link then leads to our pty.
    here = os.path.dirname(os.path.abspath(__file__))
    scripts = os.path.join(here, "..", "..", "scripts")
    subprocess.run(["bash", os.path.join(scripts, "wine-prefix.sh"), a.prefix_dir],
                   check=True, stdin=subprocess.DEVNULL)
    master, slave = os.openpty()
    # Raw, and the tester side kept open by us too: the master then never
    # reads a hang-up between the tests' openings.
    tty.setraw(slave)
    link = os.path.join(a.prefix_dir, "ports", "com%d" % a.port)
    tmp = link + ".new"
    if os.path.lexists(tmp):
        os.unlink(tmp)
    os.symlink(os.ttyname(slave), tmp)
    os.replace(tmp, link)

    stop = threading.Event()

    def serve():
        while not stop.is_set():
            r, _, _ = select.select([master], [], [], 0.1)
            if not r:
                continue
            try:
                data = os.read(master, 4096)
            except OSError:
                continue
            os.write(master, bytes(0xFF - b for b in data))

    t = threading.Thread(target=serve, daemon=True)
    t.start()
    try:
        status = subprocess.run(command, stdin=subprocess.DEVNULL).returncode
    finally:
        stop.set()
        t.join()
        # Unplugged again: the port leads nowhere once we are gone.
        os.unlink(link)
        os.symlink(os.path.join(a.prefix_dir, "ports", "unplugged%d" % a.port), link)
    sys.exit(status)


if __name__ == "__main__":
    main()
