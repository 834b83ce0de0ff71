"""A chaos round: the client's booking road from the tap (write, flash, time, send) against the
demo server behind a fault-injecting proxy, the client killed (kill -9) and the server
restarted on the same data now and then. At the end, faults off, one more client start sends
what waits, the punches its taps wrote and left behind included; then what the client
reported is compared with the server's data (chaoscompare). Loopback only.

Run through scripts/chaos; see there for the arguments.
"""

import argparse
import json
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import chaoscompare  # noqa: E402
import chaosproxy  # noqa: E402

STALL_S = 30.0  # no line from the client for this long: it hangs, which is a fault itself
FINAL_LIMIT_S = 600.0
OVERDUE_BASE_S = 600.0
OVERDUE_PER_PUNCH_S = 1.0


def interval(text):
    lo, _, hi = text.partition("-")
    lo = float(lo)
    hi = float(hi or lo)
    if lo <= 0 or hi < lo:
        raise argparse.ArgumentTypeError("an interval MIN-MAX in seconds, 0 < MIN <= MAX")
    return lo, hi


class Round:
    def __init__(self, args):
        self.args = args
        self.rng = random.Random(args.seed)
        self.folder = args.folder
        self.bin = args.bin
        self._events = open(os.path.join(self.folder, "events.jsonl"), "a", encoding="utf-8")
        self.server = None
        self.server_port = 0
        self.client = None
        self.client_id = 0
        self.client_log = None
        self.last_line = 0.0
        self.max_tried = 0
        self.done = False
        self.stalls = 0
        self.failures = 0
        self.lock = threading.Lock()

    def event(self, ev, **fields):
        fields.update({"t": time.time(), "ev": ev})
        self._events.write(json.dumps(fields, sort_keys=True) + "\n")
        self._events.flush()

    # --- the server

    def start_server(self):
        cmd = [os.path.join(self.bin, "vyapp-demo-server"), "--port", str(self.server_port),
               "--db", os.path.join(self.folder, "server.s3db"), "--accept-any"]
        for attempt in range(50):
            log = open(os.path.join(self.folder, "server.log"), "a", encoding="utf-8")
            proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=log, text=True)
            first = proc.stdout.readline()
            if first.startswith("listening on 127.0.0.1:"):
                self.server_port = int(first.rsplit(":", 1)[1])
                self.server = proc
                threading.Thread(target=self._drain, args=(proc.stdout, log), daemon=True).start()
                return
            proc.wait()
            log.close()
            time.sleep(0.1)  # the port of the killed server not free yet
        raise RuntimeError("the demo server does not start: " + " ".join(cmd))

    @staticmethod
    def _drain(stream, log):
        for line in stream:
            log.write(line)
        log.close()

    def restart_server(self):
        self.server.kill()
        self.server.wait()
        self.event("server_restart")
        self.start_server()

    # --- the client

    def start_client(self, count):
        self.client_id += 1
        first = self.max_tried + 1
        cmd = [os.path.join(self.bin, "vyapp-chaos-client"),
               "--workdir", os.path.join(self.folder, "client"),
               "--server", "127.0.0.1:%d" % self.proxy_port,
               "--first", str(first), "--count", str(count),
               "--timeout", str(self.args.timeout), "--pause", str(self.args.pause)]
        self.client_log = open(os.path.join(self.folder, "client-%d.log" % self.client_id),
                               "w", encoding="utf-8")
        self.event("client_start", client=self.client_id, first=first, count=count)
        self.done = False
        self.last_line = time.time()
        self.client = subprocess.Popen(cmd, stdout=subprocess.PIPE,
                                       stderr=self.client_log, text=True)
        self.reader = threading.Thread(target=self._read_client,
                                       args=(self.client, self.client_log), daemon=True)
        self.reader.start()

    def _read_client(self, proc, log):
        for line in proc.stdout:
            log.write(line)
            log.flush()
            parsed = chaoscompare.parse_client_line(line.rstrip("\n"))
            if parsed is None:
                continue
            with self.lock:
                self.last_line = time.time()
                _, word, marker = parsed
                if word == "TRY" and marker is not None:
                    self.max_tried = max(self.max_tried, marker)
                elif word == "DONE":
                    self.done = True

    def end_client(self, kill):
        if kill:
            self.event("kill", client=self.client_id)
            self.client.send_signal(signal.SIGKILL)
        code = self.client.wait()
        self.reader.join(10)
        self.client_log.close()
        if not kill:
            self.event("client_end", client=self.client_id, code=code)
        return code

    # --- the round

    def run(self):
        args = self.args
        self.event("round", punches=args.punches, minutes=args.minutes, seed=args.seed,
                   timeout=args.timeout, fault_rate=args.fault_rate)
        self.start_server()
        self.proxy = chaosproxy.ChaosProxy(
            self.server_port, os.path.join(self.folder, "proxy.jsonl"),
            rates=chaosproxy.scaled_rates(args.fault_rate), hold_s=args.timeout + 1.0,
            seed=self.rng.random())
        self.proxy_port = self.proxy.start()
        deadline = time.time() + args.minutes * 60 if args.minutes else None
        # Without a time cut the round still ends: far beyond what its punches take (about
        # 0.2 s each with the flash), it stops as overdue, which fails it.
        overdue = time.time() + OVERDUE_BASE_S + OVERDUE_PER_PUNCH_S * args.punches

        next_kill = time.time() + self.rng.uniform(*args.kill_every)
        next_restart = time.time() + self.rng.uniform(*args.restart_every)
        self.start_client(args.punches)
        while True:
            time.sleep(0.05)
            now = time.time()
            if self.client.poll() is not None:
                code = self.end_client(kill=False)
                remaining = args.punches - self.max_tried
                if remaining <= 0 and self.done:
                    break
                # Ended by itself before its punches were made: a failure of its own, logged,
                # and the round goes on with a new start.
                self.failures += 1
                self.event("client_failed", client=self.client_id, code=code)
                self.start_client(remaining)
                continue
            if deadline is not None and now >= deadline:
                self.end_client(kill=True)
                self.event("time_cut")
                break
            if now >= overdue:
                self.end_client(kill=True)
                self.event("overdue")
                self.event("time_cut")
                break
            if now - self.last_line > STALL_S:
                self.stalls += 1
                self.event("stall", client=self.client_id)
                self.end_client(kill=True)
                self.start_client(args.punches - self.max_tried)
                continue
            if now >= next_kill:
                self.end_client(kill=True)
                next_kill = now + self.rng.uniform(*args.kill_every)
                self.start_client(args.punches - self.max_tried)
            if now >= next_restart:
                self.restart_server()
                next_restart = now + self.rng.uniform(*args.restart_every)

        # Faults off: one more start sends what waits.
        self.proxy.set_faults(False)
        self.proxy.wait_listening()
        self.event("faults_off")
        self.start_client(0)
        try:
            self.client.wait(FINAL_LIMIT_S)
        except subprocess.TimeoutExpired:
            self.event("final_hang")
            self.end_client(kill=True)
        else:
            self.end_client(kill=False)
        left = self._left_waiting()
        self.event("left_waiting", rows=left)

        self.proxy.stop()
        self.server.kill()
        self.server.wait()

    def _left_waiting(self):
        import sqlite3
        path = os.path.join(self.folder, "client", "VYAPP.s3db")
        con = sqlite3.connect("file:%s?mode=ro" % path, uri=True)
        try:
            return con.execute("select count(*) from VYAPPBUCH").fetchone()[0]
        finally:
            con.close()


def main(argv):
    p = argparse.ArgumentParser(prog="chaos", description=__doc__,
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("punches", nargs="?", type=int, default=1000)
    p.add_argument("minutes", nargs="?", type=float, default=0,
                   help="stop making punches after this long (0: no time cut)")
    p.add_argument("--bin", required=True, help="folder of the built programs")
    p.add_argument("--folder", help="keep the round's files here (default: a temporary folder, "
                                    "kept only when the round fails)")
    p.add_argument("--seed", type=int, default=None)
    p.add_argument("--fault-rate", type=float, default=0.05,
                   help="share of the exchanges with a fault (default 0.05)")
    p.add_argument("--kill-every", type=interval, default=(20.0, 60.0), metavar="MIN-MAX")
    p.add_argument("--restart-every", type=interval, default=(30.0, 90.0), metavar="MIN-MAX")
    p.add_argument("--timeout", type=int, default=2, help="the client's time-out in seconds")
    p.add_argument("--pause", type=int, default=0, help="ms between two punches")
    args = p.parse_args(argv[1:])
    if not 1 <= args.punches <= 1000000:
        p.error("PUNCHES from 1 to 1000000")
    if args.minutes < 0:
        p.error("MINUTES must not be negative")
    if not 0 <= args.fault_rate <= 0.5:
        p.error("--fault-rate from 0 to 0.5")
    if args.seed is None:
        args.seed = random.randrange(1 << 30)

    keep = args.folder is not None
    if keep:
        os.makedirs(args.folder, exist_ok=True)
    else:
        args.folder = tempfile.mkdtemp(prefix="vyapp-chaos.")
    print("chaos: %d punches%s, seed %d, files in %s"
          % (args.punches, ", at most %g minutes" % args.minutes if args.minutes else "",
             args.seed, args.folder), flush=True)
    started = time.time()
    r = Round(args)
    try:
        r.run()
    finally:
        for proc in (r.client, r.server):
            if proc is not None and proc.poll() is None:
                proc.kill()
                proc.wait()

    cargs, events = chaoscompare.load_round(args.folder)
    result = chaoscompare.compare(**cargs)
    if r.failures:
        result["problems"].append("the client ended %d times before its punches were made"
                                  % r.failures)
    if r.stalls:
        result["problems"].append("the client stalled %d times" % r.stalls)
    if any(ev.get("ev") == "overdue" for ev in events):
        result["problems"].append("the round ran out of time before its punches were made")
    if any(ev.get("ev") == "final_hang" for ev in events):
        result["problems"].append("the last start did not end")
    print(chaoscompare.summary_text(result, events))
    print("chaos: %.0f s" % (time.time() - started))
    if result["problems"]:
        print("chaos: files kept in %s" % args.folder)
        return 1
    if not keep:
        shutil.rmtree(args.folder, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
