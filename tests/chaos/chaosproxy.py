"""A fault-injecting HTTP proxy on 127.0.0.1 in front of the demo server.

One request per connection, as the client and the demo server speak. For each exchange the
proxy reads the request head, picks a fault at the stated rates (or none), and logs one JSON
line to its log: t0 (accepted), t1 (done), path, marker (the cost centre of a SavePunch),
kind, took (whether the server took the punch: true, false, or null when the server went away
during the exchange) and delivered (the server's answer was written whole to the client).

Kinds of fault:
  refuse          the listener closes for a moment: the next connects are refused
  reset           the connection is reset before anything is forwarded
  hold_request    the request reaches the server only after the client's time-out
  hold_answer     the server's answer is held past the client's time-out
  cut_body        the answer is cut halfway through its body
  drop_answer     the server took the request; the connection closes without an answer
  garbage_status  the server took the request; the answer starts with a garbage status line
Not injected, but logged: server_down (the server refused: it is restarting) and server_lost
(the server went away during the exchange).
"""

import asyncio
import json
import random
import socket
import struct
import threading
import time

DEFAULT_RATES = {
    "refuse": 0.005,
    "reset": 0.01,
    "hold_request": 0.005,
    "hold_answer": 0.005,
    "cut_body": 0.01,
    "drop_answer": 0.01,
    "garbage_status": 0.005,
}

MAX_HEAD = 16 * 1024
MAX_ANSWER = 4 * 1024 * 1024
IO_TIMEOUT = 15.0


def marker_of(path):
    """The cost centre of a SavePunch path (identifier_0_time_kind_status_costcentre_lon_lat_),
    or None."""
    key = "/SavePunch/"
    i = path.find(key)
    if i < 0:
        return None
    fields = path[i + len(key):].split("_")
    if len(fields) < 9:
        return None
    try:
        return int(fields[-4])
    except ValueError:
        return None


def scaled_rates(total):
    """The default mix of faults, scaled to `total` (a fraction of all exchanges)."""
    base = sum(DEFAULT_RATES.values())
    return {k: v * total / base for k, v in DEFAULT_RATES.items()}


def _abort_with_reset(writer):
    sock = writer.get_extra_info("socket")
    try:
        if sock is not None:
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    except OSError:
        pass
    writer.transport.abort()


class ChaosProxy:
    def __init__(self, upstream_port, log_path, rates=None, hold_s=3.0, seed=None):
        self.upstream_port = upstream_port
        self.rates = dict(rates if rates is not None else DEFAULT_RATES)
        self.hold_s = hold_s
        self.faults_on = True
        self.port = 0
        self._rng = random.Random(seed)
        self._log = open(log_path, "a", encoding="utf-8")
        self._log_lock = threading.Lock()
        self._loop = None
        self._server = None
        self._thread = None
        self._ready = threading.Event()
        self._refusing = False
        self._active = 0  # exchanges under way

    # --- control, from the orchestrating thread

    def start(self):
        self._thread = threading.Thread(target=self._run, name="chaosproxy", daemon=True)
        self._thread.start()
        if not self._ready.wait(10):
            raise RuntimeError("proxy did not start")
        return self.port

    def set_faults(self, on):
        self.faults_on = on

    def wait_listening(self, limit_s=10.0):
        """Waits until a refusal under way is over, so the next connect finds the proxy."""
        end = time.time() + limit_s
        while self._refusing and time.time() < end:
            time.sleep(0.05)

    def stop(self, limit_s=30.0):
        """Lets the exchanges under way end (a held one takes a few seconds), so each has its
        line in the log, then stops."""
        end = time.time() + limit_s
        while self._active and time.time() < end:
            time.sleep(0.05)
        if self._loop is not None:
            self._loop.call_soon_threadsafe(self._loop.stop)
        if self._thread is not None:
            self._thread.join(10)
        with self._log_lock:
            self._log.close()

    # --- inside the proxy's thread

    def _run(self):
        self._loop = asyncio.new_event_loop()
        asyncio.set_event_loop(self._loop)
        self._loop.run_until_complete(self._listen())
        self.port = self._server.sockets[0].getsockname()[1]
        self._ready.set()
        try:
            self._loop.run_forever()
            leftover = asyncio.all_tasks(self._loop)
            for task in leftover:
                task.cancel()
            self._loop.run_until_complete(asyncio.gather(*leftover, return_exceptions=True))
        finally:
            self._loop.close()

    async def _listen(self):
        self._server = await asyncio.start_server(
            self._handle, "127.0.0.1", self.port, reuse_address=True)

    def _write(self, entry):
        with self._log_lock:
            if not self._log.closed:
                self._log.write(json.dumps(entry, sort_keys=True) + "\n")
                self._log.flush()

    def _pick(self):
        if not self.faults_on:
            return "ok"
        r = self._rng.random()
        for kind, rate in self.rates.items():
            if r < rate:
                return kind
            r -= rate
        return "ok"

    async def _refuse_for(self, seconds):
        """Closes the listener for a while: connects in between are refused by the system."""
        try:
            self._server.close()
            await asyncio.sleep(seconds)
            for _ in range(50):
                try:
                    await self._listen()
                    break
                except OSError:
                    await asyncio.sleep(0.1)
        finally:
            self._refusing = False

    async def _handle(self, reader, writer):
        t0 = time.time()
        entry = {"t0": t0, "path": "", "marker": None, "kind": "ok", "took": False,
                 "delivered": False}
        self._active += 1
        try:
            await self._exchange(reader, writer, entry)
        except Exception as e:  # one exchange's trouble never stops the proxy
            entry.setdefault("error", repr(e))
            writer.transport.abort()
        finally:
            self._active -= 1
            entry["t1"] = time.time()
            self._write(entry)

    async def _exchange(self, reader, writer, entry):
        try:
            head = await asyncio.wait_for(reader.readuntil(b"\r\n\r\n"), IO_TIMEOUT)
        except (asyncio.IncompleteReadError, asyncio.LimitOverrunError, asyncio.TimeoutError,
                ConnectionError):
            entry["kind"] = "client_gone"
            writer.transport.abort()
            return
        line = head.split(b"\r\n", 1)[0].decode("latin-1")
        parts = line.split(" ")
        entry["path"] = parts[1] if len(parts) == 3 else line[:200]
        entry["marker"] = marker_of(entry["path"])
        kind = self._pick()
        entry["kind"] = kind

        if kind == "refuse":
            # This connection is reset; the ones that follow for a moment find nobody.
            seconds = self._rng.uniform(0.2, 1.0)
            entry["refused_s"] = round(seconds, 3)
            _abort_with_reset(writer)
            if not self._refusing:
                self._refusing = True
                asyncio.ensure_future(self._refuse_for(seconds))
            return
        if kind == "reset":
            _abort_with_reset(writer)
            return
        if kind == "hold_request":
            await asyncio.sleep(self.hold_s)

        try:
            ureader, uwriter = await asyncio.wait_for(
                asyncio.open_connection("127.0.0.1", self.upstream_port), IO_TIMEOUT)
        except (ConnectionRefusedError, asyncio.TimeoutError, OSError):
            entry["kind"] = "server_down"
            _abort_with_reset(writer)
            return
        try:
            uwriter.write(head)
            await uwriter.drain()
            answer = await asyncio.wait_for(ureader.read(MAX_ANSWER), IO_TIMEOUT)
            while answer:
                more = await asyncio.wait_for(ureader.read(MAX_ANSWER), IO_TIMEOUT)
                if not more:
                    break
                answer += more
        except (ConnectionError, asyncio.TimeoutError, OSError):
            answer = None
        finally:
            uwriter.transport.abort()

        complete = answer is not None and _complete(answer)
        if not complete:
            # The server went away with the request (a restart): it may have taken it or not.
            entry["kind"] = "server_lost"
            entry["took"] = None
            _abort_with_reset(writer)
            return
        entry["status"] = answer.split(b"\r\n", 1)[0].decode("latin-1")[:60]
        entry["took"] = entry["marker"] is not None and b"OK_" in answer and b"ERR_IMSI" not in answer

        if kind == "hold_answer":
            await asyncio.sleep(self.hold_s)
        elif kind == "cut_body":
            end = answer.find(b"\r\n\r\n") + 4
            body = len(answer) - end
            answer = answer[:end + max(0, body // 2)]
        elif kind == "drop_answer":
            writer.close()
            return
        elif kind == "garbage_status":
            first_end = answer.find(b"\r\n")
            garbage = self._rng.choice([b"HTTP/1.1 2x0 OK", b"XYZZY 200 OK", b"HTTP/1.1 -1",
                                        b"\x00\x01\x02 HTTP"])
            answer = garbage + answer[first_end:]

        try:
            writer.write(answer)
            await asyncio.wait_for(writer.drain(), IO_TIMEOUT)
            writer.close()
            entry["delivered"] = kind in ("ok", "hold_request", "hold_answer")
        except (ConnectionError, asyncio.TimeoutError, OSError):
            writer.transport.abort()


def _complete(answer):
    """A whole HTTP answer: a head, and as many body bytes as Content-Length says."""
    end = answer.find(b"\r\n\r\n")
    if end < 0:
        return False
    length = None
    for h in answer[:end].split(b"\r\n")[1:]:
        name, _, value = h.partition(b":")
        if name.strip().lower() == b"content-length":
            try:
                length = int(value.strip())
            except ValueError:
                return False
    return length is None or len(answer) - (end + 4) >= length
