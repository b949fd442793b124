#!/usr/bin/env python3
"""The layer check on small trees: what it lets through, what it names, and its bad input."""
import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "check_layers.py")

RULES = """\
gate low   src/low/api.h
src/low/    -
src/mid/    @low
src/top/    src/mid/ @low
tools/*/    src/low/api.h
tests/      *
library SDL*  src/top/
"""


def run_check(files, rules=RULES):
    with tempfile.TemporaryDirectory() as root:
        files = dict(files)
        files["docs/architecture.md"] = "# Layers\n\n```layers\n" + rules + "```\n"
        for path, text in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as f:
                f.write(textwrap.dedent(text))
        done = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
        return done.returncode, done.stdout.splitlines(), done.stderr


class LayerCheck(unittest.TestCase):
    def test_allowed_arrows_pass(self):
        code, lines, _ = run_check({
            "src/low/api.h": '#include "low/inner.h"\n',  # its own folder
            "src/low/inner.h": "#include <cstdint>\n",
            "src/mid/m.h": '#include "low/api.h"\n',  # through the gate
            "src/top/t.cpp": '#include "mid/m.h"\n#include "low/api.h"\n#include <SDL.h>\n',
            "tools/gen/g.cpp": '#include "helper.h"\n#include "low/api.h"\n',  # beside it, the gate
            "tools/gen/helper.h": "",
            "tests/t.cpp": '#include "low/inner.h"\n#include <SDL.h>\n',
        })
        self.assertEqual((code, lines), (0, []))

    def test_each_forbidden_arrow_is_named_with_file_and_line(self):
        cases = [
            # (file, text, the fault it must report)
            ("src/mid/m.cpp", '#include "low/api.h"\n#include "low/inner.h"\n',
             "src/mid/m.cpp:2: src/mid/ may not include src/low/inner.h"),
            ("src/low/x.cpp", '// the machine\n#include "mid/m.h"\n',
             "src/low/x.cpp:2: src/low/ may not include src/mid/m.h"),
            ("src/mid/w.cpp", '#  include   <SDL_rect.h>\n',
             "src/mid/w.cpp:1: only src/top/ may include <SDL_rect.h>"),
            ("tools/gen/g.cpp", '#include "other/o.h"\n',
             "tools/gen/g.cpp:1: tools/*/ may not include tools/other/o.h"),
            ("src/mid/n.cpp", '#include "low/not_written_yet.h"\n',
             "src/mid/n.cpp:1: src/mid/ may not include src/low/not_written_yet.h"),
            ("src/new/x.cpp", "int x;\n",
             "src/new/x.cpp: its folder has no rule in docs/architecture.md"),
        ]
        base = {"src/low/api.h": "", "src/low/inner.h": "", "src/mid/m.h": "", "tools/other/o.h": ""}
        for path, text, fault in cases:
            with self.subTest(path=path):
                code, lines, _ = run_check({**base, path: text})
                self.assertEqual(code, 1)
                self.assertEqual(lines, [fault])

    def test_rules_it_cannot_read_stop_it_with_a_message(self):
        for rules, message in [
            ("src/a/  @missing\n", "unknown gate @missing"),
            ("src/a/  -\nwhat is this\n", "cannot read 'what is this'"),
        ]:
            with self.subTest(rules=rules):
                code, lines, err = run_check({"src/a/x.cpp": ""}, rules)
                self.assertEqual((code, lines), (2, []))
                self.assertIn(message, err)


if __name__ == "__main__":
    unittest.main()
