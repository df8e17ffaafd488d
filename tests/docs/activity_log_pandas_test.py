"""The pandas example of docs/activity-log.md, taken from the document and
run on the document's own sample and on logs that the program writes, in
both forms, headless against the simulator: every column of the type the
document promises, codes and digits with their leading zeros, the time in
UTC. Exit status 77 (skipped) where pandas is not installed.

    python3 activity_log_pandas_test.py DOC PROGRAM SIMULATOR
"""

import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import unittest

DOC, PROGRAM, SIMULATOR = sys.argv[1:4]
TIMEOUT_S = 60  # for things that happen within a second on an idle machine

try:
    import pandas as pd
except ImportError:
    print("pandas is not installed (Debian: python3-pandas): skipped")
    sys.exit(77)

with open(DOC, encoding="utf-8") as f:
    TEXT = f.read()


def section(title):
    return TEXT.split("\n## " + title + "\n", 1)[1].split("\n## ", 1)[0]


def read_activity_log(path):
    """The document's first python block, run as a reader would paste it."""
    code = re.findall(r"```python\n(.*?)```", section("Reading the log in pandas"), re.S)[0]
    names = {}
    exec(code, names)  # noqa: S102 - the example under test
    return names["read_activity_log"](path)


EXPECTED_TYPES = {
    **dict.fromkeys(["event", "mode", "dcs", "ltr_area", "ltr_goto", "ltr_home", "ltr_id",
                     "ltr_free", "dtmf", "command_set", "name", "scan", "scan_state", "detail"],
                    "string"),
    **dict.fromkeys(["frequency_hz", "peak_dbm", "lost", "channel"], "Int64"),
    **dict.fromkeys(["duration_s", "mean_dbm", "ctcss_hz"], "float64"),
    "time": "datetime64[ns, UTC]",
}


class Checks(unittest.TestCase):
    def assert_types(self, log):
        self.assertEqual({c: str(t) for c, t in log.dtypes.items()}, EXPECTED_TYPES)


class DocumentSample(Checks):
    """The CSV sample that the document shows."""

    def setUp(self):
        sample = re.findall(r"```\n(.*?)```", section("Sample"), re.S)[0]
        self.dir = tempfile.TemporaryDirectory()
        self.path = os.path.join(self.dir.name, "sample.csv")
        with open(self.path, "w", encoding="utf-8") as f:
            f.write(sample)

    def tearDown(self):
        self.dir.cleanup()

    def test_types_and_values(self):
        log = read_activity_log(self.path)
        self.assert_types(log)
        self.assertEqual(list(log["event"][:3]), ["start", "link-found", "transmission"])
        first = log.iloc[2]
        self.assertEqual(first["time"], pd.Timestamp("2026-12-22T12:20:47.555Z"))
        self.assertEqual(first["frequency_hz"], 146520000)
        self.assertEqual(first["dcs"], "023")
        self.assertEqual(first["peak_dbm"], -42)
        self.assertTrue(pd.isna(log.iloc[0]["frequency_hz"]))
        self.assertIn("86*4*72374", list(log["dtmf"].dropna()))
        self.assertTrue(pd.isna(log.iloc[-1]["command_set"]))


class ScanSample(Checks):
    """The document's sample of a scan: the channels and the scan record."""

    def setUp(self):
        sample = re.findall(r"```\n(.*?)```", section("Sample of a scan"), re.S)[0]
        self.dir = tempfile.TemporaryDirectory()
        self.path = os.path.join(self.dir.name, "scan.csv")
        with open(self.path, "w", encoding="utf-8") as f:
            f.write(sample)

    def tearDown(self):
        self.dir.cleanup()

    def test_channels_and_scan(self):
        log = read_activity_log(self.path)
        self.assert_types(log)
        scan = log[log["event"] == "scan"].iloc[0]
        self.assertEqual((scan["scan"], scan["scan_state"], scan["detail"]), ("list", "start", "bank.csv"))
        heard = log[log["event"] == "transmission"]
        self.assertEqual(list(heard["channel"][:2]), [4, 7])
        self.assertEqual(heard.iloc[0]["name"], "Net rpt")
        self.assertTrue(pd.isna(log.iloc[1]["channel"]))
        per_channel = heard.groupby(["channel", "name"])["duration_s"].agg(["count", "sum"])
        self.assertEqual(per_channel.loc[(7, "Approach"), "count"], 2)


class Simulator:
    """The simulator on a pseudo-terminal, commanded through a pipe."""

    def __init__(self):
        self.proc = subprocess.Popen([SIMULATOR], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     text=True, bufsize=1)
        first = self.proc.stdout.readline().split()
        assert first[0] == "pty", first
        self.pty = first[1]

    def command(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()
        answer = self.proc.stdout.readline().strip()
        assert answer == "ok" or line == "stats", (line, answer)
        return answer

    def status_requests(self):
        return int(re.search(r" status=(\d+)", self.command("stats")).group(1))

    def wait_passes(self, n):
        """Until the program has made `n` more polling passes."""
        target = self.status_requests() + n
        deadline = time.monotonic() + TIMEOUT_S
        while self.status_requests() < target:
            assert time.monotonic() < deadline, "the program stopped polling"
            time.sleep(0.05)

    def close(self):
        self.proc.kill()
        self.proc.wait()
        self.proc.stdin.close()
        self.proc.stdout.close()


def read_text(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def wait_for(predicate, what):
    deadline = time.monotonic() + TIMEOUT_S
    while not predicate():
        assert time.monotonic() < deadline, what
        time.sleep(0.05)


def record_transmission(log_path, log_format):
    """A headless run that hears one transmission with DCS 023 and the DTMF
    digits 0911, then is stopped: start, link-found, transmission, exit."""
    sim = Simulator()
    err = tempfile.TemporaryFile(mode="w+")
    program = subprocess.Popen([PROGRAM, "--headless", "--log", log_path, "--log-format", log_format,
                                "--device", sim.pty], stdin=subprocess.DEVNULL, stderr=err)
    try:
        def stderr():
            err.seek(0)
            return err.read()

        wait_for(lambda: "link found" in stderr(), "no link found: " + stderr())
        for line in ["signal -70", "dcs 023", "squelch open"]:
            sim.command(line)
        sim.wait_passes(3)
        sim.command("dtmf 0911")
        sim.wait_passes(12)  # a digit a pass
        sim.command("squelch closed")
        wait_for(lambda: "transmission" in read_text(log_path), "no transmission logged")
        program.send_signal(signal.SIGTERM)
        assert program.wait(TIMEOUT_S) == 0, stderr()
    finally:
        if program.poll() is None:
            program.kill()
            program.wait()
        sim.close()
        err.close()


class ProgramLogs(Checks):
    """Logs the program writes, CSV and JSON Lines, read the same way."""

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        cls.started = pd.Timestamp.now(tz="UTC").floor("s")
        cls.logs = {}
        for name, log_format in [("heard.csv", "csv"), ("heard.jsonl", "jsonl")]:
            path = os.path.join(cls.dir.name, name)
            record_transmission(path, log_format)
            cls.logs[log_format] = read_activity_log(path)
        cls.ended = pd.Timestamp.now(tz="UTC")

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def test_both_forms(self):
        for log_format, log in self.logs.items():
            with self.subTest(log_format=log_format):
                self.assert_types(log)
                self.assertEqual(list(log["event"]), ["start", "link-found", "transmission", "exit"])
                heard = log.iloc[2]
                self.assertEqual(heard["dcs"], "023")
                self.assertEqual(heard["dtmf"], "0911")
                self.assertEqual(heard["frequency_hz"], 146520000)
                self.assertEqual(heard["peak_dbm"], -70)
                self.assertEqual(heard["mode"], "FM")
                self.assertTrue(pd.isna(log.iloc[0]["frequency_hz"]))
                self.assertTrue(log["time"].between(self.started, self.ended).all())
                self.assertTrue(log["time"].is_monotonic_increasing)

    def test_same_frame_from_either_form(self):
        csv, jsonl = self.logs["csv"], self.logs["jsonl"]
        moments = ["time", "duration_s"]  # of two runs, not of one
        pd.testing.assert_frame_equal(csv.drop(columns=moments), jsonl.drop(columns=moments))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]])
