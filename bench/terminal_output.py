#!/usr/bin/env python3
"""How much zyk --terminal writes, and whether the intro keeps its frame rate.

Runs `zyk --terminal` for a while in a few settings and prints a table:
  pty, truecolor / 256   -- an 80x25 pseudo-terminal whose every byte is read
                            (and counted) at once
  pty, slow reader       -- the same, read at only --slow-rate bytes a second:
                            zyk must skip pictures, never frames
  tmux                   -- a real terminal emulator (a tmux pane), counted by
                            zyk itself
and, for the pty runs, the CPU zyk took as a share of one core.
The intro's frames should stay at 70.086 a second in every row; the pictures
written may fall behind. zyk counts what it does into the file named by
ZYK_STATS.

usage: bench/terminal_output.py [--zyk PATH] [--seconds N] [--slow-rate BYTES]
"""
import argparse
import fcntl
import os
import pty
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time

RETRACE_HZ = 70.086


def read_stats(path):
    stats = {}
    with open(path) as f:
        for line in f:
            key, _, value = line.rstrip("\n").partition(" ")
            try:
                stats[key] = float(value)
            except ValueError:  # display, drawing, size
                stats[key] = value
    return stats


def run_in_pty(zyk, seconds, colorterm, rate, stats_path):
    """Returns (bytes read during the measured time, its length in seconds, exit code, zyk's CPU seconds)."""
    env = dict(os.environ, ZYK_STATS=stats_path, TERM="xterm-256color", LANG="C.UTF-8")
    for name in ("COLORTERM", "LC_ALL", "LC_CTYPE", "NO_COLOR"):
        env.pop(name, None)
    if colorterm:
        env["COLORTERM"] = colorterm
    pid, fd = pty.fork()
    if pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        os.execve(zyk, [zyk, "--terminal"], env)
    start = time.monotonic()
    received = 0
    allowance = 0.0
    last = start
    while True:
        now = time.monotonic()
        if now - start >= seconds:
            break
        if rate:
            allowance = min(allowance + (now - last) * rate, rate * 0.05)
            last = now
            if allowance < 1:
                time.sleep(0.005)
                continue
        ready, _, _ = select.select([fd], [], [], 0.05)
        if not ready:
            continue
        try:
            chunk = os.read(fd, int(allowance) if rate else 65536)
        except OSError:
            break
        received += len(chunk)
        allowance -= len(chunk)
    measured = time.monotonic() - start
    os.write(fd, b"q")
    while True:  # drain until zyk has gone
        try:
            ready, _, _ = select.select([fd], [], [], 5)
            if not ready or not os.read(fd, 65536):
                break
        except OSError:
            break
    _, status, usage = os.wait4(pid, 0)
    os.close(fd)
    return received, measured, os.waitstatus_to_exitcode(status), usage.ru_utime + usage.ru_stime


def run_in_tmux(zyk, seconds, stats_path, workdir):
    tmux = shutil.which("tmux")
    if not tmux:
        return None
    socket = "zyk-bench-%d" % os.getpid()
    base = [tmux, "-u", "-L", socket, "-f", "/dev/null"]
    script = os.path.join(workdir, "run.sh")
    with open(script, "w") as f:
        f.write("export COLORTERM=truecolor LANG=C.UTF-8 ZYK_STATS='%s'\nunset LC_ALL LC_CTYPE NO_COLOR\n"
                "'%s' --terminal\necho $? > '%s/exit'\nexec sleep 1000\n"
                % (stats_path, zyk, workdir))
    env = dict(os.environ)
    env.pop("TMUX", None)
    subprocess.run(base + ["new-session", "-d", "-x", "80", "-y", "25", "sh " + script], check=True, env=env)
    try:
        time.sleep(seconds)
        subprocess.run(base + ["send-keys", "q"], check=True)
        deadline = time.monotonic() + 30
        while not os.path.exists(os.path.join(workdir, "exit")) and time.monotonic() < deadline:
            time.sleep(0.05)
        with open(os.path.join(workdir, "exit")) as f:
            code = int(f.read())
    finally:
        subprocess.run(base + ["kill-server"], stderr=subprocess.DEVNULL)
    return code


def lost_output(error):
    """A write to standard output that failed: exit code 1, at once."""
    sys.stderr.write("terminal_output.py: standard output: %s\n" % error.strerror)
    sys.stderr.flush()
    os._exit(1)


def say(line=""):
    try:
        sys.stdout.write(line + "\n")
    except OSError as error:
        lost_output(error)


def end_output():
    """What is still buffered, written before the program ends."""
    try:
        sys.stdout.flush()
    except OSError as error:
        lost_output(error)


def version(here):
    """The one version number, in project() in CMakeLists.txt."""
    try:
        with open(os.path.join(here, "..", "CMakeLists.txt")) as f:
            found = re.search(r"^project\(zyk VERSION ([0-9.]+)", f.read(), re.M)
    except OSError as error:
        sys.exit("terminal_output.py: %s" % error)
    if not found:
        sys.exit("terminal_output.py: no version in CMakeLists.txt")
    return found.group(1)


# Numbers are read as the C++ programs read them (platform/command_line/strict_numbers.h):
# decimal digits only, no sign, space, base or exponent, within the range.
def whole_number(low, high):
    def read(text):
        if not re.fullmatch(r"[0-9]+", text, re.ASCII) or not low <= int(text) <= high:
            raise argparse.ArgumentTypeError("takes a whole number from %d to %d" % (low, high))
        return int(text)
    return read


def seconds_up_to(most):
    def read(text):
        if not re.fullmatch(r"[0-9]+(\.[0-9]+)?", text, re.ASCII) or not 0 < float(text) <= most:
            raise argparse.ArgumentTypeError("takes seconds, more than 0 and up to %g" % most)
        return float(text)
    return read


class Parser(argparse.ArgumentParser):
    """Words a usage error as every program of ours does: one line, and
    where the usage is."""

    def error(self, message):
        # argparse's "argument --seconds: takes ..." as "--seconds takes ...".
        about = re.match(r"argument (--[\w-]+)[^:]*: (.*)", message)
        if about:
            option, what = about.groups()
            message = "%s %s" % (option, "takes a value" if what == "expected one argument" else what)
        sys.stderr.write("%s: %s\nTry '%s --help'.\n" % (self.prog, message, self.prog))
        sys.exit(2)


class Once(argparse.Action):
    """Stores an option's value, and refuses the option a second time."""

    def __call__(self, parser, namespace, values, option_string=None):
        if getattr(namespace, "_seen_" + self.dest, False):
            parser.error("%s given twice" % option_string)
        setattr(namespace, "_seen_" + self.dest, True)
        setattr(namespace, self.dest, values)


def main():
    # --help and --version written here, not by argparse, which would not
    # say when the write failed.
    # Started through terminal_output.sh, it goes by that name.
    name = os.environ.pop("ZYK_PROGRAM_NAME", None) or os.path.basename(sys.argv[0])
    parser = Parser(prog=name, description=__doc__.splitlines()[0], add_help=False)
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--zyk", action=Once, default=os.path.join(here, "..", "build", "zyk"),
                        help="the zyk to run (default: build/zyk)")
    parser.add_argument("--seconds", action=Once, type=seconds_up_to(3600), default=10,
                        help="how long each run is measured (default: 10)")
    parser.add_argument("--slow-rate", action=Once, type=whole_number(1, 10**9), default=100_000,
                        help="bytes a second the slow reader takes (default: 100000)")
    parser.add_argument("-h", "--help", action="store_true", help="this text")
    parser.add_argument("--version", action="store_true", help="the version")
    # Answered before the other arguments are checked.
    if any(arg in ("-h", "--help") for arg in sys.argv[1:]):
        say(parser.format_help().rstrip("\n"))
        return
    if "--version" in sys.argv[1:]:
        say("%s %s" % (parser.prog, version(here)))
        return
    args, rest = parser.parse_known_args()
    if rest:
        # Worded as every program of ours words it.
        kind = "option" if len(rest[0]) > 1 and rest[0].startswith("-") else "argument"
        parser.error("unknown %s '%s'" % (kind, rest[0]))
    zyk = os.path.abspath(args.zyk)
    if not os.access(zyk, os.X_OK):
        sys.exit("no zyk at %s (build it, or pass --zyk)" % zyk)

    rows = []
    with tempfile.TemporaryDirectory(prefix="zyk-bench-") as workdir:
        cases = [
            ("pty, truecolor", "truecolor", 0),
            ("pty, 256 colours", None, 0),
            ("pty, slow reader %d B/s" % args.slow_rate, "truecolor", args.slow_rate),
        ]
        for name, colorterm, rate in cases:
            stats_path = os.path.join(workdir, "stats")
            received, measured, code, cpu = run_in_pty(zyk, args.seconds, colorterm, rate, stats_path)
            stats = read_stats(stats_path)
            rows.append((name, code, stats, received / measured, cpu))
            os.unlink(stats_path)
        stats_path = os.path.join(workdir, "stats")
        code = run_in_tmux(zyk, args.seconds, stats_path, workdir)
        if code is not None:
            rows.append(("tmux pane, truecolor", code, read_stats(stats_path), None, None))

    say("zyk --terminal, 80x25, %.0f s a run; the intro's clock is %.3f frames/s" % (args.seconds, RETRACE_HZ))
    say()
    header = ("setting", "exit", "seconds", "frames", "frames/s", "pictures", "skipped", "written B/s", "received B/s",
              "B/picture", "CPU %")
    say("%-28s %4s %8s %7s %9s %9s %8s %12s %13s %10s %6s" % header)
    for name, code, s, received, cpu in rows:
        seconds = s["seconds"]
        say("%-28s %4d %8.2f %7d %9.2f %9d %8d %12.0f %13s %10.0f %6s" % (
            name, code, seconds, s["frames"], s["frames"] / seconds, s["pictures"], s["skipped"],
            s["bytes"] / seconds, "%.0f" % received if received is not None else "-",
            s["bytes"] / max(1, s["pictures"]), "%.1f" % (100 * cpu / seconds) if cpu is not None else "-"))


if __name__ == "__main__":
    try:
        main()
    finally:
        end_output()
