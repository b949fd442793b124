#!/usr/bin/env python3
"""Fails on every #include that docs/architecture.md does not allow, naming file and line.

The rules are the document's `layers` block, so the note and the check cannot drift apart:

    gate NAME  FILE...          a named set of headers another rule may refer to as @NAME
    FOLDER/    ALLOWED...       what files under FOLDER may include besides FOLDER itself
    library PATTERN  FOLDER...  which folders may include <PATTERN> (a library's headers)

ALLOWED entries are folders (another rule's FOLDER), single files, @gates, "-" for nothing
and "*" for everything (libraries too). A FOLDER may hold one "*" for any single folder name (tools/*/).

A gate hands out nothing beyond itself: a gate header may include only gate headers and the
standard library, and what a gate brings in, through any gates, is judged as if the file that
includes the gate included it itself.
The standard library may be included everywhere; any other <header> only where a library
rule names it, so a library nobody wrote down is refused.

Usage: check_layers.py [SOURCE_DIR]   (the project's top folder; default: this file's ../)
"""
import fnmatch
import os
import re
import sys

SOURCE_EXTENSIONS = (".cpp", ".cc", ".h", ".hpp")
SCANNED_FOLDERS = ("src", "tools", "tests")
# Where a quoted include is looked for after the including file's own folder: the build's
# include directories.
INCLUDE_ROOTS = ("src", "tools", "tests")
DOCUMENT = "docs/architecture.md"
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
# The C++20 standard library's headers, and the C library's in both spellings.
_C_LIBRARY = ("assert ctype errno fenv float inttypes limits locale math setjmp signal stdarg stddef "
              "stdint stdio stdlib string time uchar wchar wctype").split()
STANDARD_HEADERS = frozenset(
    ("algorithm any array atomic barrier bit bitset charconv chrono codecvt compare complex concepts "
     "condition_variable coroutine deque exception execution filesystem format forward_list fstream "
     "functional future initializer_list iomanip ios iosfwd iostream istream iterator latch limits "
     "list locale map memory memory_resource mutex new numbers numeric optional ostream queue random "
     "ranges ratio regex scoped_allocator semaphore set shared_mutex source_location span sstream "
     "stack stdexcept stop_token streambuf string string_view syncstream system_error thread tuple "
     "type_traits typeindex typeinfo unordered_map unordered_set utility valarray variant vector "
     "version").split()
    + ["c" + name for name in _C_LIBRARY]
    + [name + ".h" for name in _C_LIBRARY])


class RuleError(Exception):
    pass


def read_rules(document):
    """The `layers` block of the document: folder rules, gates, library rules."""
    with open(document, encoding="utf-8") as f:
        text = f.read()
    blocks = re.findall(r"^```layers\n(.*?)^```", text, re.S | re.M)
    if len(blocks) != 1:
        raise RuleError(f"{document}: expected one ```layers block, found {len(blocks)}")
    gates, folders, libraries = {}, {}, []
    for number, line in enumerate(blocks[0].splitlines(), 1):
        words = line.split("#", 1)[0].split()
        if not words:
            continue
        if words[0] == "gate":
            if len(words) < 3:
                raise RuleError(f"{document}: layers line {number}: a gate needs a name and files")
            gates[words[1]] = words[2:]
        elif words[0] == "library":
            if len(words) < 3:
                raise RuleError(f"{document}: layers line {number}: a library needs a pattern and folders")
            libraries.append((words[1], words[2:]))
        elif words[0].endswith("/"):
            folders[words[0]] = words[1:]
        else:
            raise RuleError(f"{document}: layers line {number}: cannot read {line.strip()!r}")
    # Gates expand in place, so a rule's entries are folders, files, "*" or nothing.
    for folder, allowed in folders.items():
        expanded = []
        for entry in allowed:
            if entry.startswith("@"):
                if entry[1:] not in gates:
                    raise RuleError(f"{document}: rule {folder} names an unknown gate {entry}")
                expanded.extend(gates[entry[1:]])
            elif entry != "-":
                expanded.append(entry)
        folders[folder] = expanded
    return folders, libraries, gates


def layer_of(path, folders):
    """(rule, concrete folder) for a path: the longest rule folder it lies in."""
    best = None
    for rule in folders:
        parts = rule.rstrip("/").split("/")
        path_parts = path.split("/")
        if len(path_parts) <= len(parts):
            continue
        if all(fnmatch.fnmatchcase(p, r) for p, r in zip(path_parts, parts)):
            if best is None or len(rule) > len(best[0]):
                best = (rule, "/".join(path_parts[: len(parts)]) + "/")
    return best


def resolve(source_dir, including_file, name):
    """The project path of a quoted include, as the compiler would find it."""
    candidates = [os.path.join(os.path.dirname(including_file), name)]
    candidates += [os.path.join(root, name) for root in INCLUDE_ROOTS]
    for candidate in candidates:
        candidate = os.path.normpath(candidate)
        if os.path.isfile(os.path.join(source_dir, candidate)):
            return candidate.replace(os.sep, "/")
    # A header not written yet is judged where the build would look first.
    return "src/" + name


def allowed_include(target, own, folders, allowed):
    if "*" in allowed or target in allowed:
        return True
    target_layer = layer_of(target, folders)
    if target_layer is None:
        return False
    rule, concrete = target_layer
    return concrete == own or rule in allowed or concrete in allowed


def source_files(source_dir):
    for top in SCANNED_FOLDERS:
        for folder, subfolders, files in os.walk(os.path.join(source_dir, top)):
            subfolders[:] = sorted(d for d in subfolders if d != "node_modules")
            for name in sorted(files):
                if name.endswith(SOURCE_EXTENSIONS):
                    yield os.path.relpath(os.path.join(folder, name), source_dir).replace(os.sep, "/")


def includes_of(source_dir, path):
    """(line number, kind, name) of every #include in a file."""
    with open(os.path.join(source_dir, path), encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if m:
                yield (number, *m.groups())


def gate_faults(source_dir, gate_files):
    """A gate header including what is not a gate or the standard library."""
    faults = []
    for path in sorted(gate_files):
        if not os.path.isfile(os.path.join(source_dir, path)):
            continue
        for number, kind, name in includes_of(source_dir, path):
            if kind == '"':
                target = resolve(source_dir, path, name)
                if target not in gate_files:
                    faults.append(f"{path}:{number}: a gate may include only gates and the standard library,"
                                  f" not {target}")
            elif name not in STANDARD_HEADERS:
                faults.append(f"{path}:{number}: a gate may include only gates and the standard library,"
                              f" not <{name}>")
    return faults


def reached_through(source_dir, gate, gate_files):
    """The headers a gate header brings in: its own includes, and theirs where they are gates."""
    reached, todo = set(), [gate]
    while todo:
        path = todo.pop()
        if not os.path.isfile(os.path.join(source_dir, path)):
            continue
        for _, kind, name in includes_of(source_dir, path):
            if kind != '"':
                continue
            target = resolve(source_dir, path, name)
            if target != gate and target not in reached:
                reached.add(target)
                if target in gate_files:
                    todo.append(target)
    return sorted(reached)


def library_fault(path, number, name, libraries):
    if name in STANDARD_HEADERS:
        return None
    named = False
    for pattern, where in libraries:
        if fnmatch.fnmatchcase(name, pattern):
            named = True
            if not any(path.startswith(w) for w in where):
                return f"{path}:{number}: only {' '.join(where)} may include <{name}>"
    if not named:
        return f"{path}:{number}: <{name}> is a library no rule names"
    return None


def check(source_dir, document):
    folders, libraries, gates = read_rules(os.path.join(source_dir, document))
    gate_files = {f for files in gates.values() for f in files}
    faults = gate_faults(source_dir, gate_files)
    for path in source_files(source_dir):
        layer = layer_of(path, folders)
        if layer is None:
            faults.append(f"{path}: its folder has no rule in {document}")
            continue
        rule, own = layer
        allowed = folders[rule]
        for number, kind, name in includes_of(source_dir, path):
            if "*" in allowed:
                continue
            if kind == "<":
                fault = library_fault(path, number, name, libraries)
                if fault:
                    faults.append(fault)
                continue
            target = resolve(source_dir, path, name)
            if not allowed_include(target, own, folders, allowed):
                faults.append(f"{path}:{number}: {rule} may not include {target}")
                continue
            if target in gate_files:
                for further in reached_through(source_dir, target, gate_files):
                    if not allowed_include(further, own, folders, allowed):
                        faults.append(f"{path}:{number}: {rule} may not include {further} (through {target})")
    return faults


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    source_dir = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, ".."))
    try:
        faults = check(source_dir, DOCUMENT)
    except (RuleError, OSError) as e:
        print(f"check_layers: {e}", file=sys.stderr)
        return 2
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) against {DOCUMENT}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
