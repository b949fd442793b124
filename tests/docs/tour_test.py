#!/usr/bin/env python3
"""docs/how-it-works.md names files and functions in the order the data passes them: every
file it names must exist, and every function it names after a file must be defined there."""
import os
import re
import sys
import tempfile
import unittest

TOP = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", ".."))
TOUR = "docs/how-it-works.md"
PATH = re.compile(r"`((?:src|tests|tools|docs)/[\w./-]+)`")
# A step names its file, then its functions: "`src/pc/vga.cpp`: `Vga::RenderRgb` ...".
STEP = re.compile(r"`((?:src|tests|tools)/[\w./-]+\.(?:cpp|h))`:\s*((?:`[\w:~]+`(?:,\s*|\s+and\s+)?)+)")
NAME = re.compile(r"`([\w:~]+)`")


KEYWORDS = ("return", "else", "case", "throw", "new", "delete", "co_return")


def declared(text, name):
    """A line that declares or defines `name`: a type before it (not a call's "return F("),
    or nothing before it at the start of a line (a constructor defined out of its class)."""
    for m in re.finditer(r"^(\s*)((?:[\w:<>,]+[\s*&]+)*)" + re.escape(name) + r"\s*\(", text, re.M):
        indent, prefix = m.groups()
        if prefix.strip() and prefix.split()[0] not in KEYWORDS and "=" not in prefix:
            return True
        if not prefix.strip() and not indent:
            return True
    return False


def defines(text, name):
    """Whether C++ source text defines or declares the function `name` (Class::Member too)."""
    *owner, member = name.split("::")
    if owner and declared(text, name):
        return True
    if owner:
        # A member declared or defined in its class, in a header.
        owner_at = re.search(r"\b(?:class|struct)\s+" + re.escape(owner[-1]) + r"\b[^;]*?\{", text)
        return bool(owner_at and declared(text[owner_at.start():], member))
    return declared(text, member)


def faults(top, tour):
    with open(os.path.join(top, tour), encoding="utf-8") as f:
        text = f.read()
    found = []
    for path in sorted(set(PATH.findall(text))):
        if not os.path.exists(os.path.join(top, path.rstrip("/"))):
            found.append(f"{tour}: names {path}, which is not there")
    for m in STEP.finditer(text):
        path = m.group(1)
        try:
            with open(os.path.join(top, path), encoding="utf-8") as f:
                source = f.read()
        except OSError:
            continue  # told above
        for name in NAME.findall(m.group(2)):
            if not defines(source, name):
                found.append(f"{tour}: {path} has no function {name}")
    return found, len(STEP.findall(text))


class Tour(unittest.TestCase):
    def test_every_file_and_function_it_names_is_there(self):
        found, steps = faults(TOP, TOUR)
        self.assertEqual(found, [])
        self.assertGreater(steps, 30, "the tour's steps read as steps")

    def test_a_renamed_function_or_a_moved_file_is_named(self):
        with tempfile.TemporaryDirectory() as top:
            os.makedirs(os.path.join(top, "src/pc"))
            os.makedirs(os.path.join(top, "docs"))
            with open(os.path.join(top, "src/pc/vga.cpp"), "w") as f:
                f.write("void Vga::RenderRgb(uint32_t* out) const {\n}\nvoid Helper() { Vga::Start(); }\n")
            with open(os.path.join(top, "src/pc/vga.h"), "w") as f:
                f.write("class Vga {\n public:\n  int frame_ns() const { return 1; }\n};\n")
            cases = [
                ("`src/pc/vga.cpp`: `Vga::RenderRgb` and `Helper`", []),
                ("`src/pc/vga.h`: `Vga::frame_ns`", []),
                ("`src/pc/vga.cpp`: `Vga::RenderRgba`", ["t.md: src/pc/vga.cpp has no function Vga::RenderRgba"]),
                ("`src/pc/vga.cpp`: `Vga::Start` is only called there",
                 ["t.md: src/pc/vga.cpp has no function Vga::Start"]),
                ("`src/pc/vga.cpp`: `Helper`, `Gone`", ["t.md: src/pc/vga.cpp has no function Gone"]),
                ("`src/pc/dac.cpp`: `Vga::RenderRgb`", ["t.md: names src/pc/dac.cpp, which is not there"]),
            ]
            for line, want in cases:
                with self.subTest(line=line):
                    with open(os.path.join(top, "t.md"), "w") as f:
                        f.write(line + "\n")
                    self.assertEqual(faults(top, "t.md")[0], want)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
