#!/usr/bin/env python3
"""Random play on the demo book in the game's headless replay mode, for scripts/soak.sh.

One game process plays cycles of the story (title, room, beach, cove, lantern, credits) with
bursts of random clicks, drags, keys and text between the steps that turn the pages; the first
cycle also plays the intro (watched or skipped) and signs a new reader in. The run fails on a
crash, a script error that the same walk without the random input does not log, a book that
ends or stops advancing, or resident memory at a cycle's end more than 5 MB above its level at
the end of the first cycle.
"""

import argparse
import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

TURN = 2 * 204 + 12  # steps of a page change with its fade out and in
WIDTH, HEIGHT = 640, 480
# Quit on the title page and on the lantern page: a click there would end the soak.
QUIT_RECTS = [(60, 392, 228, 440), (452, 332, 620, 380)]
GROWTH_LIMIT_KB = 5 * 1024
# A script error line of the interpreter: the message, then the code it ran.
SCRIPT_ERROR = re.compile(r" in \{.*\}$|unknown exception")

# The game's line for each page it opens.
PAGE_OPENED = re.compile(r"^\[(\S+)\] (Page\S+) -> ")

# The story's page turns, each a list of (offset, command). The first cycle reads from the
# room; later ones start on the title page, where Begin opens the page saved last (the lantern),
# and go back from it through the cove to the beach before they read on.
ROOM = [(0, "click 200 150")]
BEACH = [(0, "move 600 224"), (160, "move 540 216"), (162, "click 540 216")]
# The cove's Next is clicked in its corner outside the lantern's Quit, which lies under it: when
# random input has already turned to the lantern, the click must not end the book.
COVE = [(0, "down 140 270"), (1, "move 300 262"), (2, "move 466 256"), (3, "up 466 256"),
        (5, "click 606 40"), (8, "click 300 180"), (70, "click 624 384")]
BEGIN = [(0, "click 100 350")]
PREVIOUS = [(0, "click 34 364")]
FIRST_CYCLE = [ROOM, BEACH, COVE]
LATER_CYCLE = [BEGIN, PREVIOUS, PREVIOUS, BEACH, COVE]
CREDITS_ROLL = 9 * 60 + 2  # the roll rises, then a click goes back to the title

PLAIN_KEYS = ["a", "e", "k", "p", "z", "Backspace", "Return", "Space", "Escape", "Left",
              "Right", "Up", "Down", "Tab", "Home", "End", "Delete", "1", "F11"]
# The menu keys, save Ctrl+Q (the Exit command ends the book).
MENU_KEYS = ["m ctrl", "Up ctrl", "Down ctrl", "v ctrl", "r ctrl", "r alt", "Return ctrl",
             "Return alt", "Space shift"]


def in_quit(x, y):
    return any(l <= x < r and t <= y < b for l, t, r, b in QUIT_RECTS)


def point(rng):
    while True:
        x, y = rng.randrange(WIDTH), rng.randrange(HEIGHT)
        if not in_quit(x, y):
            return x, y


def burst(rng, at):
    """Random input from step `at` on: returns the commands and the step after them."""
    out = []
    t = at
    for _ in range(rng.randrange(0, 13)):
        t += rng.choice([0, 1, 2, 5, 20, 60])
        kind = rng.choices(["move", "click", "drag", "key", "menu", "text"],
                           weights=[5, 4, 2, 3, 1, 1])[0]
        if kind == "move":
            out.append((t, "move %d %d" % point(rng)))
        elif kind == "click":
            button = rng.choice(["left", "left", "left", "right"])
            out.append((t, "click %d %d %s" % (*point(rng), button)))
        elif kind == "drag":
            x, y = point(rng)
            out.append((t, "down %d %d" % (x, y)))
            for _ in range(rng.randrange(1, 6)):
                t += rng.randrange(0, 4)
                x, y = point(rng)
                out.append((t, "move %d %d" % (x, y)))
            t += 1
            out.append((t, "up %d %d" % (x, y)))
        elif kind == "key":
            out.append((t, "key " + rng.choice(PLAIN_KEYS)))
        elif kind == "menu":
            out.append((t, "key " + rng.choice(MENU_KEYS)))
        else:
            out.append((t, "text " + "".join(rng.choice("abcxyz") for _ in range(rng.randrange(1, 12)))))
    return out, t + 1


def intro_and_sign_in(rng, randomised):
    """The intro, watched or skipped, and a new reader signing in on the title page."""
    out = []
    skip = rng.choice(["click 320 240", "key Escape", "key Space", "key Return",
                       "key Return ctrl", None]) if randomised else "click 320 240"
    if skip:
        at = rng.randrange(2, 400) if randomised else 2
        out.append((at, skip))
        t = at + TURN + 2
    else:
        t = 7 * 60 + 30 + TURN  # the movie ends by itself
    if randomised:
        extra, t = burst(rng, t)
        out += extra
    name = "".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randrange(1, 11)))
    out.append((t, "text " + name))
    if randomised and rng.random() < 0.5:
        out.append((t + 1, "key Backspace"))
    out.append((t + 2, "key Return" if not randomised or rng.random() < 0.5 else "click 100 350"))
    return out, t + 2 + TURN


def story(rng, at, randomised, first):
    """One round of the story through the lantern's Credits or Home back to the title page."""
    out = []
    t = at
    credits = not randomised or rng.random() < 0.7
    ending = [(0, "click 350 356" if credits else "click 606 44")]
    for turn in (FIRST_CYCLE if first else LATER_CYCLE) + [ending]:
        if randomised:
            extra, t = burst(rng, t)
            out += extra
        for offset, command in turn:
            out.append((t + offset, command))
        t += turn[-1][0] + 1
        if randomised:
            # Input while the page fades out and in.
            extra, after = burst(rng, t)
            out += extra
            t = max(t + TURN, after)
        else:
            t += TURN
    if randomised:
        extra, t = burst(rng, t)
        out += extra
    if credits:
        t += CREDITS_ROLL
        out.append((t, "click 320 240"))
        t += TURN
    return out, t


def write_script(path, seed, cycles, randomised, dumps):
    """Writes the replay; returns the step of each cycle's end dump."""
    rng = random.Random(seed)
    commands, t = intro_and_sign_in(rng, randomised)
    ends = []
    for cycle in range(cycles):
        more, t = story(rng, t, randomised, cycle == 0)
        commands += more
        commands.append((t, "dump %s" % os.path.join(dumps, "cycle%d.json" % (cycle + 1))))
        ends.append(t)
        t += 1
    # Keeps the game running a while after the last dump, so its memory can be read then.
    commands.append((t + 300, "move 320 240"))
    commands.sort(key=lambda c: c[0])  # stable: the order within a step is kept
    with open(path, "w") as f:
        for step, command in commands:
            f.write("%d %s\n" % (step, command))
    return ends


def rss_kb(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def copy_book(demo, into):
    shutil.copytree(os.path.join(demo, "VRK"), os.path.join(into, "VRK"))
    shutil.copytree(os.path.join(demo, "PROGRAM"), os.path.join(into, "PROGRAM"))
    shutil.copytree(os.path.join(demo, "prepared", "movies"), os.path.join(into, "movies"))
    shutil.copytree(os.path.join(demo, "prepared", "sounds"), os.path.join(into, "sounds"))
    os.mkdir(os.path.join(into, "user"))


class Play:
    """One replay of a script by the game, watched from outside."""

    def __init__(self, game, book, script, cycles, dumps, stall_seconds, deadline=None):
        """With a deadline (time.monotonic()), the game is stopped once it has passed and three
        cycles are done; the cycles it finished are the run."""
        self.lines = []
        self.samples = []  # (cycle, rss at its end in kB)
        self.peak = 0
        self.failure = None
        self.stopped = False
        args = [game, "--data", book, "--movies", os.path.join(book, "movies"),
                "--sounds", os.path.join(book, "sounds"), "--userdir",
                os.path.join(book, "user"), "--replay", script, "--engine-log"]
        out_path = os.path.join(dumps, "out.txt")
        with open(out_path, "w") as out:
            proc = subprocess.Popen(args, stdout=out, stderr=subprocess.STDOUT, cwd=book)
            seen = 0
            last = time.monotonic()
            while True:
                code = proc.poll()
                while seen < cycles and os.path.exists(os.path.join(dumps, "cycle%d.json" % (seen + 1))):
                    seen += 1
                    last = time.monotonic()
                    self.samples.append((seen, rss_kb(proc.pid)))
                rss = rss_kb(proc.pid)
                if rss:
                    self.peak = max(self.peak, rss)
                if code is not None:
                    break
                if deadline is not None and time.monotonic() > deadline and seen >= min(3, cycles):
                    proc.kill()
                    proc.wait()
                    self.stopped = True
                    break
                if time.monotonic() - last > stall_seconds:
                    proc.send_signal(signal.SIGABRT)
                    proc.wait()
                    self.failure = "no cycle ended in %d s (stopped at cycle %d)" % (stall_seconds, seen)
                    break
                time.sleep(0.05)
        with open(out_path, errors="replace") as f:
            self.lines = f.read().splitlines()
        crash = os.path.join(book, "user", "tottles_crash.txt")
        if self.failure is None and not self.stopped and (code != 0 or os.path.exists(crash)):
            self.failure = "the game ended with %s" % (
                "signal %d" % -code if code < 0 else "exit code %d" % code)
        if self.failure is None and not self.stopped and seen < cycles:
            self.failure = "the book ended after %d of %d cycles" % (seen, cycles)
        self.cycles_done = seen

    def script_errors(self):
        return [line for line in self.lines if SCRIPT_ERROR.search(line)]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("minutes", type=float)
    parser.add_argument("--seed", type=int)
    parser.add_argument("--cycles", type=int, help="repeat a run: the cycle count it printed")
    parser.add_argument("--game", required=True)
    parser.add_argument("--demo", required=True)
    parser.add_argument("--keep", help="folder for the script, dumps and output (kept)")
    args = parser.parse_args()
    args.game, args.demo = os.path.abspath(args.game), os.path.abspath(args.demo)
    seed = args.seed if args.seed is not None else random.SystemRandom().randrange(1, 2**31)
    print("soak: seed %d" % seed, flush=True)

    work = os.path.abspath(args.keep or tempfile.mkdtemp(prefix="tottles_soak."))
    os.makedirs(work, exist_ok=True)
    try:
        return run(args, seed, work)
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


def run(args, seed, work):
    # The walk without random input: the book's own script errors, and the game's speed.
    plain = os.path.join(work, "plain")
    os.makedirs(plain)
    copy_book(args.demo, os.path.join(plain, "book"))
    ends = write_script(os.path.join(plain, "walk.txt"), seed, 1, False, plain)
    started = time.monotonic()
    walk = Play(args.game, os.path.join(plain, "book"), os.path.join(plain, "walk.txt"), 1, plain, 300)
    seconds = time.monotonic() - started
    if walk.failure:
        print("soak: FAILED: the plain walk: %s" % walk.failure)
        print("\n".join(walk.lines[-20:]))
        return 1
    own_errors = set(walk.script_errors())
    steps_per_second = ends[-1] / max(seconds, 0.001)

    # A repeat plays its cycles to the end. Otherwise the script holds more cycles than the time
    # can take (a shared machine's speed varies by the minute) and the game is stopped when the
    # time is up; the cycles it finished are the run, and a repeat of them plays the same input.
    left = args.minutes * 60 - seconds  # the plain walk counts against the time
    deadline = None
    if args.cycles:
        cycles = args.cycles
        print("soak: %d cycles (about %.0f steps a second)" % (cycles, steps_per_second), flush=True)
    else:
        cycles = max(3, 3 * int(left * steps_per_second / ends[-1]) + 3)
        deadline = time.monotonic() + left
        print("soak: %.0f s of play, at most %d cycles (about %.0f steps a second)" %
              (max(left, 0), cycles, steps_per_second), flush=True)

    soak = os.path.join(work, "soak")
    os.makedirs(soak)
    copy_book(args.demo, os.path.join(soak, "book"))
    script = os.path.join(soak, "soak.txt")
    ends = write_script(script, seed, cycles, True, soak)
    started = time.monotonic()
    play = Play(args.game, os.path.join(soak, "book"), script, cycles, soak,
                max(120, 20 * seconds), deadline)
    seconds = time.monotonic() - started

    status = 0
    if play.failure:
        print("soak: FAILED: %s" % play.failure)
        print("\n".join(play.lines[-20:]))
        status = 1
    foreign = [line for line in play.script_errors() if line not in own_errors]
    if foreign:
        print("soak: FAILED: %d script errors the plain walk does not have, the first:" % len(foreign))
        for line in sorted(set(foreign))[:10]:
            print("  " + line)
        status = 1

    # Where each cycle ended, and resident memory then.
    places = {}
    for cycle in range(1, play.cycles_done + 1):
        try:
            with open(os.path.join(soak, "cycle%d.json" % cycle)) as f:
                dump = json.load(f)
            place = "%s %d" % (dump["section"], dump["page"])
        except (OSError, ValueError, KeyError):
            place = "?"
        places[place] = places.get(place, 0) + 1
    pages = {}
    for line in play.lines:
        opened = PAGE_OPENED.match(line)
        if opened:
            page = opened.group(1) + " " + opened.group(2)
            pages[page] = pages.get(page, 0) + 1
    print("soak: pages opened: " + ", ".join("%s %d" % p for p in sorted(pages.items())))
    rss = [kb for _, kb in play.samples if kb]
    print("soak: %d cycles, %d steps (%.0f minutes of book time) in %.0f s; cycles ended on %s" %
          (play.cycles_done, ends[play.cycles_done - 1] if play.cycles_done else 0,
           (ends[play.cycles_done - 1] if play.cycles_done else 0) / 3600.0, seconds,
           ", ".join("%s: %d" % p for p in sorted(places.items()))))
    if len(rss) >= 2:
        growth = max(rss[1:]) - rss[0]
        print("soak: resident memory at the end of cycle 1: %d kB, at the last cycle's: %d kB, "
              "highest cycle end after the first: %+d kB, peak %d kB" %
              (rss[0], rss[-1], growth, play.peak))
        if growth > GROWTH_LIMIT_KB:
            print("soak: FAILED: resident memory grew by %d kB after the first cycle "
                  "(limit %d kB); at each cycle's end: %s" %
                  (growth, GROWTH_LIMIT_KB, " ".join(str(k) for k in rss)))
            status = 1
    if status:
        print("soak: repeat with SEED=%d CYCLES=%d scripts/soak.sh %g" %
              (seed, play.cycles_done + 1 if play.failure else play.cycles_done, args.minutes))
    else:
        print("soak: passed")
    return status


if __name__ == "__main__":
    sys.exit(main())
