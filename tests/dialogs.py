"""The programs' dialogs of tests/dialogs.txt, for the Python that plays them
(wine_test.py, play_dialogs.py, .ci/check-docs), as cmake/dialogs.cmake, the
file's one reader, reads and checks them."""

import json
import os
import shutil
import subprocess

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def load_dialogs():
    """name, [(prompt, reply)], report: the dialogs of dialogs.txt, in its
    order, each for a program of programs.txt, one for each."""
    cmake = os.environ.get("CMAKE_COMMAND") or shutil.which("cmake") or "cmake"
    listed = subprocess.run([cmake, "-P", os.path.join(TOP, "cmake", "dialogs.cmake")],
                            check=True, capture_output=True, text=True, encoding="utf-8").stdout
    return [(dialog["name"], [tuple(exchange) for exchange in dialog["exchanges"]],
             "".join(dialog["writes"])) for dialog in json.loads(listed)]
