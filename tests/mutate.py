#!/usr/bin/env python3
"""The one-token probe: finds the changes to a file that every test passes.

For each file it is given, it changes one token at a time: a comparison or
logic operator, an integer constant by one, a call statement removed, a
condition negated. It builds each change in the builds that compile the file
(REACH, below), runs there the tests that can reach it, each program with a
time limit, and prints every change that all of them pass, as
FILE:LINE: ORIGINAL -> CHANGED. A change that does not compile counts apart;
so does one that compiles to the same code as the file itself in every build
that compiles it (a branch that build leaves out, or a change the compiler
makes nothing of).

A survivor is a question for the tests, not a score: either some user could
see the change, and a test should fail with it, or none could, and why not is
worth a sentence. CONTRIBUTING.md says when to run it.

Each worker builds in a copy of the sources of its own (in build/mutate/ by
default), kept between runs, so that only the first run builds everything.
The same seed and count on the same file try the same changes.

    tests/mutate.py [--seed N] [--count N] [--workers N] FILE...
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
    ("*", [("posix-only", ""), ("windows", "")]),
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
    """The change as one line of the source before and after it."""
    first = source.rfind("\n", 0, change.start) + 1
    last = source.find("\n", change.end)
    last = len(source) if last < 0 else last
    before = " ".join(source[first:last].split())
    changed = source[first : change.start] + change.text + source[change.end : last]
    after = " ".join(changed.split())
    return before, after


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

    def objects(self, path):
        """A digest of the code of each object that `path` compiles to, its
        debug information left out; None for a file that no command compiles
        (a header), whose code is not told apart."""
        source = str(self.worker.folder / path)
        if not any(entry["file"] == source for entry in self.commands):
            return None
        digests = []
        for entry in self.commands:
            if entry["file"] != source:
                continue
            words = shlex.split(entry["command"])
            output = Path(entry["directory"]) / words[words.index("-o") + 1]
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
            return f"{each.label}: " + (failed.group(1) if failed else f"exit status {status}")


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


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("files", nargs="+", metavar="FILE",
                        help="the files to change, one token at a time")
    parser.add_argument("--seed", type=int, default=1, help="chooses the changes tried (default 1)")
    parser.add_argument("--count", type=int, default=40,
                        help="changes tried in each file (default 40)")
    parser.add_argument("--workers", type=int, default=2, help="builds side by side (default 2)")
    parser.add_argument("--jobs", type=int, default=1,
                        help="ninja's jobs in each worker's build (default 1)")
    parser.add_argument("--scratch", type=Path, default=ROOT / "build" / "mutate",
                        help="where the workers' copies and builds lie (default build/mutate)")
    parser.add_argument("--list", action="store_true",
                        help="list every change of each file and stop")
    arguments = parser.parse_args()

    files = []
    for given in arguments.files:
        path = Path(given).resolve()
        if not path.is_file():
            raise SystemExit(f"no file {given}")
        files.append(path.relative_to(ROOT).as_posix())

    plans = []
    for path in files:
        source = (ROOT / path).read_text()
        every = changes_of(source)
        draw = random.Random(f"{arguments.seed}:{path}")
        chosen = sorted(draw.sample(range(len(every)), min(arguments.count, len(every))))
        if arguments.list:
            for change in every:
                before, after = shown(source, change)
                print(f"{path}:{change.line}: {before} -> {after}")
            continue
        plans.append((path, source, [every[i] for i in chosen], len(every)))
    if arguments.list:
        return

    lock = threading.Lock()

    def say(text):
        with lock:
            print(text, file=sys.stderr, flush=True)

    copies = sources()
    workers = [Worker(arguments.scratch, number, arguments.jobs)
               for number in range(arguments.workers)]
    presets = sorted({preset for path in files for preset, _ in reach(path)})

    def set_up(worker):
        try:
            worker.sync(copies)
            (worker.folder / "build").mkdir(exist_ok=True)
            for preset in presets:
                worker.build(preset, say)
        except SystemExit as stop:
            say(str(stop))

    threads = [threading.Thread(target=set_up, args=(worker,)) for worker in workers]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    if any(preset not in worker.builds for worker in workers for preset in presets):
        raise SystemExit("a build could not be made ready (above)")

    # The runs of each file in each of its builds, fastest first, their time
    # measured with no change: each must pass then.
    first = workers[0]
    limits = {}
    for path in files:
        for preset, pattern in reach(path):
            if (preset, pattern) in limits:
                continue
            build = first.build(preset, say)
            say(f"running the tests of {preset} ({pattern or 'all'}) with no change")
            runs = build.runs(pattern)
            for each in runs:
                result = build.passes(each, 1800)
                if result is not True:
                    raise SystemExit(f"with no change, {preset}: {result}: fix the tests first")
            limits[(preset, pattern)] = {each.label: 3 * each.seconds + 60 for each in runs}
            build.stop_fixtures()

    results = {path: [] for path in files}
    jobs = queue.Queue()
    for path, source, chosen, _ in plans:
        for change in chosen:
            jobs.put((path, source, change))
    total = jobs.qsize()
    done = [0]

    def probe(worker):
        unchanged = {}
        while True:
            try:
                path, source, change = jobs.get_nowait()
            except queue.Empty:
                break
            target = worker.folder / path
            outcome, detail = "survived", ""
            same = 0
            builds = reach(path)
            try:
                for preset, pattern in builds:
                    build = worker.build(preset, say)
                    if (preset, path) not in unchanged:
                        put(target, source)
                        build.ninja([])
                        unchanged[(preset, path)] = build.objects(path)
                    put(target, change.apply(source))
                    # Each program is built just before it runs: a change caught by the
                    # first costs no more links.
                    limit = limits[(preset, pattern)]
                    runs = sorted(build.runs(pattern), key=lambda each: limit[each.label])
                    for number, each in enumerate(runs):
                        if build.ninja(each.targets) != 0:
                            failed = build.failed_step()
                            # A header that does not compile fails the objects that include it.
                            header = not path.endswith((".c", ".cpp"))
                            own = f"/{Path(path).name}.o" in failed
                            if own or (header and ".o " in failed + " "):
                                outcome, detail = NOT_COMPILED, preset
                            else:
                                outcome, detail = "caught", f"{preset}: its build: {failed}"
                            break
                        if (number == 0 and unchanged[(preset, path)] is not None
                                and build.objects(path) == unchanged[(preset, path)]):
                            same += 1
                            break
                        result = build.passes(each, limit[each.label])
                        if result is not True:
                            outcome, detail = "caught", f"{preset}: {result}"
                            break
                    if outcome != "survived":
                        break
            finally:
                put(target, source)
            if outcome == "survived" and same == len(builds):
                outcome = "same code"
            before, after = shown(source, change)
            with lock:
                done[0] += 1
                results[path].append((change, outcome, detail, before, after))
                print(f"[{done[0]}/{total}] {path}:{change.line}: {outcome}"
                      + (f" ({detail})" if detail else ""), file=sys.stderr, flush=True)
        for build in worker.builds.values():
            build.stop_fixtures()

    threads = [threading.Thread(target=probe, args=(worker,)) for worker in workers]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()

    for path, source, chosen, every in plans:
        found = sorted(results[path], key=lambda result: (result[0].line, result[0].start))
        count = {kind: sum(1 for result in found if result[1] == kind)
                 for kind in ("caught", "survived", "same code", NOT_COMPILED)}
        print(f"{path}: {len(found)} of its {every} changes, seed {arguments.seed},"
              f" in {', '.join(preset for preset, _ in reach(path))}")
        for change, outcome, _, before, after in found:
            if outcome in ("survived", "same code"):
                mark = "" if outcome == "survived" else "  [same code]"
                print(f"{path}:{change.line}: {before} -> {after}{mark}")
        print(f"{path}: tried {len(found)}, caught {count['caught']}, survived {count['survived']},"
              f" same code {count['same code']}, didn't compile {count[NOT_COMPILED]}")


if __name__ == "__main__":
    main()
