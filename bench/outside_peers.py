#!/usr/bin/python3
"""Measures KORVANE and the other editors installed here from outside, the way a user meets
them: each runs on a virtual X display (Xvfb, openbox), gets its keys through XTest, and is
watched through the X server's damage reports (every change of the screen, with the time it
was seen) and the process's own counters in /proc. See bench/README.md (outside_peers.sh)."""

import argparse
import hashlib
import os
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

from Xlib import X, XK, display
from Xlib.ext import damage, xtest

MiB = 1024 * 1024
GAP = 0.100  # an activity chain ends after this long with no paint and no CPU
LARGE = 20000  # px²: a damaged rectangle this large is a view repainted, not a caret blink
PEERS = ("geany", "featherpad", "mousepad")


def now():
    return time.monotonic()


T0 = time.monotonic()


def log(*args):
    print(f"[{time.monotonic() - T0:6.1f}s]", *args, file=sys.stderr, flush=True)


# --- the process, from /proc ---------------------------------------------------------------


def cpu_ns(pid):
    """CPU time of every thread of the process, in nanoseconds (schedstat: no 10 ms ticks)."""
    total = 0
    try:
        for tid in os.listdir(f"/proc/{pid}/task"):
            try:
                with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                    total += int(f.read().split()[0])
            except (OSError, ValueError, IndexError):
                pass
    except OSError:
        pass
    return total


def status_kib(pid, field):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def reset_peak(pid):
    """Resets VmHWM to the current RSS (clear_refs 5); false where the kernel refuses."""
    try:
        with open(f"/proc/{pid}/clear_refs", "w") as f:
            f.write("5")
        return True
    except OSError:
        return False


# --- the X display ---------------------------------------------------------------------------


class Screen:
    """Xvfb with openbox and a session bus; one XTest and damage client of our own."""

    def __init__(self, scratch):
        self.procs = []
        r, w = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", "1024x700x24", "-nolisten", "tcp"],
            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        with os.fdopen(r) as f:
            number = f.readline().strip()
        if not number:
            sys.exit("Xvfb did not start")
        self.name = ":" + number
        self.procs.append(self.xvfb)
        self.env = dict(os.environ)
        for key in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "SESSION_MANAGER", "DBUS_SESSION_BUS_ADDRESS"):
            self.env.pop(key, None)
        home = os.path.join(scratch, "home")
        runtime = os.path.join(scratch, "runtime")
        os.makedirs(home)
        os.makedirs(runtime, mode=0o700)
        self.env.update(
            DISPLAY=self.name, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
            XDG_DATA_HOME=os.path.join(home, ".local/share"),
            XDG_STATE_HOME=os.path.join(home, ".local/state"),
            XDG_CACHE_HOME=os.path.join(home, ".cache"), XDG_RUNTIME_DIR=runtime,
            LANG="C.UTF-8", GSETTINGS_BACKEND="memory", NO_AT_BRIDGE="1",
            GTK_OVERLAY_SCROLLING="0")
        self.d = display.Display(self.name)
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=self.env,
                               text=True)
        self.procs.append(bus)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
        self.procs.append(subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL, env=self.env))
        time.sleep(1)
        if not self.d.has_extension("DAMAGE") or not self.d.has_extension("XTEST"):
            sys.exit("the X server lacks DAMAGE or XTEST")
        self.d.damage_query_version()
        self.damage_code = self.d.extension_event.DamageNotify
        root = self.d.screen().root
        root.damage_create(damage.DamageReportRawRectangles)
        self.d.sync()
        self.events = []  # (time seen, area)

    def close(self):
        for p in reversed(self.procs):
            p.terminate()
        for p in self.procs:
            try:
                p.wait(timeout=5)
            except subprocess.TimeoutExpired:
                p.kill()

    def pump(self, timeout=0.0):
        """Reads what the server sent; damage is kept with the time it was read."""
        if not self.d.pending_events():
            select.select([self.d.fileno()], [], [], timeout)
        while self.d.pending_events():
            e = self.d.next_event()
            if e.type == self.damage_code:
                self.events.append((now(), e.area.width * e.area.height))

    def drain(self):
        self.pump()
        self.events.clear()

    def key(self, name, mods=()):
        """Presses and releases a key (with modifiers); returns the time it was sent."""
        codes = [self.d.keysym_to_keycode(XK.string_to_keysym(m)) for m in mods]
        code = self.d.keysym_to_keycode(XK.string_to_keysym(name))
        if not code:
            raise ValueError("no keycode for " + name)
        self.drain()
        for c in codes:
            xtest.fake_input(self.d, X.KeyPress, c)
        t = now()
        xtest.fake_input(self.d, X.KeyPress, code)
        xtest.fake_input(self.d, X.KeyRelease, code)
        for c in reversed(codes):
            xtest.fake_input(self.d, X.KeyRelease, c)
        self.d.flush()
        return t

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True,
                              check=False).stdout.strip()

    def windows(self, pid):
        out = self.xdotool("search", "--onlyvisible", "--pid", str(pid), "")
        return [w for w in out.split() if w]

    def size(self, win):
        out = self.xdotool("getwindowgeometry", "--shell", win)
        vals = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
        return int(vals.get("WIDTH", 0)), int(vals.get("HEIGHT", 0))

    def click(self, win, x, y, button=1):
        self.xdotool("mousemove", "--window", win, str(x), str(y), "click", str(button))

    def screenshot(self, path):
        subprocess.run(["import", "-window", "root", path], env=self.env, check=False,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


# --- watching one action ---------------------------------------------------------------------


class Trace:
    """What followed one action: damage and CPU, until both had stopped for `quiet` seconds."""

    def __init__(self, screen, pid, start, quiet=0.5, timeout=60.0, idle_rate=10e6):
        self.start = start
        self.cpu = []  # (time, ns)
        self.cpu.append((start, cpu_ns(pid)))
        window = [self.cpu[0]]
        last_paint = start
        while True:
            screen.pump(0.001)
            t = now()
            c = cpu_ns(pid)
            if c != self.cpu[-1][1]:
                self.cpu.append((t, c))
            window.append((t, c))
            while len(window) > 2 and window[1][0] <= t - quiet:
                window.pop(0)
            for e in reversed(screen.events):
                if e[0] <= last_paint:
                    break
                if e[1] > 100:  # a caret blinking is not activity
                    last_paint = e[0]
                    break
            # Stopped: no repaint and (almost) no CPU for `quiet` seconds.
            if (t - last_paint >= quiet and window[0][0] <= t - quiet
                    and window[-1][1] - window[0][1] < idle_rate * quiet):
                break
            if t - start >= timeout:
                break
        last_cpu = self.cpu[-1][1]
        self.damage = [e for e in screen.events if e[0] >= start]
        screen.events.clear()
        self.cpu_used = (last_cpu - self.cpu[0][1]) / 1e9

    def chain_end(self):
        """End of the activity that follows the action without a gap longer than GAP."""
        times = sorted([t for t, _ in self.cpu[1:]] + [t for t, _ in self.damage])
        end = self.start
        for t in times:
            if t - end > GAP:
                break
            end = t
        return end - self.start

    def paint_end(self):
        """The last repaint in that chain."""
        limit = self.start + self.chain_end()
        paints = [t for t, _ in self.damage if t <= limit]
        return (max(paints) - self.start) if paints else None

    def first_large(self):
        for t, area in self.damage:
            if area >= LARGE:
                return t - self.start
        return None


def wait_idle(screen, pid, quiet=1.0, timeout=180.0, rate=20e6):
    """Waits until the process used less than threshold_ns of CPU over `quiet` seconds (a caret
    blinking costs a little CPU, so "no CPU at all" never comes)."""
    start = now()
    samples = [(start, cpu_ns(pid))]
    while True:
        time.sleep(0.05)
        screen.pump()
        t = now()
        samples.append((t, cpu_ns(pid)))
        while len(samples) > 2 and samples[1][0] <= t - quiet:
            samples.pop(0)
        if samples[0][0] <= t - quiet and samples[-1][1] - samples[0][1] < rate * quiet:
            screen.events.clear()
            return t - start
        if t - start > timeout:
            screen.events.clear()
            return None


def wait_for(cond, timeout=30.0, step=0.1):
    end = now() + timeout
    while now() < end:
        v = cond()
        if v:
            return v
        time.sleep(step)
    return None


# --- the editors -----------------------------------------------------------------------------


class Editor:
    """Starting an editor on a file and reaching its commands; one subclass per program."""

    name = ""
    binary = ""
    window_timeout = 120  # s: Mousepad names its window once the file is read

    def __init__(self, screen, path):
        self.screen = screen
        self.path = path
        self.proc = None
        self.win = None

    def start(self, file):
        raise NotImplementedError

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()

    @property
    def pid(self):
        return self.proc.pid

    def launch(self, args, cwd):
        self.proc = subprocess.Popen(args, env=self.screen.env, cwd=cwd,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     start_new_session=True)

    def place(self):
        """The window at the same place and size for every editor."""
        self.screen.xdotool("windowmove", self.win, "0", "0")
        self.screen.xdotool("windowsize", self.win, "800", "600")
        self.screen.xdotool("windowactivate", "--sync", self.win)
        time.sleep(0.5)

    def main_window(self, file):
        """The window whose title names the file (a toolkit may map other windows too)."""
        name = os.path.basename(file)

        def find():
            out = self.screen.xdotool("search", "--onlyvisible", "--pid", str(self.pid),
                                      "--name", name.replace(".", "[.]"))
            return out.split()[0] if out else None

        return wait_for(find, timeout=self.window_timeout)

    def text_point(self):
        """A point inside the text that holds the file (x, y in the window)."""
        return 480, 300

    def focus_text(self):
        x, y = self.text_point()
        self.screen.click(self.win, x, y)
        time.sleep(0.2)

    def save_keys(self):
        """Sends Save; returns the time the last key went out."""
        return self.screen.key("s", ("Control_L",))

    def expected_saved(self, original):
        return original

    def go_to_line(self, line):
        """Ctrl+L opens a go-to-line dialog (Geany, Mousepad); nothing is typed unless it is
        there, so that no key lands in the text."""
        before = set(self.screen.windows(self.pid))
        self.screen.key("l", ("Control_L",))
        if not wait_for(lambda: set(self.screen.windows(self.pid)) - before, 10):
            raise RuntimeError("no go-to-line dialog")
        time.sleep(0.5)
        self.screen.key("a", ("Control_L",))
        self.screen.xdotool("type", "--delay", "20", str(line))
        time.sleep(0.2)
        self.screen.key("Return")
        time.sleep(0.5)

    def read_only(self):
        return False


class Ours(Editor):
    name = "korvane"

    def start(self, file):
        self.launch([self.path], os.path.dirname(file))
        self.win = wait_for(lambda: self._main(), timeout=20)
        if not self.win:
            raise RuntimeError("no main window")
        self.place()
        wait_idle(self.screen, self.pid, quiet=0.5)
        # The Open button C1[1], under the menu bar; the path typed into the file dialog.
        self.screen.click(self.win, 48, 35)
        dialog = wait_for(lambda: self._other_window(), timeout=20)
        if not dialog:
            raise RuntimeError("no open dialog")
        time.sleep(0.5)
        self.screen.key("a", ("Control_L",))
        self.screen.xdotool("type", "--delay", "2", file)
        time.sleep(0.3)
        return self.screen.key("Return")

    def _main(self):
        out = self.screen.xdotool("search", "--onlyvisible", "--name", "KORVANE PASCAL")
        return out.split()[0] if out else None

    def _other_window(self):
        others = [w for w in self.screen.windows(self.pid) if w != self.win]
        return others[0] if others else None

    def text_point(self):
        return 300, 300  # Text1, the declaration pane, where a file without markers goes

    def save_keys(self):
        # Save is the button C1[2] (or 文件 → 保存); it always shows the save dialog, which
        # starts at the file opened, so Return saves over it.
        self.screen.click(self.win, 80, 35)
        dialog = wait_for(lambda: self._other_window(), timeout=20)
        if not dialog:
            raise RuntimeError("no save dialog")
        time.sleep(0.5)
        return self.screen.key("Return")

    def expected_saved(self, original):
        if b"\r\n{main}\r\n" in original:
            return original
        # A file without markers: all of it in the declaration part (its last line break
        # taken off, as for any last text), the main part empty.
        text = original[:-2] if original.endswith(b"\r\n") else original
        return (b"{This program was edited by Korvane yu yan bian ji qi.}\r\n{head}\r\n"
                + text + b"\r\n{main}\r\n\r\n")

    def go_to_line(self, line):
        # No go-to-line command: the middle of Text1's vertical scroll bar, middle button
        # (Qt's scroll bars jump there), then a click into the text.
        self.screen.click(self.win, 784, 382, button=2)
        time.sleep(0.5)


class Geany(Editor):
    name = "geany"
    binary = "geany"

    def start(self, file):
        conf = os.path.join(self.screen.env["HOME"], "geany-conf")
        os.makedirs(conf, exist_ok=True)
        with open(os.path.join(conf, "geany.conf"), "w") as f:
            f.write("[geany]\npref_main_load_session=false\nsidebar_visible=false\n"
                    "msgwindow_visible=false\n")
        t = now()
        self.launch(["geany", "-c", conf, "-i", "-p", "-s", file], os.path.dirname(file))
        self.win = self.main_window(file)
        return t


class FeatherPad(Editor):
    name = "featherpad"
    binary = "featherpad"

    def start(self, file):
        t = now()
        self.launch(["featherpad", "--standalone", file], os.path.dirname(file))
        self.win = self.main_window(file)
        return t


    def go_to_line(self, line):
        # Ctrl+J: the jump bar under the text, its line number selected.
        self.screen.key("j", ("Control_L",))
        time.sleep(0.8)
        self.screen.xdotool("type", "--delay", "20", str(line))
        time.sleep(0.2)
        self.screen.key("Return")
        time.sleep(0.5)


class Mousepad(Editor):
    name = "mousepad"
    binary = "mousepad"

    def start(self, file):
        t = now()
        self.launch(["mousepad", "--disable-server", file], os.path.dirname(file))
        self.win = self.main_window(file)
        return t


# --- the inputs ------------------------------------------------------------------------------


def make_inputs(folder, bench):
    """The benchmark's own programs, the same program without markers, and a 1 MB line."""
    if not os.path.exists(os.path.join(folder, "program-64mb.utf8.pas")):
        subprocess.run([bench, "--write-inputs", folder], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for size in (20, 64):
        plain = os.path.join(folder, f"plain-{size}mb.pas")
        if os.path.exists(plain):
            continue
        with open(os.path.join(folder, f"program-{size}mb.utf8.pas"), "rb") as f:
            data = f.read()
        head = b"{This program was edited by Korvane yu yan bian ji qi.}\r\n{head}\r\n"
        assert data.startswith(head)
        data = data[len(head):].replace(b"\r\n{main}\r\n", b"\r\n", 1)
        with open(plain, "wb") as f:
            f.write(data)
    line = os.path.join(folder, "line-1mb.txt")
    if not os.path.exists(line):
        # A table of numbers, then one long word: from the line's end, one Ctrl+Left lands in
        # its middle in every editor.
        numbers = bytearray(b"const t: array of integer = (")
        i = 0
        while len(numbers) < MiB // 2:
            numbers += b"%d, " % (i * 7919 % 100000)
            i += 1
        word = b"k" * (MiB - len(numbers))
        with open(line, "wb") as f:
            f.write(b"{ one line of 1 MB }\r\n" + bytes(numbers) + word + b"\r\n")
    return folder


# --- one editor on one file ------------------------------------------------------------------


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def working_copy(file, scratch):
    """The editors open and save a copy, so that the inputs stay as written whatever happens."""
    folder = os.path.join(scratch, "work")
    os.makedirs(folder, exist_ok=True)
    copy = os.path.join(folder, os.path.basename(file))
    shutil.copyfile(file, copy)
    return copy


def measure_file(editor, file, keys, typed, shots, items=frozenset("123456")):
    """The items asked for (all by default) on one file; returns {item: value}."""
    screen = editor.screen
    with open(file, "rb") as f:
        original = f.read()
    lines = original.count(b"\n") + 1
    r = {}
    editor.start(file)
    if editor.win is None:
        raise RuntimeError("no window")
    if not isinstance(editor, Ours):
        editor.place()
    if wait_idle(screen, editor.pid) is None:
        raise RuntimeError("never idle after Open")
    # An editor that reads on a thread of its own may pause before its text is in: idle, and
    # no longer growing.
    rss = status_kib(editor.pid, "VmRSS")
    for _ in range(60):
        time.sleep(1.0)
        wait_idle(screen, editor.pid, quiet=0.5)
        grown, rss = status_kib(editor.pid, "VmRSS") - rss, status_kib(editor.pid, "VmRSS")
        if grown < 1024:
            break
    if not isinstance(editor, Ours):
        editor.place()  # once more: a window mapped before its file was read may have moved
    log("  opened")
    r["memory.open"] = status_kib(editor.pid, "VmHWM") / 1024
    editor.focus_text()
    wait_idle(screen, editor.pid, quiet=0.5)

    # 1: the first Ctrl+End.
    if "1" in items:
        tr = Trace(screen, editor.pid, screen.key("End", ("Control_L",)), quiet=0.5)
        r["jump.end"] = tr.first_large()
        if shots:
            screen.screenshot(f"{shots}/{editor.name}-{os.path.basename(file)}-end.png")
        wait_idle(screen, editor.pid, quiet=0.5)
        log("  jumped")

    # 2: Save, after a character typed and taken back (some editors save only a changed text).
    if "2" in items:
        screen.key("x")
        time.sleep(0.2)
        screen.key("BackSpace")
        wait_idle(screen, editor.pid, quiet=0.5)
        r.update(measure_save(editor, file, original))
        log("  saved")
    if not items & {"4", "5"}:
        return r

    # 4: key → idle at the end, near the top, then in the middle. A click into the text
    # first: Save through our button leaves the focus on the button, where the keys that
    # move the caret would go unnoticed and the letters land wherever the caret was left.
    if "4" in items:
        editor.focus_text()
        screen.key("End", ("Control_L",))
        settle(editor)
        r["idle.end"] = median(key_to_idle(editor, keys))
        log("  end keys")
        screen.key("Home", ("Control_L",))
        time.sleep(0.3)
        screen.key("Down")
        screen.key("Down")
        settle(editor)
        r["idle.top"] = median(key_to_idle(editor, keys))
        log("  top keys")
    editor.go_to_line(lines // 2)
    editor.focus_text()
    settle(editor)
    if shots:
        screen.screenshot(f"{shots}/{editor.name}-{os.path.basename(file)}-middle.png")
    if "4" in items:
        r["idle.middle"] = median(key_to_idle(editor, keys))
        log("  middle keys")

    # 5: CPU per key in the middle, over an idle baseline of the same length.
    if "5" in items:
        r["typing.cpu"] = typing_cpu(editor, typed)
    return r


def key_to_idle(editor, count):
    out = []
    for i in range(count):
        tr = Trace(editor.screen, editor.pid, editor.screen.key("abcdefgh"[i % 8]), quiet=0.4,
                   timeout=5)
        out.append(tr.chain_end())
    return out


def typing_cpu(editor, count, interval=0.1):
    """CPU per key over `count` keys typed at `interval`, counted until a second after the
    last key (what an editor puts off until the typing pauses counts too, our recovery copy
    1.5 s after the last key does not), less what it uses idle over the same time."""
    screen = editor.screen
    settle(editor)
    span = count * interval + 1.0
    t, c = now(), cpu_ns(editor.pid)
    time.sleep(span)
    rate = (cpu_ns(editor.pid) - c) / (now() - t)
    start, before = now(), cpu_ns(editor.pid)
    for i in range(count):
        screen.key("qwertyuiop"[i % 10])
        time.sleep(max(0.0, start + (i + 1) * interval - now()))
    time.sleep(max(0.0, start + span - now()))
    used = cpu_ns(editor.pid) - before
    elapsed = now() - start
    screen.drain()
    settle(editor)
    return max(0.0, used - rate * elapsed) / count / 1e6


def settle(editor):
    """Idle, past anything put off until a pause in the typing (our recovery copy comes
    1.5 s after the last key)."""
    wait_idle(editor.screen, editor.pid, quiet=2.0, timeout=60)


def measure_save(editor, file, original):
    r = {}
    screen = editor.screen
    before = os.stat(file)
    held = status_kib(editor.pid, "VmRSS") / 1024
    reset = reset_peak(editor.pid)
    hwm_before = status_kib(editor.pid, "VmHWM") / 1024
    t0 = editor.save_keys()
    seen = []  # (time, (inode, size, mtime))
    cpu = [(t0, cpu_ns(editor.pid))]
    while True:
        t = now()
        try:
            s = os.stat(file)
            state = (s.st_ino, s.st_size, s.st_mtime_ns)
        except OSError:
            state = None
        if not seen or seen[-1][1] != state:
            seen.append((t, state))
        cpu.append((t, cpu_ns(editor.pid)))
        while len(cpu) > 2 and cpu[1][0] <= t - 1.0:
            cpu.pop(0)
        # Done once the file has not changed for a second and the editor is idle again.
        if t - seen[-1][0] > 1.0 and cpu[0][0] <= t - 1.0 and cpu[-1][1] - cpu[0][1] < 20e6:
            break
        if t - t0 > 60:
            break
        time.sleep(0.001)
    screen.drain()
    final = seen[-1][1]
    if final is None or final == (before.st_ino, before.st_size, before.st_mtime_ns):
        r["save"] = None
        r["save.note"] = "not saved"
        return r
    with open(file, "rb") as f:
        written = f.read()
    expected = editor.expected_saved(original)
    if hashlib.sha256(written).digest() != hashlib.sha256(expected).digest():
        r["save.note"] = f"content differs ({len(written)} bytes, {len(expected)} expected)"
    done = next(t for t, st in seen if st == final)
    r["save"] = done - t0
    hwm = status_kib(editor.pid, "VmHWM") / 1024
    r["save.held"] = held
    r["save.peak"] = hwm if reset else max(hwm, hwm_before)
    return r


def measure_long_line(editor, file, keys, shots):
    """A key in the middle of a 1 MB line. Idle there means under 15 % of a core: a caret
    blinking on such a line costs some editors (ours among them) a few per cent."""
    screen = editor.screen
    busy = 150e6
    editor.window_timeout = 60
    editor.start(file)
    if editor.win is None:
        raise RuntimeError("no window a minute after the start")
    if not isinstance(editor, Ours):
        editor.place()
    if wait_idle(screen, editor.pid, rate=busy, timeout=60) is None:
        raise RuntimeError("still busy a minute after Open")
    editor.focus_text()
    # To the long line's end (a click below the text would leave the caret on the last line).
    screen.key("Home", ("Control_L",))
    screen.key("Down")
    screen.key("End")
    # The line ends in one word of 512 KiB: one word to the left is the line's middle.
    for keys_ in (None, ("Left", ("Control_L",))):
        if keys_:
            screen.key(*keys_)
        if wait_idle(screen, editor.pid, quiet=0.5, rate=busy, timeout=60) is None:
            raise RuntimeError("still busy a minute after a caret move")
    t, c = now(), cpu_ns(editor.pid)
    time.sleep(2)
    idle_cpu = (cpu_ns(editor.pid) - c) / (now() - t) / 1e7  # per cent of a core
    out = []
    for i in range(keys):
        tr = Trace(screen, editor.pid, screen.key("9"), quiet=0.5, timeout=60, idle_rate=busy)
        out.append(tr.paint_end())
    if shots:
        screen.screenshot(f"{shots}/{editor.name}-line-1mb.png")
    r = {"longline.idlecpu": idle_cpu}
    if all(v is None for v in out):
        r["longline.note"] = "no repaint after the keys (read-only, or still busy)"
    else:
        r["longline.key"] = median(out)
    return r


# --- the run ---------------------------------------------------------------------------------

ROWS = [
    # (key, title, unit, scale to the unit); lower is better in every row
    ("jump.end", "1. first Ctrl+End → end shown", "ms", 1000),
    ("save", "2. Save → complete file on disk", "ms", 1000),
    ("save.peak", "2. peak RSS during Save", "MiB", 1),
    ("save.held", "2. RSS before Save", "MiB", 1),
    ("memory.open", "3. peak RSS after Open, painted", "MiB", 1),
    ("idle.top", "4. key → idle, near the top", "ms", 1000),
    ("idle.end", "4. key → idle, at the end", "ms", 1000),
    ("idle.middle", "4. key → idle, in the middle", "ms", 1000),
    ("typing.cpu", "5. CPU per key in the middle", "ms", 1),
    ("longline.key", "6. key in a 1 MB line → painted", "ms", 1000),
    ("longline.idlecpu", "6. idle CPU, caret in that line", "% core", 1),
]
ITEMS = {
    "1": ["jump.end"],
    "2": ["save", "save.peak"],
    "3": ["memory.open"],
    "4": ["idle.top", "idle.end", "idle.middle"],
    "5": ["typing.cpu"],
    "6": ["longline.key"],
}


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("editor", help="our editor's binary (a Release build)")
    ap.add_argument("--bench", help="korvane_bench, to write the inputs (default: beside the editor's build)")
    ap.add_argument("--inputs", help="a folder for the inputs (kept; default: a temporary one)")
    ap.add_argument("--rounds", type=int, default=2)
    ap.add_argument("--quick", action="store_true", help="one round, 20 MiB and the long line only, fewer keys")
    ap.add_argument("--only", help="comma-separated editors (korvane,geany,featherpad,mousepad)")
    ap.add_argument("--screenshots", help="a folder for a screenshot after each jump")
    ap.add_argument("--sizes", help="comma-separated sizes of the programs in MiB (20,64; default "
                    "both, 20 with --quick)")
    ap.add_argument("--items", help="comma-separated items to measure (1-6; default all); the "
                    "others' steps are left out, Open and the memory after it always run")
    args = ap.parse_args()
    items = frozenset(args.items.split(",")) if args.items else frozenset(ITEMS)
    if not items <= set(ITEMS):
        sys.exit(f"--items: {args.items}: items are {','.join(ITEMS)}")

    ours = os.path.realpath(args.editor)
    if not os.access(ours, os.X_OK):
        sys.exit(f"no editor at {args.editor}: build it first")
    bench = args.bench or os.path.join(os.path.dirname(os.path.dirname(ours)), "bench", "korvane_bench")
    for tool in ("Xvfb", "openbox", "xdotool", "import", "dbus-daemon"):
        if not shutil.which(tool):
            sys.exit(f"missing {tool}: apt-get install xvfb xauth openbox xdotool imagemagick dbus python3-xlib")

    editors = [Ours]
    for cls in (Geany, FeatherPad, Mousepad):
        if shutil.which(cls.binary):
            editors.append(cls)
        else:
            print(f"# {cls.name}: not installed, skipped (apt-get install {cls.binary})")
    if args.only:
        wanted = args.only.split(",")
        editors = [e for e in editors if e.name in wanted]
    rounds = 1 if args.quick else args.rounds
    keys = 3 if args.quick else 5
    typed = 20 if args.quick else 30
    sizes = (20,) if args.quick else (20, 64)
    if args.sizes:
        sizes = tuple(int(v) for v in args.sizes.split(","))

    scratch = tempfile.mkdtemp(prefix="outside-peers-")
    inputs = args.inputs or os.path.join(scratch, "inputs")
    os.makedirs(inputs, exist_ok=True)
    if not os.path.exists(os.path.join(inputs, "program-64mb.utf8.pas")) and not os.access(bench, os.X_OK):
        sys.exit(f"no korvane_bench at {bench} to write the inputs (build with -DKORVANE_BENCH=ON, or --bench)")
    make_inputs(inputs, bench)
    if args.screenshots:
        os.makedirs(args.screenshots, exist_ok=True)

    cases = []  # (label, file, editors)
    for size in sizes:
        cases.append((f"plain {size} MiB", os.path.join(inputs, f"plain-{size}mb.pas"), None))
        cases.append((f"sectioned {size} MiB", os.path.join(inputs, f"program-{size}mb.utf8.pas"), ("korvane",)))
    results = {}  # (case, editor) -> {key: [values]}
    notes = set()
    started = now()
    print(f"# {time.strftime('%Y-%m-%d %H:%M:%S', time.gmtime())} UTC, load {os.getloadavg()[0]:.1f}, "
          f"{os.cpu_count()} cores; {rounds} round(s)", flush=True)
    screen = Screen(scratch)
    try:
        for rnd in range(rounds):
            for label, file, only in cases:
                for cls in editors:
                    if only and cls.name not in only:
                        continue
                    ed = cls(screen, ours)
                    log(f"round {rnd + 1}: {cls.name}, {label}")
                    try:
                        r = measure_file(ed, working_copy(file, scratch), keys, typed,
                                         args.screenshots, items)
                    except Exception as e:  # one editor failing must not end the comparison
                        notes.add(f"{cls.name}, {label}: {e}")
                        r = {}
                    finally:
                        ed.stop()
                    log("  ", {k: (round(v, 4) if isinstance(v, float) else v) for k, v in r.items()})
                    if "save.note" in r:
                        notes.add(f"{cls.name}, {label}: Save {r.pop('save.note')}")
                    slot = results.setdefault((label, cls.name), {})
                    for k, v in r.items():
                        slot.setdefault(k, []).append(v)
            for cls in editors if "6" in items else ():
                ed = cls(screen, ours)
                log(f"round {rnd + 1}: {cls.name}, 1 MB line")
                try:
                    r = measure_long_line(ed, os.path.join(inputs, "line-1mb.txt"), keys, args.screenshots)
                except Exception as e:
                    notes.add(f"{cls.name}, 1 MB line: {e}")
                    r = {}
                finally:
                    ed.stop()
                log("  ", r)
                if "longline.note" in r:
                    notes.add(f"{cls.name}, 1 MB line: {r.pop('longline.note')}")
                slot = results.setdefault(("1 MB line", cls.name), {})
                for k, v in r.items():
                    slot.setdefault(k, []).append(v)
    finally:
        screen.close()
        shutil.rmtree(scratch, ignore_errors=True)
    report(results, editors, notes, cases, rounds, now() - started)


def fmt(v, scale):
    if v is None:
        return "–"
    v *= scale
    return f"{v:.0f}" if v >= 100 else f"{v:.1f}" if v >= 10 else f"{v:.2f}"


def cell(values, scale):
    """The median, and the rounds' range where they lie more than 10 % apart."""
    values = [v for v in values if v is not None]
    m = median(values)
    if m is None:
        return "–"
    lo, hi = min(values), max(values)
    if m > 0 and (hi - lo) > 0.1 * m:
        return f"{fmt(m, scale)} ({fmt(lo, scale)}–{fmt(hi, scale)})"
    return fmt(m, scale)


def report(results, editors, notes, cases, rounds, took):
    names = [e.name for e in editors]
    labels = [c[0] for c in cases] + ["1 MB line"]
    print(f"\n| row | file | unit | " + " | ".join(names) + " |")
    print("|---|---|---|" + "---|" * len(names))
    med = {}
    for key, title, unit, scale in ROWS:
        for label in labels:
            raw = {n: results.get((label, n), {}).get(key, []) for n in names}
            vals = {n: median(raw[n]) for n in names}
            if all(v is None for v in vals.values()):
                continue
            med[(key, label)] = vals
            print(f"| {title} | {label} | {unit} | " + " | ".join(cell(raw[n], scale) for n in names) + " |")
    print()
    for item, keys in ITEMS.items():
        behind = {}  # peer -> where ours is behind it
        compared = 0
        for (key, label), vals in med.items():
            if key not in keys or vals.get("korvane") is None:
                continue
            # Ours in sections against the peers on the same program without markers.
            peers = med.get((key, label.replace("sectioned", "plain")), vals)
            for n in names[1:]:
                if peers.get(n) is None:
                    continue
                compared += 1
                if vals["korvane"] > peers[n]:
                    what = label + (" (peak)" if key.endswith(".peak") else "")
                    behind.setdefault(n, []).append(what)
        title = next(t for k, t, _, _ in ROWS if k == keys[0]).split(". ", 1)[1].split(", ")[0]
        if not compared:
            print(f"- item {item}, {title}: nothing to compare")
        elif behind:
            print(f"- item {item}, {title}: BEHIND " + "; ".join(
                f"{n} on {', '.join(w)}" for n, w in behind.items()))
        else:
            print(f"- item {item}, {title}: at or ahead of every installed peer")
    for n in sorted(notes):
        print(f"- note: {n}")
    print(f"# {rounds} round(s) in {took / 60:.1f} min; medians of the rounds (of the keys within a"
          " round), in brackets the rounds' range where it exceeds 10 %")


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *a: sys.exit(1))
    main()
