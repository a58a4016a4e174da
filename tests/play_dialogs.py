"""Plays each program its dialog of dialogs.txt as a person at a pipe would:
the replies, each followed by Enter, then one Enter more; and holds what it
writes against the dialog's prompts and report, byte for byte, and its exit
status against 0. For packaging/release, on the programs it ships.

    play_dialogs.py [--runner COMMAND] NAME=PROGRAM...

COMMAND (qemu-aarch64 -L /, say; split into words as a shell splits them)
runs each program. Prints a line for each program played; exits 1 where one
differed or ran past its limit.
"""

import shlex
import subprocess
import sys

from dialogs import load_dialogs

LIMIT = 60  # seconds a program may take


def main(arguments):
    runner = []
    if arguments[:1] == ["--runner"]:
        runner, arguments = shlex.split(arguments[1]), arguments[2:]
    programs = dict(argument.split("=", 1) for argument in arguments)
    dialogs = {name: (exchanges, report) for name, exchanges, report in load_dialogs()}
    failed = []
    for name, program in programs.items():
        exchanges, report = dialogs[name]
        replies = "".join(reply + "\n" for _, reply in exchanges) + "\n"
        expected = "".join(prompt for prompt, _ in exchanges) + report
        try:
            run = subprocess.run(runner + [program], input=replies.encode(),
                                 capture_output=True, timeout=LIMIT)
        except subprocess.TimeoutExpired:
            failed.append(f"{name}: still running after {LIMIT} s: killed")
            continue
        if run.stdout != expected.encode() or run.stderr or run.returncode != 0:
            failed.append(f"{name}: status {run.returncode}, wrote {run.stdout!r} and "
                          f"{run.stderr!r} where {expected.encode()!r} was its dialog")
            continue
        print(f"   {name}: its dialog exactly, status 0")
    for failure in failed:
        print(failure, file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
