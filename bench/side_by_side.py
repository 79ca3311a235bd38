#!/usr/bin/env python3
"""Runs named commands side by side and prints the median wall and processor time of each.

Usage: side_by_side.py RUNS LIST
LIST holds one command a line: a name, a tab, then the command for the shell. Every round
runs each command once, in list order, so that a change in the machine's load falls on all
of them alike. Prints one line per command: name, median wall milliseconds, median
milliseconds of processor time (user and system, children included), tab-separated.
"""
import os
import resource
import statistics
import subprocess
import sys
import time


def cpu_seconds():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime


def main():
    runs = int(sys.argv[1])
    commands = []
    with open(sys.argv[2], encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line:
                name, command = line.split("\t", 1)
                commands.append((name, command))
    wall = {name: [] for name, _ in commands}
    cpu = {name: [] for name, _ in commands}
    for _ in range(runs):
        for name, command in commands:
            c0, t0 = cpu_seconds(), time.perf_counter()
            done = subprocess.run(command, shell=True, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL, check=False)
            t1, c1 = time.perf_counter(), cpu_seconds()
            if done.returncode != 0:
                sys.exit(f"{name} failed ({done.returncode}): {command}")
            wall[name].append((t1 - t0) * 1000)
            cpu[name].append((c1 - c0) * 1000)
    for name, _ in commands:
        print(f"{name}\t{statistics.median(wall[name]):.1f}\t{statistics.median(cpu[name]):.1f}")
    sys.stdout.flush()
    os._exit(0)


if __name__ == "__main__":
    main()
