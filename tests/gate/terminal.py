"""The tool run with its stderr on a terminal, as a person runs it."""
import os
import pty
import subprocess


def stderr_on_a_terminal(command):
    """(the finished process, everything it wrote to the terminal). A
    terminal hands its output over in pieces, so it is read to the end."""
    master, slave = pty.openpty()
    p = subprocess.run(command, stdout=subprocess.PIPE, stderr=slave, timeout=120)
    os.close(slave)
    chunks = []
    while True:
        try:
            chunk = os.read(master, 65536)
        except OSError:  # EIO: the terminal's other end is closed and its output all read
            break
        if not chunk:
            break
        chunks.append(chunk)
    os.close(master)
    return p, b"".join(chunks).decode()
