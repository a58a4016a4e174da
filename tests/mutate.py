#!/usr/bin/env python3
"""The one-token probe: finds the changes to a file that every test passes.

For each file it is given, it changes one token at a time: a comparison or
logic operator, an integer constant by one, a call statement removed, a
condition negated. It builds each change in the builds that compile the file
(REACH, below), runs there the tests that can reach it, each program with a
time limit, and asks the sanitizer build (SANITIZED) of each change they
all pass. How to run it and what it prints: tests/mutate.py --help.
CONTRIBUTING.md says when to run it.
"""

import argparse
import dataclasses
import fnmatch
import hashlib
import json
import os
import queue
import random
import re
import resource
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent

# The builds that compile a file, and there the tests that can reach it (a
# regular expression on CTest's names, as `ctest -R` takes it; empty for
# all): the first pattern that matches the file's path decides. A change is
# tried in its builds in order, and one that a build's tests catch is not
# tried in the next. Of the tests chosen, the GoogleTest programs and the
# live ones run; those that only read files, and the fixtures, do not.
REACH = [
    ("consoleio/src/*_windows.cpp", [("windows", "")]),
    ("consoleio/src/*_posix.cpp", [("posix-only", ""), ("dev", "")]),
    ("consoleio/src/system/console_input.cpp", [("posix-only", r"^ConsoleInputTest\."), ("windows", "")]),
    # The plain forms of the scans are compiled only where the vector ones are left out.
    ("consoleio/src/system/scan/scan.h", [("plain-scans", ""), ("posix-only", "")]),
    # A text's limit of size differs on a 32-bit system, where its tests run natively.
    ("consoleio/src/text/text.cpp",
     [("posix-only", ""), ("windows", ""), ("i386", r"^AnsiStringTest\.|^Programs/Nametally2Test\.")]),
    ("*", [("posix-only", ""), ("windows", "")]),
]

# The sanitizer build, and there the tests that can reach a file (as in
# REACH): a change that every build of REACH passes is built there too, and
# one that its tests catch is counted apart. The first pattern that matches
# decides; None where the build does not compile the file.
SANITIZER_PRESET = "asan"
SANITIZED = [
    ("consoleio/src/*_windows.cpp", None),
    ("consoleio/src/system/console_input.cpp", r"^ConsoleInputTest\."),
    ("*", ""),
]

# ---------------------------------------------------------------- the changes

TOKEN = re.compile(
    r"""
    (?P<space>\s+)
    | (?P<comment>//[^\n]*|/\*.*?\*/)
    | (?P<string>(?:u8|[uUL])?R"(?P<delimiter>[^(\s]*)\(.*?\)(?P=delimiter)"
                 |(?:u8|[uUL])?"(?:\\.|[^"\\\n])*")
    | (?P<number>\.?\d(?:[\w.]|'(?=\w)|(?<=[eEpP])[+-])*)
    | (?P<char>(?:u8|[uUL])?'(?:\\.|[^'\\\n])+')
    | (?P<name>[A-Za-z_]\w*)
    | (?P<op>::|->|\.\.\.|<=>|<<=|>>=|<<|>>|&&|\|\||\+\+|--|[-+*/%^&|<>=!]=|[^\s])
    """,
    re.S | re.X,
)

NOT_COMPILED = "didn't compile"
SANITIZERS = "caught by the sanitizers"
OUTCOMES = ("caught", SANITIZERS, NOT_COMPILED, "same code", "survived")
SURVIVORS = ROOT / "tests" / "mutate-survivors.txt"
REASONS = ("unreachable:", "cost only:", "same code:")
COMPARISONS = {"<": "<=", "<=": "<", ">": ">=", ">=": ">", "==": "!=", "!=": "=="}
LOGIC = {"&&": "||", "||": "&&"}
# Names that begin a statement but call nothing, or whose parentheses hold no
# expression to drop.
NOT_CALLS = {
    "return", "delete", "throw", "goto", "case", "default", "sizeof", "static_assert", "using",
    "typedef", "alignas", "decltype", "co_return", "co_await", "co_yield", "if", "for", "while",
    "switch", "do", "else", "new", "operator", "template", "namespace",
}
# Constructs whose parentheses hold no run-time code.
COMPILE_TIME = {"static_assert", "alignas", "alignof", "sizeof", "decltype"}


@dataclasses.dataclass
class Token:
    kind: str
    text: str
    start: int
    end: int
    line: int


@dataclasses.dataclass
class Change:
    line: int
    start: int  # the span of the source replaced
    end: int
    text: str  # what replaces it
    kind: str

    def apply(self, source):
        return source[: self.start] + self.text + source[self.end :]


def tokens_of(source):
    """The tokens of C++ source, comments and spaces left out, each with its
    span and line, and the tokens of preprocessor lines left out too."""
    found = []
    line = 1
    directive = False  # inside a preprocessor line
    at_line_start = True
    for match in TOKEN.finditer(source):
        kind = match.lastgroup
        text = match.group()
        if kind == "space" or kind == "comment":
            newlines = text.count("\n")
            if newlines and not (directive and source[match.start() - 1 : match.start()] == "\\"):
                directive = directive and newlines == 0
                at_line_start = True
            line += newlines
            continue
        if at_line_start and text == "#":
            directive = True
        at_line_start = False
        if not directive:
            found.append(Token(kind, text, match.start(), match.end(), line))
        line += text.count("\n")
    return found


def matching(tokens, at):
    """The index of the bracket that closes the one at `at`."""
    opening = tokens[at].text
    closing = {"(": ")", "[": "]", "{": "}"}[opening]
    depth = 0
    for index in range(at, len(tokens)):
        if tokens[index].text == opening:
            depth += 1
        elif tokens[index].text == closing:
            depth -= 1
            if depth == 0:
                return index
    return len(tokens) - 1


def changes_of(source):
    """Every change the probe may try in `source`, in the order they stand."""
    tokens = tokens_of(source)
    # Spans that hold no run-time code: static_assert(...) and the like,
    # attributes, and template parameter lists.
    skipped = [False] * len(tokens)
    for index, token in enumerate(tokens):
        if token.text in COMPILE_TIME and index + 1 < len(tokens) and tokens[index + 1].text == "(":
            for inside in range(index, matching(tokens, index + 1) + 1):
                skipped[inside] = True
        if token.text == "[" and index + 1 < len(tokens) and tokens[index + 1].text == "[":
            for inside in range(index, matching(tokens, index) + 1):
                skipped[inside] = True

    def spaced(token):
        before = source[token.start - 1 : token.start]
        return before.isspace() and source[token.end : token.end + 1].isspace()

    changes = []
    for index, token in enumerate(tokens):
        if skipped[index]:
            continue
        before = tokens[index - 1].text if index > 0 else ""
        # A comparison or logic operator: binary ones stand between spaces
        # (.clang-format), unlike template brackets.
        if token.kind == "op" and spaced(token) and before not in ("template", "operator"):
            other = COMPARISONS.get(token.text) or LOGIC.get(token.text)
            if other:
                kind = "comparison" if token.text in COMPARISONS else "logic"
                changes.append(Change(token.line, token.start, token.end, other, kind))
        # An integer constant, by one up and by one down.
        integer = re.fullmatch(r"(0[xX][0-9a-fA-F']+|[0-9']+)[uUlLzZ]*", token.text)
        if token.kind == "number" and integer:
            digits, suffix = re.fullmatch(r"([0-9a-fA-FxX']+?)([uUlLzZ]*)", token.text).groups()
            value = int(digits.replace("'", ""), 0)
            hexadecimal = digits.lower().startswith("0x")
            for new in (value + 1, value - 1):
                if new < 0:
                    continue
                text = (hex(new) if hexadecimal else str(new)) + suffix
                changes.append(Change(token.line, token.start, token.end, text, "constant"))
        # A call statement, removed: NAME(...); after the end of a statement,
        # a brace, a condition's parenthesis, else or do.
        if token.kind == "name" and token.text not in NOT_CALLS and starts_statement(tokens, index):
            end = call_statement_end(tokens, index)
            if end is not None:
                # Its lines kept, so that the lines after it keep their numbers.
                lines = source.count("\n", token.start, tokens[end].end)
                changes.append(Change(token.line, token.start, tokens[end].end, "{}" + "\n" * lines,
                                      "call"))
        # A condition, negated.
        opens = index + 1 < len(tokens) and tokens[index + 1].text == "("
        if token.text in ("if", "while", "for") and opens:
            close = matching(tokens, index + 1)
            separators = [
                inside
                for inside in range(index + 2, close)
                if tokens[inside].text == ";" and depth_between(tokens, index + 1, inside) == 1
            ]
            if token.text == "for":
                if len(separators) != 2:
                    continue
                first, last = separators[0] + 1, separators[1] - 1
            else:
                first, last = (separators[-1] + 1 if separators else index + 2), close - 1
            if first > last:
                continue
            start, end = tokens[first].start, tokens[last].end
            negated = "!(" + source[start:end] + ")"
            changes.append(Change(token.line, start, end, negated, "condition"))
    return changes


def depth_between(tokens, opening, at):
    """How deep in brackets the token `at` stands, counted from the one at
    `opening`."""
    depth = 0
    for index in range(opening, at):
        if tokens[index].text in "([{":
            depth += 1
        elif tokens[index].text in ")]}":
            depth -= 1
    return depth


def starts_statement(tokens, index):
    if index == 0:
        return False
    before = tokens[index - 1]
    if before.text in (";", "{", "}", "else", "do"):
        return True
    if before.text == ")":
        depth = 0
        for back in range(index - 1, -1, -1):
            if tokens[back].text == ")":
                depth += 1
            elif tokens[back].text == "(":
                depth -= 1
                if depth == 0:
                    return back > 0 and tokens[back - 1].text in ("if", "while", "for")
    return False


def call_statement_end(tokens, index):
    """Where a statement NAME(...); that begins at `index` ends (its `;`), the
    name a path of names joined by ::, . or ->; None for any other
    statement."""
    at = index
    while True:
        if tokens[at].kind != "name":
            return None
        at += 1
        if at < len(tokens) and tokens[at].text in ("::", ".", "->"):
            at += 1
            continue
        break
    if at >= len(tokens) or tokens[at].text != "(":
        return None
    close = matching(tokens, at)
    if close + 1 < len(tokens) and tokens[close + 1].text == ";":
        return close + 1
    return None


def shown(source, change):
    """The change as one line of the source before and after it, its
    comments left out."""
    first = source.rfind("\n", 0, change.start) + 1
    last = source.find("\n", change.end)
    last = len(source) if last < 0 else last
    before = code_of(source[first:last])
    after = code_of(source[first : change.start] + change.text + source[change.end : last])
    return before, after


def code_of(text):
    """`text` with its comments left out and its spaces made single."""
    code = "".join(match.group() for match in TOKEN.finditer(text)
                   if match.lastgroup != "comment")
    return " ".join(code.split())


# ---------------------------------------------------------------- the builds


def run(command, cwd, log=None, env=None, timeout=None):
    """Runs `command`, its output into `log` (or kept), and gives its
    exit status, or None where the time ran out."""
    with open(log, "wb") if log else tempfile.TemporaryFile() as out:
        process = subprocess.Popen(
            command, cwd=cwd, env=env, stdout=out, stderr=subprocess.STDOUT, start_new_session=True
        )
        try:
            return process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
            return None


def put(path, text):
    """Writes `text` to `path` where it holds anything else, so that a file
    left as it was is not built again."""
    if not path.is_file() or path.read_text() != text:
        path.write_text(text)


def sources():
    """The repository's files as git sees them: tracked, and untracked but
    not ignored."""
    listed = subprocess.run(
        ["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
        cwd=ROOT, check=True, capture_output=True,
    ).stdout.decode().split("\0")
    return sorted({name for name in listed if name and (ROOT / name).is_file()})


@dataclasses.dataclass
class Run:
    """One program run: a GoogleTest program given the tests chosen, or a
    live test's command as CTest runs it."""
    label: str
    command: list
    env: dict
    cwd: str
    targets: list  # what ninja builds for it, in the build folder
    skip_status: int = None
    seconds: float = 0.0


class Build:
    """A preset's build in a worker's copy of the sources."""

    def __init__(self, worker, preset):
        self.worker = worker
        self.preset = preset
        self.folder = worker.folder / "build" / preset
        self.wine_up = False

    def prepare(self, say):
        if not (self.folder / "CMakeCache.txt").exists():
            say(f"{self.worker.name}: configuring {self.preset}")
            configure = ["cmake", "--preset", self.preset]
            if run(configure, self.worker.folder, self.log("configure")) != 0:
                raise SystemExit(f"configuring {self.preset} failed: {self.log('configure')}")
        say(f"{self.worker.name}: building {self.preset}")
        if self.ninja([]) != 0:
            raise SystemExit(f"the {self.preset} build failed with no change: {self.log('build')}")
        self.tests = json.loads(
            subprocess.run(
                ["ctest", "--test-dir", str(self.folder), "--show-only=json-v1"],
                check=True, capture_output=True,
            ).stdout
        )["tests"]
        cache = (self.folder / "CMakeCache.txt").read_text()
        self.objcopy = re.search(r"^CMAKE_OBJCOPY:FILEPATH=(.*)$", cache, re.M).group(1)
        self.commands = json.loads((self.folder / "compile_commands.json").read_text())

    def log(self, what):
        return self.worker.folder / "build" / f"{self.preset}-{what}.log"

    def ninja(self, targets):
        return run(["ninja", "-C", str(self.folder), "-j", str(self.worker.jobs)] + targets,
                   self.worker.folder, self.log("build"))

    def failed_step(self):
        """The step of the last build that failed, as ninja names it."""
        failed = re.search(r"^FAILED: (.*)$", self.log("build").read_text(errors="replace"), re.M)
        return failed.group(1) if failed else "no step named"

    def outputs(self, path):
        """The objects that `path` compiles to, as ninja's targets: none for a
        file that no command compiles (a header)."""
        source = str(self.worker.folder / path)
        found = []
        for entry in self.commands:
            if entry["file"] == source:
                words = shlex.split(entry["command"])
                output = Path(entry["directory"]) / words[words.index("-o") + 1]
                found.append(os.path.relpath(output, self.folder))
        return found

    def objects(self, path):
        """A digest of the code of each object that `path` compiles to, its
        debug information left out; None for a file that no command compiles
        (a header), whose code is not told apart."""
        if not self.outputs(path):
            return None
        digests = []
        for target in self.outputs(path):
            output = self.folder / target
            if not output.is_file():
                continue
            with tempfile.NamedTemporaryFile() as stripped:
                subprocess.run([self.objcopy, "--strip-debug", str(output), stripped.name],
                               check=True)
                digests.append(hashlib.sha256(Path(stripped.name).read_bytes()).hexdigest())
        return digests

    def runs(self, pattern):
        """The program runs of the tests that `pattern` chooses."""
        chosen = re.compile(pattern)
        programs = {}
        found = []
        for test in self.tests:
            properties = {p["name"]: p["value"] for p in test.get("properties", [])}
            command = test.get("command")
            if not command or properties.get("DISABLED") or properties.get("FIXTURES_SETUP") \
                    or properties.get("FIXTURES_CLEANUP") or not chosen.search(test["name"]):
                continue
            env = dict(os.environ)
            env.update(entry.split("=", 1) for entry in properties.get("ENVIRONMENT", []))
            cwd = properties.get("WORKING_DIRECTORY", str(self.folder))
            filters = [word for word in command if word.startswith("--gtest_filter=")]
            if filters:
                program = command[: command.index(filters[0])]
                key = tuple(program)
                if key not in programs:
                    programs[key] = Run(Path(program[-1]).stem, program, env, cwd,
                                        self.targets(program))
                    found.append(programs[key])
                programs[key].command = programs[key].command + [filters[0]]
            elif "live" in properties.get("LABELS", []):
                skip = properties.get("SKIP_RETURN_CODE")
                found.append(Run(test["name"], command, env, cwd, self.targets(command), skip))
        for each in found:
            prefix = "--gtest_filter="
            tests = [word[len(prefix) :] for word in each.command if word.startswith(prefix)]
            if tests:
                each.command = [word for word in each.command if not word.startswith(prefix)]
                each.command += [prefix + ":".join(tests), "--gtest_fail_fast"]
        return found

    def targets(self, command):
        """The files of this build that `command` names, as ninja's
        targets."""
        named = []
        for word in command:
            path = word.split("=", 1)[-1]
            if path.startswith(str(self.folder) + "/") and Path(path).is_file():
                named.append(os.path.relpath(path, self.folder))
        return named

    def fixtures(self, kind):
        """The commands of the fixtures' setups or cleanups (the wine
        server)."""
        for test in self.tests:
            properties = {p["name"]: p["value"] for p in test.get("properties", [])}
            if properties.get(kind):
                env = dict(os.environ)
                env.update(entry.split("=", 1) for entry in properties.get("ENVIRONMENT", []))
                yield test["command"], env

    def start_fixtures(self):
        if not self.wine_up:
            for command, env in self.fixtures("FIXTURES_SETUP"):
                run(command, self.folder, env=env, timeout=120)
            self.wine_up = True

    def stop_fixtures(self):
        if self.wine_up:
            for command, env in self.fixtures("FIXTURES_CLEANUP"):
                run(command, self.folder, env=env, timeout=120)
            self.wine_up = False

    def passes(self, each, limit):
        """Whether the run passes within `limit` seconds: True, or what
        failed."""
        self.start_fixtures()
        with tempfile.NamedTemporaryFile() as log:
            began = time.monotonic()
            status = run(each.command, each.cwd, log.name, env=each.env, timeout=limit)
            each.seconds = time.monotonic() - began
            if status == 0 or (each.skip_status is not None and status == each.skip_status):
                return True
            if status is None:
                self.stop_fixtures()
                return f"{each.label}: still running after {limit:.0f} s"
            output = Path(log.name).read_text(errors="replace")
            failed = re.search(r"^\[  FAILED  \] (\S+)", output, re.M)
            # A parameterised test's name is followed by a comma and its parameter.
            return f"{each.label}: " + (failed.group(1).rstrip(",") if failed
                                        else f"exit status {status}")


class Worker:
    def __init__(self, scratch, number, jobs):
        self.name = f"w{number}"
        self.folder = scratch / self.name
        self.jobs = jobs
        self.builds = {}

    def sync(self, files):
        """Makes the copy hold `files` as the repository holds them, leaving
        alone those already the same, so that its builds stay built."""
        for name in files:
            source, copy = ROOT / name, self.folder / name
            data = source.read_bytes()
            if not copy.is_file() or copy.read_bytes() != data:
                copy.parent.mkdir(parents=True, exist_ok=True)
                copy.write_bytes(data)
                shutil.copymode(source, copy)
        wanted = set(files)
        for folder, folders, names in os.walk(self.folder):
            relative = Path(folder).relative_to(self.folder)
            if not relative.parts and "build" in folders:
                folders.remove("build")
            for name in names:
                if (relative / name).as_posix() not in wanted:
                    (Path(folder) / name).unlink()

    def build(self, preset, say):
        if preset not in self.builds:
            self.builds[preset] = Build(self, preset)
            self.builds[preset].prepare(say)
        return self.builds[preset]


# ---------------------------------------------------------------- the probe


def reach(path):
    for pattern, builds in REACH:
        if fnmatch.fnmatch(path, pattern):
            return builds
    raise SystemExit(f"no builds for {path}")


def sanitized(path):
    """The tests of the sanitizer build that can reach `path`, or None where
    that build does not compile it."""
    for pattern, tests in SANITIZED:
        if fnmatch.fnmatch(path, pattern):
            return tests
    return None


# ---------------------------------------------------------------- the judgements


@dataclasses.dataclass
class Judgement:
    key: str
    reason: str
    number: int  # its line in the file


def keys_of(path, source, changes):
    """Each change's name in the judgements' file: FILE: BEFORE -> AFTER, and
    [#N] after it for the Nth of changes that read the same, so that a name
    holds while lines move above it."""
    seen = {}
    keys = []
    for change in changes:
        before, after = shown(source, change)
        key = f"{path}: {before} -> {after}"
        seen[key] = seen.get(key, 0) + 1
        keys.append(key if seen[key] == 1 else f"{key} [#{seen[key]}]")
    return keys


def read_judgements(path):
    """The judged survivors, by name; a line that says no reason of the kinds
    allowed stops the run."""
    judged = {}
    if not path.is_file():
        return judged
    for number, line in enumerate(path.read_text().split("\n"), 1):
        if not line.strip() or line.startswith("#"):
            continue
        key, separator, reason = line.partition(" :: ")
        if not separator or not reason.startswith(REASONS):
            raise SystemExit(f"{path.name}:{number}: not KEY :: REASON, the reason one of "
                             + ", ".join(kind.rstrip(":") for kind in REASONS))
        if key in judged:
            raise SystemExit(f"{path.name}:{number}: judged twice, as on line {judged[key].number}")
        judged[key] = Judgement(key, reason, number)
    return judged


# ---------------------------------------------------------------- what changed


def changed_lines(base, path):
    """The lines of `path` in the work tree that differ from `base`: every
    line of a file that `base` does not hold, and on each side of a line
    taken out."""
    known = subprocess.run(["git", "cat-file", "-e", f"{base}:{path}"], cwd=ROOT,
                           capture_output=True).returncode == 0
    if not known:
        return None  # all of it
    diff = subprocess.run(["git", "diff", "-U0", "--no-color", "--no-ext-diff", base, "--", path],
                          cwd=ROOT, check=True, capture_output=True, text=True).stdout
    lines = set()
    for start, count in re.findall(r"^@@ -\S+ \+(\d+)(?:,(\d+))? @@", diff, re.M):
        start, count = int(start), 1 if count == "" else int(count)
        lines.update(range(start, start + count) if count else (start, start + 1))
    return lines


def changed_files(base):
    """The files of the library and the programs that differ from `base` in
    the work tree, untracked ones among them."""
    listed = subprocess.run(["git", "diff", "--name-only", "-z", base, "--"], cwd=ROOT, check=True,
                            capture_output=True).stdout.decode().split("\0")
    listed += subprocess.run(["git", "ls-files", "-z", "--others", "--exclude-standard"], cwd=ROOT,
                             check=True, capture_output=True).stdout.decode().split("\0")
    return sorted({name for name in listed if name and (ROOT / name).is_file() and probed(name)})


def probed(path):
    """Whether `path` is a source that the probe judges: one of the library's
    or of a program's."""
    folders = ["consoleio/src", "consoleio/include"] + program_folders()
    return path.endswith((".cpp", ".h")) and any(path.startswith(f + "/") for f in folders)


def program_folders():
    folders = []
    for line in (ROOT / "programs.txt").read_text().split("\n"):
        words = line.split()
        if words and not line.startswith("#"):
            folders.append(words[1])
    return folders


# ---------------------------------------------------------------- the probe

USAGE = """\
The first form judges the tests on every change of each FILE; the second on
the changes of the lines that differ from BASE (a commit, or any name git
takes for one) in the work tree, in FILE or else in every source of the
library and the programs that differs. --count and --seed try a sample
instead, for a quick look.

Each change ends as one of: caught by the tests of a build; caught by the
sanitizers (the asan preset, asked only of a change that every build of
REACH passes); didn't compile; same code (it compiles to the same code as
the file in every build that compiles it; a header's changes are always
run, as its code is not told apart); survived. The heading names each
file's changes and builds; then each line of progress names one change, as
FILE:LINE: BEFORE -> AFTER, its outcome and what caught it; at the end come
each file's counts. A survivor is either
one some user could see, and a test should fail with it, or one none could,
and tests/mutate-survivors.txt says why, one line each:

    FILE: BEFORE -> AFTER :: REASON

as the probe prints the change (with [#N] after it for the Nth change that
reads the same), REASON beginning "unreachable:", "cost only:" or "same
code:". The probe prints the survivors with no such line apart from the
others, the lines that name no change it can make (stale) and those whose
change the tests now catch, and exits with status 1 where there is a
survivor with no line or a stale line.

Each worker builds in a copy of the sources of its own (in build/mutate/ by
default), kept between runs. The first run builds each preset there in
full; a later one builds again what the sources changed since, and the
file the last change was put in. Each run first runs, in every build, the
tests that reach its files with no change, to see them pass and to time
them.
"""


class Stopped(Exception):
    """The reader of the output has gone."""


def main():
    parser = argparse.ArgumentParser(
        prog="tests/mutate.py", description=__doc__.split("\n\n")[0], epilog=USAGE,
        formatter_class=argparse.RawDescriptionHelpFormatter,
        usage="%(prog)s [OPTION...] FILE...\n       %(prog)s [OPTION...] --since BASE [FILE...]")
    parser.add_argument("files", nargs="*", metavar="FILE",
                        help="the files to change, one token at a time")
    parser.add_argument("--since", metavar="BASE",
                        help="only the changes of the lines that differ from BASE")
    parser.add_argument("--count", type=int,
                        help="try a sample of this many changes in each file (default every one)")
    parser.add_argument("--seed", type=int, default=1,
                        help="chooses the sample of --count (default 1)")
    parser.add_argument("--workers", type=int, default=2, help="builds side by side (default 2)")
    parser.add_argument("--jobs", type=int, default=1,
                        help="ninja's jobs in each worker's build (default 1)")
    # Resolved here: the builds run ninja from inside the workers' copies.
    parser.add_argument("--scratch", type=lambda name: Path(name).resolve(),
                        default=ROOT / "build" / "mutate",
                        help="where the workers' copies and builds lie (default build/mutate)")
    parser.add_argument("--judgements", type=Path, default=SURVIVORS,
                        help="the judged survivors (default tests/mutate-survivors.txt)")
    parser.add_argument("--list", action="store_true",
                        help="list the changes it would try and stop")
    arguments = parser.parse_args()
    try:
        return probe_files(arguments)
    except (BrokenPipeError, Stopped):
        # The reader stopped reading: what is left to say goes nowhere.
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, sys.stdout.fileno())
        os.dup2(devnull, sys.stderr.fileno())
        return 1


def probe_files(arguments):
    if not arguments.files and not arguments.since:
        raise SystemExit("tests/mutate.py: name a FILE, or --since BASE (see --help)")
    files = []
    for given in arguments.files:
        path = Path(given).resolve()
        if not path.is_file():
            raise SystemExit(f"no file {given}")
        files.append(path.relative_to(ROOT).as_posix())
    if arguments.since:
        if subprocess.run(["git", "rev-parse", "--verify", "--quiet",
                           arguments.since + "^{commit}"], cwd=ROOT,
                          stdout=subprocess.DEVNULL).returncode != 0:
            raise SystemExit(f"tests/mutate.py: no commit {arguments.since}")
        files = files or changed_files(arguments.since)
    judged = read_judgements(arguments.judgements)

    plans = []
    for path in files:
        source = (ROOT / path).read_text()
        every = changes_of(source)
        keys = keys_of(path, source, every)
        numbers = range(len(every))
        if arguments.since:
            lines = changed_lines(arguments.since, path)
            if lines is not None:
                numbers = [i for i in numbers
                           if lines & set(range(every[i].line,
                                                every[i].line + source.count(
                                                    "\n", every[i].start, every[i].end) + 1))]
        if arguments.count is not None:
            draw = random.Random(f"{arguments.seed}:{path}")
            numbers = sorted(draw.sample(list(numbers), min(arguments.count, len(numbers))))
        if arguments.list:
            for i in numbers:
                before, after = shown(source, every[i])
                print(f"{path}:{every[i].line}: {before} -> {after}")
            continue
        plans.append((path, source, [(every[i], keys[i]) for i in numbers], len(every), keys))
    if arguments.list:
        return 0

    lock = threading.Lock()
    stop = threading.Event()

    def say(text, out=sys.stderr):
        with lock:
            try:
                print(text, file=out, flush=True)
            except BrokenPipeError:
                stop.set()
                raise Stopped() from None

    for path, _, chosen, every, _ in plans:
        say(f"{path}: {len(chosen)}" + ("" if len(chosen) == every else f" of its {every}")
            + " changes, in "
            + ", ".join(preset for preset, _ in reach(path))
            + ("" if sanitized(path) is None else f", then {SANITIZER_PRESET}"))
    if not any(chosen for _, _, chosen, _, _ in plans):
        say("no change to try")
        return report(plans, {}, judged, say, arguments)

    copies = sources()
    workers = [Worker(arguments.scratch, number, arguments.jobs)
               for number in range(arguments.workers)]
    presets = sorted({preset for path in files for preset, _ in reach(path)})
    if any(sanitized(path) is not None for path in files):
        presets.append(SANITIZER_PRESET)

    def set_up(worker):
        try:
            worker.sync(copies)
            (worker.folder / "build").mkdir(exist_ok=True)
            for preset in presets:
                worker.build(preset, say)
        except SystemExit as failed:
            say(str(failed))

    threads = [threading.Thread(target=set_up, args=(worker,)) for worker in workers]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    if any(preset not in worker.builds for worker in workers for preset in presets):
        raise SystemExit("a build could not be made ready (above)")

    # The runs of each file in each of its builds, fastest first, their time
    # measured with no change: each must pass then. The builds are timed side
    # by side, one to a worker.
    wanted = []
    for path in files:
        for each in reach(path) + ([(SANITIZER_PRESET, sanitized(path))]
                                   if sanitized(path) is not None else []):
            if each not in wanted:
                wanted.append(each)
    limits = {}
    failures = []
    timing = queue.Queue()
    for each in wanted:
        timing.put(each)

    def time_runs(worker):
        while True:
            try:
                preset, pattern = timing.get_nowait()
            except queue.Empty:
                break
            build = worker.build(preset, say)
            say(f"{worker.name}: running the tests of {preset} ({pattern or 'all'}) with no change")
            runs = build.runs(pattern)
            for each in runs:
                result = build.passes(each, 1800)
                if result is not True:
                    failures.append(f"with no change, {preset}: {result}: fix the tests first")
                    break
            build.stop_fixtures()
            with lock:
                limits[(preset, pattern)] = {each.label: 3 * each.seconds + 60 for each in runs}

    threads = [threading.Thread(target=time_runs, args=(worker,)) for worker in workers]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    if failures:
        raise SystemExit("\n".join(failures))

    results = {path: [] for path in files}
    jobs = queue.Queue()
    for path, source, chosen, _, _ in plans:
        for change, key in chosen:
            jobs.put((path, source, change, key))
    total = jobs.qsize()
    done = [0]

    def try_in(worker, unchanged, path, source, change, preset, pattern):
        """Builds the change in `preset` and runs there the tests that
        `pattern` chooses: gives the outcome (None where they all pass), what
        caught it, and whether it compiled to the same code as the file."""
        build = worker.build(preset, say)
        target = worker.folder / path
        if (preset, path) not in unchanged:
            put(target, source)
            build.ninja([])
            unchanged[(preset, path)] = build.objects(path)
        put(target, change.apply(source))
        # Each program is built just before it runs: a change caught by the
        # first costs no more links.
        # The file's own objects first: one that compiles to the same code
        # as the file needs no test.
        if build.outputs(path):
            if build.ninja(build.outputs(path)) != 0:
                return NOT_COMPILED, preset, False
            if build.objects(path) == unchanged[(preset, path)]:
                return None, "", True
        limit = limits[(preset, pattern)]
        runs = sorted(build.runs(pattern), key=lambda each: limit[each.label])
        for each in runs:
            if build.ninja(each.targets) != 0:
                failed = build.failed_step()
                # A header that does not compile fails the objects that include it.
                header = not path.endswith((".c", ".cpp"))
                own = f"/{Path(path).name}.o" in failed
                if own or (header and re.search(r"\.o(bj)? ", failed + " ")):
                    return NOT_COMPILED, preset, False
                return "caught", f"{preset}: its build: {failed}", False
            result = build.passes(each, limit[each.label])
            if result is not True:
                return "caught", f"{preset}: {result}", False
        return None, "", False

    def probe(worker):
        unchanged = {}
        while not stop.is_set():
            try:
                path, source, change, key = jobs.get_nowait()
            except queue.Empty:
                break
            outcome, detail, same = None, "", 0
            builds = reach(path)
            try:
                for preset, pattern in builds:
                    outcome, detail, alike = try_in(worker, unchanged, path, source, change,
                                                    preset, pattern)
                    same += alike
                    if outcome:
                        break
                if outcome is None and same == len(builds):
                    outcome = "same code"
                elif outcome is None and sanitized(path) is not None:
                    outcome, detail, _ = try_in(worker, unchanged, path, source, change,
                                                SANITIZER_PRESET, sanitized(path))
                    if outcome == "caught":
                        outcome = SANITIZERS
                    elif outcome == NOT_COMPILED:
                        outcome = "caught"  # it compiles elsewhere: only the sanitizers refuse it
                outcome = outcome or "survived"
            finally:
                put(worker.folder / path, source)
            with lock:
                done[0] += 1
                results[path].append((change, key, outcome, detail))
                number = done[0]
            before, after = shown(source, change)
            try:
                say(f"[{number}/{total}] {path}:{change.line}: {before} -> {after}: {outcome}"
                    + (f" ({detail})" if detail else ""))
            except Stopped:
                break
        for build in worker.builds.values():
            build.stop_fixtures()

    threads = [threading.Thread(target=probe, args=(worker,)) for worker in workers]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    if stop.is_set():
        raise Stopped()
    return report(plans, results, judged, say, arguments)


def report(plans, results, judged, say, arguments):
    """Prints each file's counts, then the survivors with no judgement, the
    judged ones, and the judgements that are stale or whose change the
    tests now catch; gives the exit status."""
    out = lambda text: say(text, sys.stdout)  # noqa: E731
    unjudged, kept, caught_now, stale = [], [], [], []
    for path, source, chosen, every, keys in plans:
        found = sorted(results.get(path, []), key=lambda result: (result[0].line,
                                                                  result[0].start))
        count = {kind: sum(1 for result in found if result[2] == kind) for kind in OUTCOMES}
        sample = "" if len(chosen) == every else f" of its {every}"
        out(f"{path}: {len(found)}{sample} changes, in "
            + ", ".join(preset for preset, _ in reach(path))
            + ("" if sanitized(path) is None else f", then {SANITIZER_PRESET}") + ": "
            + ", ".join(f"{kind} {count[kind]}" for kind in OUTCOMES))
        for change, key, outcome, _ in found:
            if outcome == "survived":
                (kept if key in judged else unjudged).append((key, change))
            elif key in judged and outcome != "same code":
                caught_now.append(judged[key])
        known = set(keys)
        stale += [each for each in judged.values()
                  if each.key.startswith(path + ": ") and each.key not in known]
    # A judgement of a file that is gone is stale whatever the run.
    stale += [each for each in judged.values()
              if not (ROOT / each.key.split(": ", 1)[0]).is_file()]
    if unjudged:
        out("\nSurvivors with no judgement: add a row that fails with each, or its reason"
            f" to {display(arguments.judgements)}:")
        for key, change in unjudged:
            out(f"{key}  (line {change.line})")
    if kept:
        out(f"\nSurvivors judged in {display(arguments.judgements)}:")
        for key, _ in kept:
            out(f"{key} :: {judged[key].reason}")
    if caught_now:
        out("\nJudged, but now caught or not compiled: the judgement can go:")
        for judgement in caught_now:
            out(f"{display(arguments.judgements)}:{judgement.number}: {judgement.key}")
    if stale:
        out("\nStale: judged changes the probe can no longer make:")
        for judgement in sorted(stale, key=lambda j: j.number):
            out(f"{display(arguments.judgements)}:{judgement.number}: {judgement.key}")
    return 1 if unjudged or stale else 0


def display(path):
    try:
        return path.resolve().relative_to(ROOT).as_posix()
    except ValueError:
        return str(path)


if __name__ == "__main__":
    sys.exit(main())
