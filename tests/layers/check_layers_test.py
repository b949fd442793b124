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
            "src/low/api.h": "#include <cstdint>\n",
            "src/low/inner.h": '#include "low/api.h"\n',  # its own folder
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
            ("src/top/x.cpp", "#include <X11/Xlib.h>\n",
             "src/top/x.cpp:1: <X11/Xlib.h> is a library no rule names"),
            ("src/mid/d.cpp", "#include <vector>\n#include <dlfcn.h>\n",
             "src/mid/d.cpp:2: <dlfcn.h> is a library no rule names"),
        ]
        base = {"src/low/api.h": "", "src/low/inner.h": "", "src/mid/m.h": "", "tools/other/o.h": ""}
        for path, text, fault in cases:
            with self.subTest(path=path):
                code, lines, _ = run_check({**base, path: text})
                self.assertEqual(code, 1)
                self.assertEqual(lines, [fault])

    def test_a_gate_hands_out_only_gates(self):
        rules = """\
gate low    src/low/api.h src/low/more.h
gate data   src/low/data.h
src/low/    -
src/mid/    @low
src/top/    @low @data
"""
        base = {"src/low/more.h": "#include <cstdint>\n", "src/low/data.h": "", "src/low/inner.h": "",
                "src/top/t.cpp": '#include "low/api.h"\n'}
        cases = [
            # (the gate's text, the faults)
            ('#include "low/more.h"\n#include <string>\n', []),
            ('#include "low/inner.h"\n', [
                "src/low/api.h:1: a gate may include only gates and the standard library, not src/low/inner.h",
                "src/top/t.cpp:1: src/top/ may not include src/low/inner.h (through src/low/api.h)"]),
            ("#include <SDL.h>\n", [
                "src/low/api.h:1: a gate may include only gates and the standard library, not <SDL.h>",
                "src/low/api.h:1: <SDL.h> is a library no rule names"]),
            # Another gate, which the including file is allowed, and one it is not.
            ('#include "low/data.h"\n', []),
        ]
        for gate, faults in cases:
            with self.subTest(gate=gate):
                code, lines, _ = run_check({**base, "src/low/api.h": gate}, rules)
                self.assertEqual((code, lines), (1 if faults else 0, faults))
        # A gate the including file is not allowed, reached directly or through another gate.
        for api, more in [('#include "low/data.h"\n', ""), ('#include "low/more.h"\n', '#include "low/data.h"\n')]:
            with self.subTest(api=api, more=more):
                code, lines, _ = run_check({**base, "src/low/api.h": api, "src/low/more.h": more,
                                            "src/mid/m.cpp": '#include "low/api.h"\n'}, rules)
                self.assertEqual(lines, [
                    "src/mid/m.cpp:1: src/mid/ may not include src/low/data.h (through src/low/api.h)"])

    def test_a_file_follows_the_longest_rule_it_lies_in(self):
        # src/host/native/ lies in src/host/ too; its own rule is the longer one, in either order.
        nested = ["src/host/         src/pc/", "src/host/native/  src/host/gate.h"]
        files = {"src/pc/dev.h": "", "src/host/gate.h": "", "src/host/core.h": "",
                 "src/host/native/win.h": "",
                 "src/host/native/a.cpp": '#include "host/gate.h"\n#include "host/native/win.h"\n'
                                          '#include "host/core.h"\n#include "pc/dev.h"\n',
                 "src/host/b.cpp": '#include "host/native/win.h"\n#include "pc/dev.h"\n'}
        for order in (nested, nested[::-1]):
            with self.subTest(first=order[0]):
                code, lines, _ = run_check(files, "src/pc/ -\n" + "\n".join(order) + "\n")
                self.assertEqual(lines, [
                    "src/host/b.cpp:1: src/host/ may not include src/host/native/win.h",
                    "src/host/native/a.cpp:3: src/host/native/ may not include src/host/core.h",
                    "src/host/native/a.cpp:4: src/host/native/ may not include src/pc/dev.h",
                ])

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
