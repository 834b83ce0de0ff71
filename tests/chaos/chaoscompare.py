"""The comparison at the end of a chaos round: what the client reported against what the
server holds.

Every punch carries a cost centre of its own (its marker). The rules:

- a punch the client reported as sent or stored must be on the server at least once;
- so must every punch its tap wrote to the client's queue (WRITTEN), reported or not: a punch
  in flight at a kill waits in the queue and the next start sends it;
- a punch the client was killed in tapping before its write was reported (TRY, no WRITTEN, no
  outcome) may be missing or there once: the kill may have come before the write's commit;
- every copy beyond the first needs its own cause, an exchange of that punch in which the
  server took it but the client cannot have learnt so:
  * a fault the proxy injected after the server had taken the punch (the answer held, cut,
    dropped or garbled, or the request held past the client's time-out), or the server
    killed by a restart while it had the punch;
  * an answer that reached the client to a send of a row of its queue (a tap's own row,
    written before the send, or a resend of a stored punch), the client then killed before
    it deleted the row (a kill between the server's answer and the delete), so the next start
    sends the row again; or an answer the client could not take (later than its time-out, or
    the client gone);
- a copy of a punch nobody made, or more copies than the server took, is never explained.

Inputs (what chaosrun writes into the round's folder):
  events.jsonl   {"t", "ev": "client_start"|"client_end"|"kill"|"server_restart"|..., ...}
  client-N.log   the client's lines ("<ms> TRY m", "WRITTEN m", "SENT m", "STORED m",
                 "RESENT m", ...)
  proxy.jsonl    one object per exchange: t0, t1, path, marker, kind, took, delivered
  server.s3db    the demo server's file, table demo_punch (kostst = marker)
"""

import collections
import json
import os
import sqlite3
import sys

# Exchange kinds in which the server took the punch while the client learnt nothing of it.
FAULTS_AFTER_TAKE = ("hold_request", "hold_answer", "cut_body", "drop_answer", "garbage_status")
FAULTS_BEFORE_TAKE = ("refuse", "reset")
FAULT_KINDS = FAULTS_BEFORE_TAKE + FAULTS_AFTER_TAKE
# Not injected: the server was down (refused) or went away during the exchange.
SERVER_KINDS = ("server_down", "server_lost")

REPORTED = ("SENT", "STORED")
NEAR_TIMEOUT_S = 0.5
CONFIRMED = ("SENT", "RESENT")


class Instance:
    """One start of the client: when it ran, how it ended, what it printed."""

    def __init__(self, ident, start, end=None, killed=False, lines=()):
        self.ident = ident
        self.start = start
        self.end = end
        self.killed = killed
        self.lines = list(lines)  # (t in seconds, word, marker or None)

    def confirmed_after(self, marker, t):
        return any(w in CONFIRMED and m == marker and lt >= t for lt, w, m in self.lines)


def instance_at(instances, t):
    """The start of the client that made a connection at t: the last one started before."""
    found = None
    for inst in instances:
        if inst.start <= t:
            found = inst
    return found


def compare(punches, instances, exchanges, server_counts, left_waiting=0, timeout=2.0,
            time_cut=False):
    """Returns a dict: the figures of the summary, and `problems` (empty when the round is
    clean). `server_counts` maps a marker to how often the server holds it; `exchanges` are
    dicts as in proxy.jsonl; `timeout` is the client's time-out in seconds; `time_cut` says
    the round ended before every punch was made."""
    tried = set()
    tried_by = {}
    written = set()
    stored_at = {}
    reported = {}
    not_booked = set()
    rejected = set()
    for inst in instances:
        for t, word, marker in inst.lines:
            if marker is None:
                continue
            if word == "TRY":
                tried.add(marker)
                tried_by.setdefault(marker, inst)
            elif word == "WRITTEN":
                written.add(marker)
            elif word == "STORED":
                stored_at.setdefault(marker, t)
            if word in REPORTED:
                reported.setdefault(marker, word)
            elif word in ("NOTSENT", "REJECTED"):
                not_booked.add(marker)
                if word == "REJECTED":
                    rejected.add(marker)

    by_marker = collections.defaultdict(list)
    faults = collections.Counter()
    for ex in exchanges:
        kind = ex.get("kind")
        if kind in FAULT_KINDS or kind in SERVER_KINDS:
            faults[kind] += 1
        if ex.get("marker") is not None:
            by_marker[ex["marker"]].append(ex)

    problems = []
    lost = []
    duplicates = collections.Counter()
    in_flight_written = 0
    in_flight_written_there = 0
    in_flight_missing = 0
    in_flight_once = 0
    for marker in sorted(set(server_counts) | tried | set(reported)):
        copies = server_counts.get(marker, 0)
        if marker not in tried:
            if copies:
                problems.append("punch %s: %d on the server, never made" % (marker, copies))
            continue
        # Tapped and written, but neither reported nor dropped by the server: it was on its
        # way when the client was killed, and waited in the queue for the next start.
        if marker in written and marker not in reported and marker not in not_booked:
            in_flight_written += 1
            if copies:
                in_flight_written_there += 1
        if copies == 0:
            if marker in reported:
                lost.append(marker)
                problems.append("punch %s: reported %s, not on the server"
                                % (marker, reported[marker].lower()))
            elif marker in written and marker not in rejected:
                # Written at the tap: only the server's refusal of the identifier drops it.
                lost.append(marker)
                problems.append("punch %s: written at its tap, not on the server" % marker)
            elif marker not in not_booked:
                in_flight_missing += 1
            continue
        if (marker not in reported and marker not in not_booked and marker not in written
                and copies == 1):
            in_flight_once += 1
        if copies == 1:
            continue
        # Each copy is one exchange in which the server took the punch; all but the last
        # must have left the client without the news.
        takes = sorted((ex for ex in by_marker[marker] if ex.get("took") is not False),
                       key=lambda e: e.get("t0", 0))
        causes = []
        for ex in takes:
            kind = ex.get("kind")
            t0 = ex.get("t0", 0)
            inst = instance_at(instances, t0)
            # A row of the queue stays until the answer settles it, and a kill between the
            # answer and the delete keeps it for the next start: the tap's own row (written
            # before its send), or the row of a resend (after the punch was stored, or by a
            # later start). A tap whose write failed sends with no row behind it.
            row_kept = (marker in written or inst is not tried_by.get(marker)
                        or stored_at.get(marker, t0) < t0)
            if kind in FAULTS_AFTER_TAKE:
                causes.append(kind)
            elif kind == "server_lost":
                causes.append("server restart")
            elif kind == "ok":
                # The client's clock started before the proxy's and it gives up at its
                # time-out: an answer close to it may come too late on its side.
                if ex.get("t1", t0) - t0 >= timeout - NEAR_TIMEOUT_S:
                    causes.append("answer near the time-out")
                elif not ex.get("delivered", True):
                    causes.append("client gone before the answer")
                elif (row_kept and inst is not None and inst.killed
                      and not inst.confirmed_after(marker, t0)):
                    causes.append("kill after the answer")
        if copies > len(takes):
            problems.append("punch %s: %d on the server, the server took it %d times"
                            % (marker, copies, len(takes)))
        extra = copies - 1
        if extra > len(causes):
            problems.append("punch %s: %d on the server, only %d explained copies (%s)"
                            % (marker, copies, len(causes), ", ".join(causes) or "no cause"))
        for cause in causes[:extra]:
            duplicates[cause] += 1
        if extra > len(causes):
            duplicates["unexplained"] += extra - len(causes)

    if left_waiting:
        problems.append("%d punches still wait in the client's queue" % left_waiting)
    if len(tried) != punches and not time_cut:
        problems.append("%d of %d punches made" % (len(tried), punches))

    kinds = collections.Counter(w for inst in instances for _, w, _ in inst.lines)
    return {
        "punches": punches,
        "made": len(tried),
        "sent": kinds["SENT"],
        "stored": kinds["STORED"],
        "resent": kinds["RESENT"],
        "not_booked": len(not_booked),
        "starts": len(instances),
        "kills": sum(1 for inst in instances if inst.killed),
        "faults": dict(sorted(faults.items())),
        "lost": lost,
        "duplicates": dict(sorted(duplicates.items())),
        "in_flight_written": in_flight_written,
        "in_flight_written_there": in_flight_written_there,
        "in_flight_missing": in_flight_missing,
        "in_flight_once": in_flight_once,
        "left_waiting": left_waiting,
        "time_cut": time_cut,
        "problems": problems,
    }


def parse_client_line(text):
    """'<ms> WORD [marker]' -> (seconds, WORD, marker or None); None for other lines."""
    parts = text.split(" ", 2)
    if len(parts) < 2:
        return None
    try:
        t = int(parts[0]) / 1000.0
    except ValueError:
        return None
    word = parts[1].strip()
    marker = None
    if (word in ("TRY", "WRITTEN", "SENT", "STORED", "RESENT", "NOTSENT", "REJECTED")
            and len(parts) == 3):
        try:
            marker = int(parts[2])
        except ValueError:
            return None
    return t, word, marker


def read_jsonl(path):
    out = []
    if not os.path.exists(path):
        return out
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line:
                try:
                    out.append(json.loads(line))
                except ValueError:
                    pass  # a line cut by the end of the round
    return out


def server_counts_from(db_path):
    con = sqlite3.connect("file:%s?mode=ro" % db_path, uri=True)
    try:
        rows = con.execute("select kostst, count(*) from demo_punch where art = 1 "
                           "group by kostst").fetchall()
    finally:
        con.close()
    return {int(k): n for k, n in rows}


def load_round(folder):
    """Reads a round's folder into the arguments of compare() (a dict) and its events."""
    events = read_jsonl(os.path.join(folder, "events.jsonl"))
    punches = 0
    left_waiting = 0
    timeout = 2.0
    time_cut = False
    instances = {}
    for ev in events:
        kind = ev.get("ev")
        if kind == "round":
            punches = ev["punches"]
            timeout = float(ev.get("timeout", timeout))
        elif kind == "time_cut":
            time_cut = True
        elif kind == "client_start":
            instances[ev["client"]] = Instance(ev["client"], ev["t"])
        elif kind in ("kill", "client_end") and ev.get("client") in instances:
            inst = instances[ev["client"]]
            inst.end = ev["t"]
            inst.killed = kind == "kill"
        elif kind == "left_waiting":
            left_waiting = ev["rows"]
    for ident, inst in instances.items():
        path = os.path.join(folder, "client-%d.log" % ident)
        if os.path.exists(path):
            with open(path, encoding="utf-8", errors="replace") as f:
                for text in f:
                    parsed = parse_client_line(text.rstrip("\n"))
                    if parsed is not None:
                        inst.lines.append(parsed)
    exchanges = read_jsonl(os.path.join(folder, "proxy.jsonl"))
    counts = server_counts_from(os.path.join(folder, "server.s3db"))
    args = {
        "punches": punches,
        "instances": [instances[k] for k in sorted(instances)],
        "exchanges": exchanges,
        "server_counts": counts,
        "left_waiting": left_waiting,
        "timeout": timeout,
        "time_cut": time_cut,
    }
    return args, events


def summary_text(result, events=()):
    restarts = sum(1 for ev in events if ev.get("ev") == "server_restart")
    faults = result["faults"]
    injected = sum(n for k, n in faults.items() if k in FAULT_KINDS)
    lines = [
        "chaos: punches %d of %d made%s: %d sent, %d stored, %d resent from the queue, %d not booked"
        % (result["made"], result["punches"], " (time cut)" if result["time_cut"] else "",
           result["sent"], result["stored"], result["resent"], result["not_booked"]),
        "chaos: client starts %d, kills %d, server restarts %d"
        % (result["starts"], result["kills"], restarts),
        "chaos: faults injected %d: %s" % (
            injected, ", ".join("%s %d" % (k, n) for k, n in faults.items() if k in FAULT_KINDS)
            or "none"),
        "chaos: server down %d, server lost during an exchange %d"
        % (faults.get("server_down", 0), faults.get("server_lost", 0)),
        "chaos: in flight at a kill: %d written at the tap, %d of them on the server; "
        "killed before the write: %d missing, %d there once"
        % (result["in_flight_written"], result["in_flight_written_there"],
           result["in_flight_missing"], result["in_flight_once"]),
        "chaos: lost %d; duplicates %d: %s" % (
            len(result["lost"]), sum(result["duplicates"].values()),
            ", ".join("%s %d" % (k, n) for k, n in result["duplicates"].items()) or "none"),
    ]
    if result["left_waiting"]:
        lines.append("chaos: still waiting in the client's queue: %d" % result["left_waiting"])
    for p in result["problems"][:50]:
        lines.append("chaos: PROBLEM " + p)
    if len(result["problems"]) > 50:
        lines.append("chaos: ... and %d problems more" % (len(result["problems"]) - 50))
    lines.append("chaos: %s" % ("FAILED" if result["problems"] else "clean"))
    return "\n".join(lines)


def main(argv):
    if len(argv) != 2:
        print("usage: chaoscompare.py ROUND_FOLDER", file=sys.stderr)
        return 2
    args, events = load_round(argv[1])
    result = compare(**args)
    print(summary_text(result, events))
    return 1 if result["problems"] else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
