#!/usr/bin/python3
"""The web panel in a real browser: Debian's headless Chromium driven by
chromium-driver through python3-selenium, against qvx_web_panel_server (the
real page and server with a scripted receiver), or against the real program
on its panel, in a pseudo-terminal, with the simulated receiver.

    browser_test.py --server PATH --out DIR
    browser_test.py --program PATH --simulator PATH --out DIR

The page loads and shows the receiver's frequency, follows a change made
at the panel, tunes 146.52 MHz (the change reaches the program), shows a
refusal as a refusal, a second browser sees the same; it asks for the
password when the server has one, and fits a phone's width. Screenshots
are kept in DIR for a person to look at (their paths are printed).

Exit 0 when every check passed, 1 when one failed, 77 (skipped) when the
browser, its driver or Selenium is not installed."""

import argparse
import fcntl
import os
import re
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time

SKIP = 77
DEADLINE = 15  # seconds a page has to show what is awaited (a bound, not a measure)

BROWSERS = ["/usr/lib/chromium/chromium", shutil.which("chromium") or ""]
DRIVERS = ["/usr/bin/chromedriver", shutil.which("chromedriver") or ""]


def found(paths):
    return next((p for p in paths if p and os.access(p, os.X_OK)), None)


try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError:
    webdriver = None


class Server:
    """qvx_web_panel_server as a child: its port, its lines, its stdin."""

    def __init__(self, path, *args):
        self.proc = subprocess.Popen([path, *args], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True, bufsize=1)
        first = self.proc.stdout.readline().split()
        if len(first) != 2 or first[0] != "listening":
            raise RuntimeError("the server did not start: %r %s" % (first, self.proc.stderr.read()))
        self.port = int(first[1])
        self.url = "http://127.0.0.1:%d/" % self.port
        self.lines = []
        self.lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            with self.lock:
                self.lines.append(line.rstrip("\n"))

    def said(self, prefix):
        with self.lock:
            return [l for l in self.lines if l.startswith(prefix)]

    def play(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()

    def stop(self):
        try:
            self.play("quit")
            self.proc.wait(timeout=10)
        except (BrokenPipeError, subprocess.TimeoutExpired):
            self.proc.kill()
            self.proc.wait()
        return self.proc.returncode


class Run:
    def __init__(self, browser, driver, out):
        self.browser, self.driver, self.out = browser, driver, out
        self.passed, self.failed = 0, 0
        self.drivers = []

    def open(self, width=1100, height=1400):
        opts = webdriver.ChromeOptions()
        opts.binary_location = self.browser
        profile = tempfile.mkdtemp(prefix="qvx-browser-")
        for flag in ["--headless=new", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync", "--disable-dev-shm-usage",
                     "--disable-quic", "--window-size=%d,%d" % (width, height), "--user-data-dir=" + profile]:
            opts.add_argument(flag)
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            opts.add_argument("--no-sandbox")  # Chromium will not start as root without it
        # The driver's path given: Selenium would otherwise look for one on the network.
        d = webdriver.Chrome(service=Service(executable_path=self.driver), options=opts)
        d.set_script_timeout(DEADLINE)
        self.drivers.append((d, profile))
        return d

    def close_all(self):
        for d, profile in self.drivers:
            d.quit()
            shutil.rmtree(profile, ignore_errors=True)
        self.drivers = []

    def check(self, what, ok, detail=""):
        if ok:
            self.passed += 1
            print("ok:   " + what)
        else:
            self.failed += 1
            print("FAIL: %s %s" % (what, detail))
        return ok

    def shows(self, d, what, element_id, wanted):
        """Waits for the element to show `wanted` (a text, or a test of it)."""
        test = wanted if callable(wanted) else (lambda t: t == wanted)
        seen = [None]

        def look(drv):
            seen[0] = drv.find_element(By.ID, element_id).text
            return test(seen[0])
        try:
            WebDriverWait(d, DEADLINE, poll_frequency=0.05).until(look)
            return self.check(what, True)
        except Exception:
            return self.check(what, False, "(#%s shows %r)" % (element_id, seen[0]))

    def screenshot(self, d, name):
        path = os.path.join(self.out, name)
        d.save_screenshot(path)
        print("screenshot: " + path)


def tune(d, typed):
    field = d.find_element(By.ID, "tune-input")
    field.clear()
    field.send_keys(typed)
    d.find_element(By.ID, "tune-button").click()


def panel(run, server):
    a = run.open()
    a.get(server.url)
    run.shows(a, "the page connects", "connection", "connected")
    run.shows(a, "it shows the receiver's frequency", "hz", "145.5000")
    run.shows(a, "and its link", "link", "receiver connected")
    run.shows(a, "the signal meter", "signal", "-72 dBm")
    run.shows(a, "the tone", "ctcss", "100.0")
    run.shows(a, "the program's scan with its channel", "scan-channel", "2")
    run.check("the band scope while a sweep runs", a.find_element(By.ID, "scope").is_displayed())
    run.check("the activity log's last transmission",
              "145.5000" in a.find_element(By.ID, "transmissions").text)
    run.check("the hits table", "Repeater North" in a.find_element(By.ID, "hits").text)
    run.check("the session cookie is no business of the page's script",
              "qvx_session" not in a.execute_script("return document.cookie"))

    server.play("hz 147000000")
    run.shows(a, "it follows a change made at the panel", "hz", "147.0000")

    tune(a, "146.52")
    run.shows(a, "tuned from the page", "hz", "146.5200")
    run.check("the tune reached the program", "tuned 146520000" in server.said("tuned"), server.lines[-5:])
    run.shows(a, "and was answered as done", "reply", "tune: done")

    tune(a, "600")
    refused = server.said("refused ")
    run.shows(a, "a refusal is shown", "reply", lambda t: t.startswith("Refused: "))
    refused = server.said("refused ")
    run.check("with the program's own words", bool(refused) and
              a.find_element(By.ID, "reply").text == "Refused: " + refused[-1][len("refused "):],
              "(%r)" % refused)
    run.check("as a refusal, not a success",
              "refused" in a.find_element(By.ID, "reply").get_attribute("class").split())
    run.shows(a, "and the frequency stays", "hz", "146.5200")
    run.screenshot(a, "web-panel.png")

    tune(a, "146.5x")
    run.shows(a, "a frequency that is no number is said so", "reply",
              "Error: type a frequency in MHz, such as 146.52")

    b = run.open()
    b.get(server.url)
    run.shows(b, "a second browser sees the same", "hz", "146.5200")
    server.play("hz 145000000")
    run.shows(a, "the first follows", "hz", "145.0000")
    run.shows(b, "the second too", "hz", "145.0000")
    run.shows(b, "the channel list comes on the socket", "channels-range", "1 to 3 of 3")

    # A page of no site of ours (no Origin of the page's) gets no socket.
    c = run.open()
    c.get("about:blank")
    result = c.execute_async_script("""
        const done = arguments[arguments.length - 1];
        const s = new WebSocket('ws://127.0.0.1:%d/ws', 'quorvix.v1');
        s.onopen = () => done('open');
        s.onclose = () => done('closed');
    """ % server.port)
    run.check("another page's socket is refused", result == "closed", "(%s)" % result)

    phone = run.open(390, 844)
    phone.get(server.url)
    run.shows(phone, "on a phone's width", "hz", "145.0000")
    width = phone.execute_script("return [document.documentElement.scrollWidth, window.innerWidth]")
    run.check("nothing wider than the phone", width[0] <= width[1], "(%s)" % width)
    run.screenshot(phone, "web-panel-phone.png")
    run.close_all()


def login(run, server_path, directory):
    secret = os.path.join(directory, "password")
    with open(secret, "w") as f:
        f.write("correct horse\n")
    os.chmod(secret, 0o600)
    server = Server(server_path, "--password-file", secret)
    try:
        d = run.open()
        d.get(server.url)
        run.shows(d, "with a password the page asks for it", "connection", "login needed")
        run.check("its form is shown", d.find_element(By.ID, "login").is_displayed())
        d.find_element(By.ID, "password").send_keys("wrong horse")
        d.find_element(By.ID, "login-button").click()
        run.shows(d, "a wrong password is said so", "login-message", "wrong password")
        time.sleep(1.1)  # logins pause for a second after a wrong one
        field = d.find_element(By.ID, "password")
        field.clear()
        field.send_keys("correct horse")
        d.find_element(By.ID, "login-button").click()
        run.shows(d, "the right one opens the panel", "hz", "145.5000")
        run.check("and the form goes", not d.find_element(By.ID, "login").is_displayed())
        run.screenshot(d, "web-panel-login.png")
        run.close_all()
    finally:
        server.stop()


class Simulator:
    """quorvix-sim on a pseudo-terminal behind `link`, its frames traced to
    `trace`, its control commands on its standard input."""

    def __init__(self, path, link, trace):
        self.trace = trace
        self.proc = subprocess.Popen([path, "--link", link, "--trace", trace], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, bufsize=1)
        first = self.proc.stdout.readline()
        if not first.startswith("pty "):
            raise RuntimeError("the simulator did not start: %r" % first)
        threading.Thread(target=lambda: [None for _ in self.proc.stdout], daemon=True).start()

    def control(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()

    def frames(self):
        with open(self.trace, errors="replace") as f:
            return f.read()

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)


class Program:
    """The program on its panel in an 80x25 pseudo-terminal, with --web on
    a free port of 127.0.0.1 (the panel's program says it nowhere: its
    terminal is the panel's); its screen is read and dropped, keys typed."""

    def __init__(self, path, device, *args):
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        env = dict(os.environ, TERM="xterm-256color")
        self.proc = subprocess.Popen([path, "--web=127.0.0.1:%d" % port, *args, device], stdin=slave, stdout=slave,
                                     stderr=slave, env=env, start_new_session=True,
                                     preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
        os.close(slave)
        self.master = master
        threading.Thread(target=self._drain, daemon=True).start()
        self.url = "http://127.0.0.1:%d/" % port

    def _drain(self):
        try:
            while os.read(self.master, 65536):
                pass
        except OSError:
            pass

    def keys(self, text):
        for c in text:  # one at a time, as typed
            os.write(self.master, c.encode())
            time.sleep(0.02)

    def stop(self):
        try:
            self.keys("\x1b\x18")  # Escape (out of an editor), then Ctrl-X leaves
            return self.proc.wait(timeout=10)
        except (OSError, subprocess.TimeoutExpired):
            self.proc.kill()
            self.proc.wait()
            return None
        finally:
            os.close(self.master)


def wait_for(test):
    end = time.monotonic() + DEADLINE
    while time.monotonic() < end:
        if test():
            return True
        time.sleep(0.05)
    return False


def requests_on_the_line(trace):
    """The program's requests in the simulator's trace, each its bytes
    between the preamble and FD ("80 E0 05 ...")."""
    return [m.group(1) for m in re.finditer(r"^\s*[0-9.]+ -> ([0-9A-F]{2}(?: [0-9A-F]{2})*)", trace, re.M)]


def sent_on_the_line(trace, frame):
    """Whether the program sent the request `frame`."""
    return any(r == frame or r.startswith(frame + " ") for r in requests_on_the_line(trace))


def tunes_on_the_line(trace):
    """How many frequency writes (command 05) the program sent."""
    return sum(1 for r in requests_on_the_line(trace) if r.startswith("80 E0 05 "))


def with_the_program(run, program, sim):
    a = run.open()
    a.get(program.url)
    run.shows(a, "the program's page connects", "connection", "connected")
    run.shows(a, "it shows the link", "link", "receiver connected")
    run.shows(a, "and the simulator's frequency", "hz", "145.5000")
    sim.control("frequency 146000000")
    run.shows(a, "it follows the receiver's front panel", "hz", "146.0000")
    program.keys("F146.55\r")
    run.shows(a, "it follows a change made on the panel", "hz", "146.5500")

    tune(a, "146.52")
    run.shows(a, "tuned from the page", "hz", "146.5200")
    run.shows(a, "and answered as done", "reply", "tune: done")
    # 146.52 MHz in packed decimal, the least significant pair first.
    run.check("the frame went on the line", sent_on_the_line(sim.frames(), "80 E0 05 00 00 52 46 01"))

    tune(a, "600")
    run.shows(a, "a refusal is shown as a refusal", "reply", "Refused: Frequency out of range")
    run.check("in the refusal's colours",
              "refused" in a.find_element(By.ID, "reply").get_attribute("class").split())
    run.shows(a, "and the frequency stays", "hz", "146.5200")

    b = run.open()
    b.get(program.url)
    run.shows(b, "a second browser sees the same", "hz", "146.5200")
    sim.control("frequency 147000000")
    run.shows(a, "the first follows", "hz", "147.0000")
    run.shows(b, "the second too", "hz", "147.0000")
    run.screenshot(a, "web-panel-program.png")

    # B on the panel: the band scope sweeps a megahertz around 147 MHz.
    program.keys("b")
    run.shows(a, "the band scope's chart while a sweep runs", "scope-range", "146.5000 to 147.5000 MHz")
    run.check("drawn on the page", a.find_element(By.ID, "scope").is_displayed())
    tune(a, "146.52")
    run.shows(a, "a tune while the sweep drives the receiver is refused", "reply",
              "Refused: ignored while the band scope's sweep drives the receiver")
    run.screenshot(a, "web-panel-program-sweep.png")
    program.keys("\x1b")  # Escape: back to the panel, the receiver back on 147 MHz
    run.check("the chart goes with the sweep",
              wait_for(lambda: not a.find_element(By.ID, "scope").is_displayed()))

    # The channel list the program loaded (--channels), and its scanner.
    run.shows(a, "the channel list", "channels-range", "1 to 3 of 3")
    rows = a.find_elements(By.CSS_SELECTOR, "#channels tbody tr")
    run.check("its channels in order", [r.find_elements(By.TAG_NAME, "td")[1].text for r in rows] ==
              ["Calling", "Repeater North", "Weather"])
    rows[1].find_element(By.TAG_NAME, "button").click()
    run.shows(a, "a channel tuned from the list", "hz", "145.5000")
    run.shows(a, "named as the list's", "scan-name", "Repeater North")
    run.check("its frame went on the line", sent_on_the_line(sim.frames(), "80 E0 05 00 00 50 45 01"))
    tunes_before = tunes_on_the_line(sim.frames())
    a.find_element(By.ID, "scan-toggle").click()
    run.shows(a, "the program's scan started from the page", "scan-state", "scan")
    # The scan is on a channel once the receiver took its first tune; a
    # lockout asked before that is refused (no channel to lock out).
    run.check("the scan tunes its first channel",
              wait_for(lambda: tunes_on_the_line(sim.frames()) > tunes_before))
    a.find_element(By.ID, "lockout").click()
    run.shows(a, "the channel it is on locked out", "reply", "lock out: done")
    run.check("and marked so in the list", wait_for(lambda: "locked out" in a.find_element(By.ID, "channels").text))
    a.find_element(By.ID, "scan-toggle").click()
    run.shows(a, "and stopped", "scan-state", "off")
    run.close_all()


def program_run(run, args, directory):
    link = os.path.join(directory, "qsim")
    sim = Simulator(args.simulator, link, os.path.join(directory, "trace.txt"))
    sim.control("frequency 145500000")
    program = None
    try:
        channels = os.path.join(directory, "channels.csv")
        with open(channels, "w") as f:
            f.write("Location,Name,Frequency,Mode,Tone,Skip\n"
                    "1,Calling,146.520000,FM,,\n2,Repeater North,145.500000,FM,,\n3,Weather,162.550000,FM,,\n")
        program = Program(args.program, link, "--channels", channels)
        with_the_program(run, program, sim)
    finally:
        run.close_all()
        code = program.stop() if program else None
        run.check("the program ended cleanly", code == 0, "(exit %s)" % code)
        sim.stop()


def server_run(run, args, directory):
    server = Server(args.server)
    try:
        panel(run, server)
        login(run, args.server, directory)
    finally:
        run.close_all()
        code = server.stop()
        run.check("the server ended cleanly", code == 0, "(exit %s)" % code)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--server")
    parser.add_argument("--program")
    parser.add_argument("--simulator")
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    browser, driver = found(BROWSERS), found(DRIVERS)
    if not browser or not driver or webdriver is None:
        missing = [name for name, there in [("chromium", browser), ("chromium-driver", driver),
                                            ("python3-selenium", webdriver)] if not there]
        print("skipped: no " + ", ".join(missing) + " (scripts/deps.sh installs them)")
        return SKIP
    os.makedirs(args.out, exist_ok=True)
    run = Run(browser, driver, args.out)
    directory = tempfile.mkdtemp(prefix="qvx-browser-test-")
    try:
        if args.program:
            program_run(run, args, directory)
        else:
            server_run(run, args, directory)
    finally:
        shutil.rmtree(directory, ignore_errors=True)
    print("%d passed, %d failed" % (run.passed, run.failed))
    return 1 if run.failed else 0


if __name__ == "__main__":
    sys.exit(main())
