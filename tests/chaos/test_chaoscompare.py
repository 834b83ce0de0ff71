"""The chaos round's comparison on made-up rounds: a lost punch or an unexplained copy fails
the round, copies with a cause do not."""

import contextlib
import io
import json
import os
import sqlite3
import tempfile
import unittest

import chaoscompare
from chaoscompare import Instance, compare


def savepunch(marker, t0, kind="ok", took=True, delivered=None, t1=None):
    if delivered is None:
        delivered = kind == "ok"
    return {"t0": t0, "t1": t0 + 0.01 if t1 is None else t1, "kind": kind, "took": took,
            "delivered": delivered, "marker": marker,
            "path": "/datasnap/rest/VYKURest/SavePunch/0001_0_202501020304_1_0_%d_0_0_" % marker}


def client(ident, start, end, killed, *lines):
    return Instance(ident, start, end, killed, [(t, w, m) for t, w, m in lines])


# Each case: name, punches, instances, exchanges, server counts, extra arguments, the problems'
# count expected (0: the round is clean), the duplicates by cause expected.
CASES = [
    ("every punch once", 2,
     [client(1, 0, 10, False, (1, "TRY", 1), (1.1, "SENT", 1), (2, "TRY", 2), (2.1, "SENT", 2))],
     [savepunch(1, 1.0), savepunch(2, 2.0)],
     {1: 1, 2: 1}, {}, 0, {}),
    ("a sent punch missing", 2,
     [client(1, 0, 10, False, (1, "TRY", 1), (1.1, "SENT", 1), (2, "TRY", 2), (2.1, "SENT", 2))],
     [savepunch(1, 1.0), savepunch(2, 2.0)],
     {1: 1}, {}, 1, {}),
    ("a stored punch never arrived", 1,
     [client(1, 0, 10, False, (1, "TRY", 1), (3.1, "STORED", 1))],
     [savepunch(1, 1.0, kind="reset", took=False)],
     {}, {}, 1, {}),
    ("a copy after a confirmed answer", 1,
     [client(1, 0, 10, False, (1, "TRY", 1), (1.1, "SENT", 1))],
     [savepunch(1, 1.0), savepunch(1, 5.0)],
     {1: 2}, {}, 1, {"unexplained": 1}),
    ("a copy after the answer was dropped", 1,
     [client(1, 0, 10, False, (1, "TRY", 1), (1.2, "STORED", 1), (5, "RESENT", 1))],
     [savepunch(1, 1.0, kind="drop_answer"), savepunch(1, 4.9)],
     {1: 2}, {}, 0, {"drop_answer": 1}),
    ("a reset before the server had it explains no copy", 1,
     [client(1, 0, 10, False, (1, "TRY", 1), (1.2, "STORED", 1), (5, "RESENT", 1))],
     [savepunch(1, 1.0, kind="reset", took=False), savepunch(1, 4.9), savepunch(1, 6.0)],
     {1: 2}, {}, 1, {"unexplained": 1}),
    ("a kill between the answer and the delete", 1,
     [client(1, 0, 3, True, (1, "TRY", 1), (1.2, "STORED", 1)),
      client(2, 3.1, 10, False, (3.5, "RESENT", 1))],
     [savepunch(1, 1.0, kind="cut_body"), savepunch(1, 2.9), savepunch(1, 3.4)],
     {1: 3}, {}, 0, {"cut_body": 1, "kill after the answer": 1}),
    ("a kill after the answer to a punch whose own send was refused", 1,
     [client(1, 0, 3, True, (1, "TRY", 1), (1.01, "STORED", 1)),
      client(2, 3.1, 10, False, (3.5, "RESENT", 1))],
     [savepunch(1, 2.9), savepunch(1, 3.4)],
     {1: 2}, {}, 0, {"kill after the answer": 1}),
    ("a kill after the answer to a resend by the next start", 1,
     [client(1, 0, 2, True, (1, "TRY", 1)),
      client(2, 2.1, 3, True),
      client(3, 3.1, 10, False, (3.5, "RESENT", 1))],
     [savepunch(1, 2.5), savepunch(1, 3.4)],
     {1: 2}, {}, 0, {"kill after the answer": 1}),
    ("a resend after the delete was done", 1,
     [client(1, 0, 3, True, (1, "TRY", 1), (1.2, "STORED", 1), (2.95, "RESENT", 1)),
      client(2, 3.1, 10, False, (3.5, "RESENT", 1))],
     [savepunch(1, 1.0, kind="cut_body"), savepunch(1, 2.9), savepunch(1, 3.4)],
     {1: 3}, {}, 1, {"cut_body": 1, "unexplained": 1}),
    ("a copy after the server went away with the punch", 1,
     [client(1, 0, 10, False, (1, "TRY", 1), (3.1, "STORED", 1), (5, "RESENT", 1))],
     [savepunch(1, 1.0, kind="server_lost", took=None), savepunch(1, 4.9)],
     {1: 2}, {}, 0, {"server restart": 1}),
    ("a copy after an answer near the time-out", 1,
     [client(1, 0, 10, False, (1, "TRY", 1), (3.1, "STORED", 1), (5, "RESENT", 1))],
     [savepunch(1, 1.0, t1=2.6), savepunch(1, 4.9)],
     {1: 2}, {}, 0, {"answer near the time-out": 1}),
    ("a copy after a quick answer", 1,
     [client(1, 0, 10, False, (1, "TRY", 1), (3.1, "STORED", 1), (5, "RESENT", 1))],
     [savepunch(1, 1.0, t1=2.4), savepunch(1, 4.9)],
     {1: 2}, {}, 1, {"unexplained": 1}),
    ("in flight at a kill: missing, once, or twice with a cause", 3,
     [client(1, 0, 2, True, (1, "TRY", 1)),
      client(2, 2.1, 4, True, (2.5, "TRY", 2)),
      client(3, 4.1, 10, False, (4.5, "TRY", 3), (4.6, "RESENT", 3))],
     [savepunch(2, 2.5), savepunch(3, 4.5, kind="hold_answer"), savepunch(3, 4.55)],
     {2: 1, 3: 2}, {}, 0, {"hold_answer": 1}),
    ("in flight at a kill before the write, twice without a cause", 1,
     [client(1, 0, 2, True, (1, "TRY", 1)), client(2, 2.1, 10, False)],
     [savepunch(1, 1.0), savepunch(1, 2.5)],
     {1: 2}, {}, 1, {"unexplained": 1}),
    ("written at the tap, in flight at a kill, missing after the drain", 1,
     [client(1, 0, 2, True, (1, "TRY", 1), (1.01, "WRITTEN", 1)), client(2, 2.1, 10, False)],
     [savepunch(1, 1.2, kind="reset", took=False)],
     {}, {}, 1, {}),
    ("written at the tap, in flight at a kill, on the server once", 1,
     [client(1, 0, 2, True, (1, "TRY", 1), (1.01, "WRITTEN", 1)),
      client(2, 2.1, 10, False, (2.5, "RESENT", 1))],
     [savepunch(1, 1.2, kind="reset", took=False), savepunch(1, 2.4)],
     {1: 1}, {}, 0, {}),
    ("written at the tap, told no outcome, missing", 1,
     [client(1, 0, 10, False, (1, "TRY", 1), (1.01, "WRITTEN", 1), (1.3, "NOTSENT", 1))],
     [],
     {}, {}, 1, {}),
    ("written at the tap, its identifier refused", 1,
     [client(1, 0, 10, False, (1, "TRY", 1), (1.01, "WRITTEN", 1), (1.3, "REJECTED", 1))],
     [savepunch(1, 1.2, took=False)],
     {}, {}, 0, {}),
    ("a tap's own row: a kill after the answer, resent by the next start", 1,
     [client(1, 0, 2, True, (1, "TRY", 1), (1.01, "WRITTEN", 1)),
      client(2, 2.1, 10, False, (2.5, "RESENT", 1))],
     [savepunch(1, 1.2), savepunch(1, 2.4)],
     {1: 2}, {}, 0, {"kill after the answer": 1}),
    ("a tap's own row: the client gone before the answer, resent by the next start", 1,
     [client(1, 0, 2, True, (1, "TRY", 1), (1.01, "WRITTEN", 1)),
      client(2, 2.1, 10, False, (2.5, "RESENT", 1))],
     [savepunch(1, 1.2, delivered=False), savepunch(1, 2.4)],
     {1: 2}, {}, 0, {"client gone before the answer": 1}),
    ("a tap's own row deleted before the kill, sent again", 1,
     [client(1, 0, 2, True, (1, "TRY", 1), (1.01, "WRITTEN", 1), (1.3, "SENT", 1)),
      client(2, 2.1, 10, False, (2.5, "RESENT", 1))],
     [savepunch(1, 1.2), savepunch(1, 2.4)],
     {1: 2}, {}, 1, {"unexplained": 1}),
    ("a punch nobody made", 1,
     [client(1, 0, 10, False, (1, "TRY", 1), (1.1, "SENT", 1))],
     [savepunch(1, 1.0)],
     {1: 1, 7: 1}, {}, 1, {}),
    ("more copies than the server took", 1,
     [client(1, 0, 10, False, (1, "TRY", 1), (1.2, "STORED", 1), (5, "RESENT", 1))],
     [savepunch(1, 1.0, kind="drop_answer"), savepunch(1, 4.9)],
     {1: 3}, {}, 2, {"drop_answer": 1, "unexplained": 1}),
    ("punches still waiting at the end", 1,
     [client(1, 0, 10, False, (1, "TRY", 1), (1.1, "SENT", 1))],
     [savepunch(1, 1.0)],
     {1: 1}, {"left_waiting": 2}, 1, {}),
    ("fewer punches made than asked", 3,
     [client(1, 0, 10, False, (1, "TRY", 1), (1.1, "SENT", 1))],
     [savepunch(1, 1.0)],
     {1: 1}, {}, 1, {}),
    ("fewer punches made when the time was cut", 3,
     [client(1, 0, 10, True, (1, "TRY", 1), (1.1, "SENT", 1))],
     [savepunch(1, 1.0)],
     {1: 1}, {"time_cut": True}, 0, {}),
]


class CompareTest(unittest.TestCase):
    def test_cases(self):
        for name, punches, instances, exchanges, counts, extra, problems, dups in CASES:
            with self.subTest(name):
                result = compare(punches, instances, exchanges, counts, **extra)
                self.assertEqual(len(result["problems"]), problems, result["problems"])
                self.assertEqual(result["duplicates"], dups)

    def case(self, name):
        return next(c for c in CASES if c[0] == name)

    def test_lost_punches_are_named(self):
        rows = [("a sent punch missing", [2]),
                ("written at the tap, in flight at a kill, missing after the drain", [1])]
        for name, lost in rows:
            with self.subTest(name):
                _, punches, instances, exchanges, counts, _, _, _ = self.case(name)
                result = compare(punches, instances, exchanges, counts)
                self.assertEqual(result["lost"], lost)
                self.assertIn("chaos: lost 1;", chaoscompare.summary_text(result))
                self.assertTrue(chaoscompare.summary_text(result).endswith("FAILED"))

    def test_in_flight_figures(self):
        rows = [
            ("in flight at a kill: missing, once, or twice with a cause", 0, 0, 1, 1),
            ("written at the tap, in flight at a kill, missing after the drain", 1, 0, 0, 0),
            ("written at the tap, in flight at a kill, on the server once", 1, 1, 0, 0),
        ]
        for name, written, there, missing, once in rows:
            with self.subTest(name):
                _, punches, instances, exchanges, counts, extra, _, _ = self.case(name)
                result = compare(punches, instances, exchanges, counts, **extra)
                self.assertEqual((result["in_flight_written"], result["in_flight_written_there"],
                                  result["in_flight_missing"], result["in_flight_once"]),
                                 (written, there, missing, once))


class RoundFolderTest(unittest.TestCase):
    """The files a round leaves, read back: the exit code says whether the round was clean."""

    def write_round(self, folder, server_markers, written_line=""):
        def jsonl(name, rows):
            with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
                for r in rows:
                    f.write(json.dumps(r) + "\n")

        jsonl("events.jsonl", [
            {"t": 0, "ev": "round", "punches": 2, "timeout": 2},
            {"t": 0.1, "ev": "client_start", "client": 1},
            {"t": 3, "ev": "kill", "client": 1},
            {"t": 3.1, "ev": "client_start", "client": 2},
            {"t": 9, "ev": "client_end", "client": 2},
            {"t": 9.5, "ev": "left_waiting", "rows": 0},
        ])
        with open(os.path.join(folder, "client-1.log"), "w", encoding="utf-8") as f:
            f.write("1000 TRY 1\n1200 STORED 1\n1300 LOG ..sende Buchung\n2000 TRY 2\n"
                    + written_line)
        with open(os.path.join(folder, "client-2.log"), "w", encoding="utf-8") as f:
            f.write("3200 START first=3 count=0\n3300 RESENT 1\n3400 DONE waiting=0\n"
                    "3500 RESENT")  # a line cut by the kill is passed over
        jsonl("proxy.jsonl", [savepunch(1, 1.0, kind="drop_answer"), savepunch(1, 3.25)])
        con = sqlite3.connect(os.path.join(folder, "server.s3db"))
        con.execute("create table demo_punch (id integer primary key, kennung text, zeit text, "
                    "art integer, kostst integer)")
        for m in server_markers:
            con.execute("insert into demo_punch (kennung, zeit, art, kostst) values "
                        "('0001', '2025-01-02 03:04:00', 1, ?)", (m,))
        con.commit()
        con.close()

    def run_main(self, server_markers, written_line=""):
        with tempfile.TemporaryDirectory() as folder:
            self.write_round(folder, server_markers, written_line)
            out = io.StringIO()
            with contextlib.redirect_stdout(out):
                code = chaoscompare.main(["chaoscompare.py", folder])
            return code, out.getvalue()

    def test_round_folder(self):
        written = "2010 WRITTEN 2\n"
        rows = [
            ("explained copy, punch in flight missing", [1, 1], "", 0, "clean"),
            ("stored punch missing", [], "", 1, "lost 1"),
            ("copy beyond the causes", [1, 1, 1], "", 1, "unexplained 1"),
            ("in flight at the kill, there once", [1, 1, 2], "", 0, "1 there once"),
            ("written punch in flight missing", [1, 1], written, 1, "lost 1"),
            ("written punch in flight there", [1, 1, 2], written, 0,
             "1 written at the tap, 1 of them on the server"),
        ]
        for name, markers, written_line, code, text in rows:
            with self.subTest(name):
                got, out = self.run_main(markers, written_line)
                self.assertEqual(got, code, out)
                self.assertIn(text, out)


if __name__ == "__main__":
    unittest.main()
