"""Each Windows program at wine's own console, on a pseudo-terminal.

Run by CTest in the Windows build with Debian's python3 and python3-pexpect:

    wine_console_test.py NAME=PROGRAM...

with each program of programs.txt and its .exe; each plays its dialog from
dialogs.txt.

Wine serves the program's standard handles from its console and draws that
console on the terminal, so what the test reads is a screen: prompts, the
replies echoed as they are typed, the report. The console puts the terminal
in raw mode for each read and back afterwards, so a reply is typed only once
its prompt is on the screen and the terminal is raw; typed earlier, the
kernel would turn Enter into a newline that wine shows as ^J.
"""

import os
import re
import sys
import termios
import time
import unittest

import pexpect

ENTER = "\r"
CTRL_C = "\x03"
PROMPT_TIMEOUT = 30  # seconds; the first start of wine in a new prefix is slow


PROGRAMS = dict(argument.split("=", 1) for argument in sys.argv[1:])


def unquoted(quoted):
    """A quoted text of dialogs.txt: between double quotes, with \\n, \\" and
    \\\\."""
    if len(quoted) < 2 or quoted[0] != '"' or quoted[-1] != '"':
        raise ValueError("not a quoted text: " + quoted)
    text, i = "", 1
    while i < len(quoted) - 1:
        if quoted[i] == "\\":
            i += 1
            text += "\n" if quoted[i] == "n" else quoted[i]
        else:
            text += quoted[i]
        i += 1
    return text


def load_dialogs(path):
    """label, program, [(prompt, reply)], report: the dialogs of dialogs.txt,
    which the pipe and terminal tables play too."""
    dialogs = []
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            word, _, rest = line.partition(" ")
            if word == "program":
                dialogs.append((rest, PROGRAMS[rest], [], []))
            elif word == "prompt":
                dialogs[-1][2].append([unquoted(rest), None])
            elif word == "reply":
                dialogs[-1][2][-1][1] = unquoted(rest)
            elif word == "write":
                dialogs[-1][3].append(unquoted(rest))
            elif word == "ended":
                pass
            else:
                raise ValueError("not a dialog line: " + line)
    missing = set(PROGRAMS) - {dialog[0] for dialog in dialogs}
    if missing:
        raise ValueError("no dialog for " + ", ".join(sorted(missing)))
    return [(name, program, exchanges, "".join(writes)) for name, program, exchanges, writes in dialogs]


DIALOGS = load_dialogs(os.path.join(os.path.dirname(os.path.abspath(__file__)), "dialogs.txt"))

CURSOR_FORWARD = re.compile(r"\x1b\[(\d*)C")
OTHER_CONTROL = re.compile(r"\x1b\][^\x07]*\x07|\x1b\[[0-9;?]*[A-Za-z]")


def finished_lines_trimmed(text):
    """`text` as a screen shows it: a finished line's trailing spaces are not
    seen. The line the cursor is on keeps them: there they place the cursor."""
    lines = text.split("\n")
    return "\n".join([line.rstrip(" ") for line in lines[:-1]] + lines[-1:])


def screen_text(raw):
    """What the bytes drawn on the terminal show, line by line: the cursor moved
    forward over an empty line shows as spaces; colours, cursor visibility
    and carriage returns show as nothing."""
    text = raw.decode("latin-1")
    text = CURSOR_FORWARD.sub(lambda m: " " * int(m.group(1) or 1), text)
    return finished_lines_trimmed(OTHER_CONTROL.sub("", text).replace("\r", ""))


class Console:
    def __init__(self, program):
        self.child = pexpect.spawn("wine", [program], env=dict(os.environ), timeout=5)
        self.raw = b""

    def pump(self, seconds):
        """Reads what arrives for `seconds`, or until the program ends."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            try:
                self.raw += self.child.read_nonblocking(4096, timeout=0.05)
            except pexpect.TIMEOUT:
                pass
            except pexpect.EOF:
                return

    @property
    def screen(self):
        return screen_text(self.raw)

    def reading(self):
        return not termios.tcgetattr(self.child.child_fd)[3] & termios.ICANON

    def wait_for(self, expected, seconds):
        """Waits until the screen shows `expected` and the console reads."""
        end = time.monotonic() + seconds
        expected = finished_lines_trimmed(expected)
        while time.monotonic() < end:
            if self.screen == expected and self.child.isalive() and self.reading():
                return True
            self.pump(0.05)
        return False

    def stays_open(self, seconds):
        self.pump(seconds)
        return self.child.isalive()

    def wait_for_exit(self, seconds):
        end = time.monotonic() + seconds
        while self.child.isalive() and time.monotonic() < end:
            self.pump(0.1)
        self.pump(0.2)
        if self.child.isalive():
            self.child.terminate(force=True)
            return None
        self.child.close()
        return self.child.exitstatus


class WineConsoleTest(unittest.TestCase):
    def test_each_prompt_is_shown_before_the_read_and_the_run_waits_for_enter(self):
        for label, program, exchanges, report in DIALOGS:
            with self.subTest(label):
                console = Console(program)
                expected = ""
                for prompt, reply in exchanges:
                    expected += prompt
                    self.assertTrue(
                        console.wait_for(expected, PROMPT_TIMEOUT), repr(console.screen)
                    )
                    console.child.send(reply + ENTER)
                    expected += reply + "\n"
                expected += report
                self.assertTrue(console.wait_for(expected, 10), repr(console.screen))
                self.assertTrue(console.stays_open(0.3), "ended before the closing Enter")
                console.child.send(ENTER)
                self.assertEqual(console.wait_for_exit(10), 0)
                self.assertEqual(console.screen, finished_lines_trimmed(expected + "\n"))

    def test_ctrl_c_at_a_prompt_ends_the_run_with_nothing_more_written(self):
        # Of the paths a console read takes at Ctrl-C, wine shows one: the
        # default handler ending the run while the read waits, with nothing
        # more written. Wine's console read never returns here (so the
        # program's reading again after ERROR_OPERATION_ABORTED, which a
        # Windows console gives, cannot be seen), and wine ends the process
        # itself with status 0, its own choice and not checked; nor can a
        # process that ignores Ctrl-C be started at its console from here,
        # and its line editor swallows a typed Ctrl-Z. What matters is that
        # no report follows. The answers a Windows console gives (Windows 8
        # and later, older Windows, a cancelled read) are played to the same
        # code by a stand-in console in ScriptedConsoleTest.
        for label, program, exchanges, _ in DIALOGS:
            prompt = exchanges[0][0]
            with self.subTest(label):
                console = Console(program)
                self.assertTrue(console.wait_for(prompt, PROMPT_TIMEOUT), repr(console.screen))
                console.child.send(CTRL_C)
                self.assertIsNotNone(console.wait_for_exit(10), "still running after Ctrl-C")
                self.assertEqual(console.screen, prompt)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
