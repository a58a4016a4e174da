"""The Windows programs as a Windows user meets them, under wine.

Run by CTest in the Windows build with Debian's python3 and python3-pexpect,
one class at a time, for one program:

    wine_test.py CLASS/PROGRAM NAME=EXE...

with each program of programs.txt and its .exe. The rows played are those
of PROGRAM alone, so that each program's tests carry its name (CTest's
label); a class that plays some programs only fails for another.

WineConsoleTest runs each program at wine's own console, on a
pseudo-terminal: its dialog from dialogs.txt, Ctrl-C at a prompt, and
replies typed in the characters of the code pages a console uses, set with
chcp. Wine serves the program's standard handles from its console and draws
that console on the terminal, so what the test reads is a screen: prompts,
the replies echoed as they are typed, the report. The console puts the
terminal in raw mode for each read and back afterwards, so a reply is typed
only once its prompt is on the screen and the terminal is raw; typed
earlier, the kernel would turn Enter into a newline that wine shows as ^J.

WineProcessTest runs a program as a Linux process runs it, its standard
streams files and pipes: out of memory under an address-space limit.

WineGermanTest runs a program under wine in German (a de_DE.UTF-8 locale
made for the test with localedef, Debian's locales): its write error in a
file, and at wine's console.

Every wine started here runs in English with a UTF-8 terminal (LC_ALL
C.UTF-8), but for the German ones. Every wait has its own deadline: a
program still running at its limit is killed, and the row fails, saying
what the test waited for.
"""

import itertools
import os
import re
import resource
import select
import shutil
import subprocess
import sys
import tempfile
import termios
import time
import unittest

import pexpect

from dialogs import load_dialogs

CLASS, _, PROGRAM = sys.argv[1].partition("/")
PROGRAMS = dict(argument.split("=", 1) for argument in sys.argv[2:])

ENTER = "\r"
CTRL_C = "\x03"
PROMPT_TIMEOUT = 30  # seconds; the first start of wine in a new prefix is slow
PROCESS_LIMIT = 60  # seconds a program run from a file or a pipe may take
TYPE_LIMIT = 10  # seconds the console may take to take what is typed
END_LIMIT = 10  # seconds a killed program and its streams may take to end

ENGLISH = dict(os.environ, LC_ALL="C.UTF-8")


DIALOGS = load_dialogs()


def program_of(test, name):
    """The .exe of the program `name` of programs.txt; fails `test` for a
    name it does not list."""
    if name not in PROGRAMS:
        test.fail(f"{name} is not a program of programs.txt")
    return PROGRAMS[name]


def dialog_of(test, name):
    """The exchanges and the report of the program `name`'s dialog; fails
    `test` where dialogs.txt has none for it."""
    for program, exchanges, report in DIALOGS:
        if program == name:
            return exchanges, report
    test.fail(f"dialogs.txt has no dialog for {name}")

CURSOR_FORWARD = re.compile(r"\x1b\[(\d*)C")
OTHER_CONTROL = re.compile(r"\x1b\][^\x07]*\x07|\x1b\[[0-9;?]*[A-Za-z]")


def windows_path(path):
    """A path of Linux's as Windows programs under wine name it: on drive Z:."""
    return "Z:" + path.replace("/", "\\")


def finished_lines_trimmed(text):
    """`text` as a screen shows it: a finished line's trailing spaces are not
    seen. The line the cursor is on keeps them: there they place the cursor."""
    lines = text.split("\n")
    return "\n".join([line.rstrip(" ") for line in lines[:-1]] + lines[-1:])


def screen_text(raw):
    """What the UTF-8 drawn on the terminal shows, line by line: the cursor
    moved forward over an empty line shows as spaces; colours, cursor
    visibility and carriage returns show as nothing."""
    text = raw.decode("utf-8", errors="replace")
    text = CURSOR_FORWARD.sub(lambda m: " " * int(m.group(1) or 1), text)
    return finished_lines_trimmed(OTHER_CONTROL.sub("", text).replace("\r", ""))


# Now and then wine cannot start a program: the new process ends before it
# has started, and the start fails with an internal error. start.exe then
# says "ShellExecuteEx failed: Internal error" (in the user's language but
# for the call's name), and cmd that it cannot recognise the command. A
# second try does not meet it; the C++ tests' Start retries such a start
# too. A start is tried this many times.
START_ATTEMPTS = 3


def start_failed(text):
    """Whether `text` is wine's start.exe saying that it could not start a
    program."""
    return "ShellExecuteEx" in text


def run_not_started(status, output, error):
    """Whether a run that has ended, with `status`, standard output `output`
    and standard error `error` (bytes), is one that wine failed to start: it
    says so, or the run failed leaving nothing at all."""
    return start_failed(error.decode("utf-8", errors="replace")) or \
        (status != 0 and not output and not error)


class Console:
    """A program at wine's console: `command` (wine and its arguments) on a
    pseudo-terminal, in the environment `env`. A start that wine fails, seen
    before anything is typed, is made again (START_ATTEMPTS)."""

    def __init__(self, test, command, env=None):
        self.test = test
        self.command = command
        self.env = env or ENGLISH
        self.starts = 0
        self.start()

    def start(self):
        self.starts += 1
        self.child = pexpect.spawn(self.command[0], self.command[1:], env=self.env, timeout=5)
        self.raw = b""
        self.typed = False
        # Whatever way the row ends, the program does not outlive it.
        self.test.addCleanup(self.child.terminate, force=True)

    def send(self, text):
        """Types `text`: fails the row where the console has not taken it
        within TYPE_LIMIT seconds."""
        self.typed = True
        left = text.encode("utf-8")
        end = time.monotonic() + TYPE_LIMIT
        while left:
            remaining = end - time.monotonic()
            if remaining <= 0 or not select.select([], [self.child.child_fd], [], remaining)[1]:
                self.test.fail(f"the console had not taken {text!r} after {TYPE_LIMIT} s")
            left = left[os.write(self.child.child_fd, left):]

    def start_failed(self):
        """Whether wine could not start the program: before anything was
        typed, it says so, or the command has ended (no program here ends
        before its first reply; one that does fails every try)."""
        if self.typed:
            return False
        return start_failed(self.screen) or not self.child.isalive()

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

    def wait_until(self, shown, seconds):
        """Waits until `shown(screen)` holds and the console reads; starts the
        command again where wine failed to start it."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if shown(self.screen) and self.child.isalive() and self.reading():
                return True
            if self.start_failed() and self.starts < START_ATTEMPTS:
                self.child.terminate(force=True)
                self.start()
                end = time.monotonic() + seconds
            self.pump(0.05)
        return False

    def wait_for(self, expected, seconds):
        """Waits until the screen shows `expected` and the console reads."""
        expected = finished_lines_trimmed(expected)
        return self.wait_until(lambda screen: screen == expected, seconds)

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


def run_from_file(test, program, replies, env=None, stdout=None):
    """Runs `program` under wine with `replies` (bytes) in a file on its
    standard input: gives its status, standard output and standard error.
    A start that wine fails is made again (START_ATTEMPTS); a program still
    running after PROCESS_LIMIT seconds is killed, and fails `test`."""
    for _ in range(START_ATTEMPTS):
        with tempfile.TemporaryFile() as input, tempfile.TemporaryFile() as output, \
                tempfile.TemporaryFile() as error:
            input.write(replies)
            input.seek(0)
            try:
                status = subprocess.run(["wine", program], stdin=input,
                                        stdout=stdout or output, stderr=error,
                                        env=env or ENGLISH, timeout=PROCESS_LIMIT).returncode
            except subprocess.TimeoutExpired:
                test.fail(f"{program} still running after {PROCESS_LIMIT} s, the test waiting "
                          "for it to end, its replies in a file: killed")
            output.seek(0)
            error.seek(0)
            result = status, output.read(), error.read()
        if not run_not_started(*result):
            break
    return result


# The replies typed at a console whose input code page chcp set, as its
# characters; each program reads them as the bytes of that code page.
TYPED = [
    ("nametally2", 65001, ["Jos\u00e9 Garc\u00eda"]),
    ("nametally2", 65001, ["Zo\u00eb \U0001F600 \u5c71\u7530"]),
    ("nametally2", 850, ["Zo\u00eb M\u00fcller"]),
    ("nametally2", 932, ["\u5c71\u7530 \u592a\u90ce"]),
    ("glyphseek", 65001, ["Zo\u00eb und Jan", "\u00fc"]),
    ("glyphseek", 850, ["Zo\u00eb und Jan", "\u00fc"]),
    ("glyphseek", 932, ["\u5c71\u7530 \u592a\u90ce", "\u7530"]),
]

CODECS = {65001: "utf-8", 850: "cp850", 932: "cp932"}


def around_quotes(report):
    """The report with what stands between its first and last double quote
    (glyphseek's letter, a byte that the console shows as it can) left out."""
    first, last = report.find('"'), report.rfind('"')
    return report if first < 0 else report[: first + 1] + report[last:]


class WineConsoleTest(unittest.TestCase):
    programs = None  # every program of programs.txt

    def test_each_prompt_is_shown_before_the_read_and_the_run_waits_for_enter(self):
        exchanges, report = dialog_of(self, PROGRAM)
        console = Console(self, ["wine", program_of(self, PROGRAM)])
        expected = ""
        for prompt, reply in exchanges:
            expected += prompt
            self.assertTrue(console.wait_for(expected, PROMPT_TIMEOUT), repr(console.screen))
            console.send(reply + ENTER)
            expected += reply + "\n"
        expected += report
        self.assertTrue(console.wait_for(expected, 10), repr(console.screen))
        self.assertTrue(console.stays_open(0.3), "ended before the closing Enter")
        console.send(ENTER)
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
        # code by a stand-in console in ConsoleInputTest, and Ctrl-C both
        # ways to numberwalk in ScriptedNumberwalkTest.
        prompt = dialog_of(self, PROGRAM)[0][0][0]
        console = Console(self, ["wine", program_of(self, PROGRAM)])
        self.assertTrue(console.wait_for(prompt, PROMPT_TIMEOUT), repr(console.screen))
        console.send(CTRL_C)
        self.assertIsNotNone(console.wait_for_exit(10), "still running after Ctrl-C")
        self.assertEqual(console.screen, prompt)

    def test_characters_typed_in_a_code_page_are_read_as_its_bytes_from_a_file(self):
        # Typed at the console after chcp (wine's cmd sets the console's
        # input and output code pages), each reply reaches the program as
        # the bytes of its characters in that code page: the report on the
        # screen is the one the program writes for those bytes in a file.
        # The screen shows the echo of the typed characters as wine draws
        # them, and glyphseek's letter as the console shows a byte alone,
        # so the report is compared around that letter.
        rows = [row for row in TYPED if row[0] == PROGRAM]
        if not rows:
            self.skipTest(f"no replies in a code page for {PROGRAM}")
        prompts = {name: [prompt for prompt, _ in exchanges] for name, exchanges, _ in DIALOGS}
        for name, code_page, replies in rows:
            with self.subTest(f"{name} at {code_page}: {' / '.join(replies)}"):
                program = program_of(self, name)
                # && ends the command where chcp could not be started.
                console = Console(
                    self, ["wine", "cmd", "/c", f"chcp {code_page} >nul && {windows_path(program)}"]
                )
                for prompt, reply in zip(prompts[name], replies):
                    self.assertTrue(
                        console.wait_until(lambda s, p=prompt: s.endswith(p), PROMPT_TIMEOUT),
                        repr(console.screen),
                    )
                    console.send(reply + ENTER)
                # The report is out once the closing wait reads.
                lines = len(replies) + (1 if name == "glyphseek" else 3)
                self.assertTrue(
                    console.wait_until(lambda s: s.count("\n") == lines, 10), repr(console.screen)
                )
                console.send(ENTER)
                self.assertEqual(console.wait_for_exit(10), 0)
                shown = console.screen.split("\n")[len(replies) : lines]

                in_a_file = "".join(reply + "\r\n" for reply in replies) + "\r\n"
                status, output, _ = run_from_file(
                    self, program, in_a_file.encode(CODECS[code_page])
                )
                self.assertEqual(status, 0)
                report = output.decode("latin-1")[len("".join(prompts[name])) :]
                written = report.replace("\r\n", "\n").split("\n")[:-1]
                self.assertEqual(
                    [around_quotes(line) for line in shown],
                    [around_quotes(line) for line in written],
                )


class WineProcessTest(unittest.TestCase):
    programs = ("nametally2",)

    def run_limited(self, program, limit, reply):
        """Runs `program` under wine, its address space limited to `limit`
        bytes, the blocks that `reply()` gives written to it through a pipe:
        gives its status, standard output and standard error, and what the
        test was waiting for when the program was killed at the deadline, if
        it was. The writes and reads are one loop of this thread, bounded by
        the deadline: a wine process that inherited the program's output and
        outlives it keeps nothing waiting. A start that wine failed is made
        again (START_ATTEMPTS)."""

        def limited():
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

        for _ in range(START_ATTEMPTS):
            child = subprocess.Popen(["wine", program], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     preexec_fn=limited, env=ENGLISH)
            self.addCleanup(child.kill)
            status, out, killed = self.exchange(child, iter(reply()))
            if killed or not run_not_started(status, out[child.stdout], out[child.stderr]):
                break
        return status, out[child.stdout], out[child.stderr], killed

    def exchange(self, child, blocks):
        """Writes `blocks` to `child`'s standard input, then closes it, while
        reading its standard output and error to their ends, until the child
        has ended or PROCESS_LIMIT seconds have passed; a child still running
        then is killed. Gives its status (None where it was killed), what it
        wrote to each stream, and what the test was waiting for when it was
        killed ([] where it was not)."""
        deadline = time.monotonic() + PROCESS_LIMIT
        for stream in (child.stdin, child.stdout, child.stderr):
            os.set_blocking(stream.fileno(), False)
        out = {child.stdout: b"", child.stderr: b""}
        reading = [child.stdout, child.stderr]
        pending, writing = memoryview(b""), child.stdin
        waiting_for = "it to take its reply"
        while reading or writing:
            if not pending and writing:
                block = next(blocks, None)
                if block is None:
                    writing.close()
                    writing = None
                    waiting_for = "it to close its output"
                    continue
                pending = memoryview(block)
            left = deadline - time.monotonic()
            if left <= 0:
                child.kill()
                child.wait(END_LIMIT)
                return None, out, [waiting_for]
            ready, writable, _ = select.select(reading, [writing] if writing else [], [], left)
            for stream in ready:
                block = os.read(stream.fileno(), 1 << 16)
                out[stream] += block
                if not block:
                    reading.remove(stream)
            if writable:
                try:
                    pending = pending[os.write(writing.fileno(), pending[: 1 << 16]):]
                except BrokenPipeError:
                    # The program stopped reading: what it says is what counts.
                    writing.close()
                    writing, pending = None, memoryview(b"")
                    waiting_for = "it to close its output"
        try:
            return child.wait(max(deadline - time.monotonic(), 0)), out, []
        except subprocess.TimeoutExpired:
            child.kill()
            child.wait(END_LIMIT)
            return None, out, ["it to end"]

    def test_running_out_of_memory_is_reported_as_on_linux(self):
        # Under an address-space limit on the wine process, a reply too long
        # for the memory left makes the text's growth fail in realloc, the
        # shipped allocation path: the run says so and ends with status 1.
        # Wine itself needs some 1.8 GB of address space to start.
        limit = 2_000_000 * 1024
        program = program_of(self, "nametally2")

        status, _, error, killed = self.run_limited(program, limit, lambda: [b"x\n\n"])
        self.assertEqual(killed, [], f"still running after {PROCESS_LIMIT} s: killed")
        self.assertEqual(status, 0, "wine does not start under the limit: " + repr(error[-300:]))

        # A reply of 1.5 GiB, a MiB at a time.
        block = b"a" * (1 << 20)
        status, output, error, killed = self.run_limited(
            program, limit,
            lambda: itertools.chain(itertools.repeat(block, (3 << 29) // len(block)), [b"\n\n"]))
        if killed:
            self.fail(f"nametally2 still running after {PROCESS_LIMIT} s, the test waiting for "
                      f"{killed[0]}: killed")
        self.assertEqual(error, b"nametally2: out of memory\r\n")
        self.assertEqual(output, b"Enter your full name: ")
        self.assertEqual(status, 1)


class WineGermanTest(unittest.TestCase):
    programs = ("nametally2",)

    @classmethod
    def setUpClass(cls):
        localedef = shutil.which("localedef")
        if localedef is None or not os.path.exists("/usr/share/i18n/locales/de_DE"):
            raise unittest.SkipTest("no German locale to make: localedef and Debian's locales")
        cls.locales = tempfile.mkdtemp()
        subprocess.run([localedef, "-i", "de_DE", "-f", "UTF-8",
                        os.path.join(cls.locales, "de_DE.UTF-8")], check=True)
        cls.german = dict(os.environ, LC_ALL="de_DE.UTF-8", LOCPATH=cls.locales)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.locales, ignore_errors=True)

    def test_a_write_error_in_a_file_is_in_the_ansi_code_page(self):
        # Wine in German: the ANSI code page is 1252, in which the text's
        # a-umlaut is one byte.
        with open("/dev/full", "wb") as full:
            status, _, error = run_from_file(self, program_of(self, "nametally2"),
                                             b"Jo Ann\n\n", env=self.german, stdout=full)
        self.assertEqual(error, b"nametally2: write error: Datentr\xe4ger voll.\r\n")
        self.assertEqual(status, 1)

    def test_a_write_error_at_the_console_shows_every_character(self):
        # The console's output code page is 850 in German, in which the ANSI
        # text's byte would show as another letter; the line shows the text
        # as it is.
        program = program_of(self, "nametally2")
        console = Console(self, ["sh", "-c", f"exec wine '{program}' >/dev/full"],
                          env=self.german)
        self.assertTrue(console.wait_until(lambda s: s == "", PROMPT_TIMEOUT), repr(console.screen))
        console.send("Jo Ann" + ENTER)
        self.assertTrue(console.wait_until(lambda s: s == "Jo Ann\n", 10), repr(console.screen))
        console.send(ENTER)
        self.assertEqual(console.wait_for_exit(10), 1)
        self.assertEqual(console.screen,
                         "Jo Ann\n\nnametally2: write error: Datentr\u00e4ger voll.\n")


class RowResult(unittest.TextTestResult):
    """A result that also counts the rows that passed: a test without
    subtests, or a subtest."""

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.passed = 0

    def addSuccess(self, test):
        super().addSuccess(test)
        self.passed += 1

    def addSubTest(self, test, subtest, err):
        super().addSubTest(test, subtest, err)
        if err is None:
            self.passed += 1


# The exit status that tells CTest the class was skipped (SKIP_RETURN_CODE):
# given only where every row was skipped and none failed. A class of which
# one row fails fails, whatever its other rows did.
ALL_SKIPPED = 77

if __name__ == "__main__":
    played = getattr(sys.modules[__name__], CLASS).programs
    if played is not None and PROGRAM not in played:
        sys.exit(f"{CLASS} plays {', '.join(played)} alone, not {PROGRAM!r}")
    suite = unittest.defaultTestLoader.loadTestsFromName(CLASS, sys.modules[__name__])
    result = unittest.TextTestRunner(verbosity=2, resultclass=RowResult).run(suite)
    if not result.wasSuccessful():
        sys.exit(1)
    sys.exit(ALL_SKIPPED if result.skipped and result.passed == 0 else 0)
