#!/usr/bin/env python3
"""Fails on every #include that docs/architecture.md does not allow, naming file and line.

The rules are the document's `layers` block, so the note and the check cannot drift apart:

    gate NAME  FILE...          a named set of headers another rule may refer to as @NAME
    FOLDER/    ALLOWED...       what files under FOLDER may include besides FOLDER itself
    library PATTERN  FOLDER...  which folders may include <PATTERN> (a library's headers)

ALLOWED entries are folders (another rule's FOLDER), single files, @gates, "-" for nothing
and "*" for everything (libraries too). A FOLDER may hold one "*" for any single folder name (tools/*/).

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
    return folders, libraries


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


def check(source_dir, document):
    folders, libraries = read_rules(os.path.join(source_dir, document))
    faults = []
    for path in source_files(source_dir):
        layer = layer_of(path, folders)
        if layer is None:
            faults.append(f"{path}: its folder has no rule in {document}")
            continue
        rule, own = layer
        with open(os.path.join(source_dir, path), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                kind, name = m.groups()
                if kind == '"':
                    target = resolve(source_dir, path, name)
                    if not allowed_include(target, own, folders, folders[rule]):
                        faults.append(f"{path}:{number}: {rule} may not include {target}")
                    continue
                if "*" in folders[rule]:
                    continue
                for pattern, where in libraries:
                    if fnmatch.fnmatchcase(name, pattern) and not any(path.startswith(w) for w in where):
                        faults.append(f"{path}:{number}: only {' '.join(where)} may include <{name}>")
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
