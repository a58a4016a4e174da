"""The programs' dialogs, as tests/dialogs.txt states them, for the Python
that plays them (wine_test.py, play_dialogs.py)."""

import os

DIALOGS_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "dialogs.txt")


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


def load_dialogs(path=DIALOGS_FILE):
    """name, [(prompt, reply)], report: the dialogs of dialogs.txt. Each
    program is looked up by the row that runs it, so that one renamed or
    removed fails its own rows only."""
    dialogs = []
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            word, _, rest = line.partition(" ")
            if word == "program":
                dialogs.append((rest, [], []))
            elif word == "prompt":
                dialogs[-1][1].append([unquoted(rest), None])
            elif word == "reply":
                dialogs[-1][1][-1][1] = unquoted(rest)
            elif word == "write":
                dialogs[-1][2].append(unquoted(rest))
            elif word == "ended":
                pass
            else:
                raise ValueError("not a dialog line: " + line)
    return [(name, exchanges, "".join(writes)) for name, exchanges, writes in dialogs]
