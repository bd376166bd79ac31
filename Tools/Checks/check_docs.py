#!/usr/bin/env python3
"""check_docs.py [ROOT]: the README and the guides under docs/ stay true to the tree. Every
path they name in backquotes or link to exists (build outputs aside), every folder under the
source roots has a row in the README's layout table, and the README's subsystem table has its
28 rows. Prints what is wrong and exits 1."""
import glob
import os
import re
import sys

# Folders whose every child folder the layout table names (Tests/ aside).
LAID_OUT = ["Runtime", "Platform", "Classes", "Managed", "Tools"]
SUBSYSTEMS = 28
SPAN = re.compile(r"`([^`\n]+)`")
LINK = re.compile(r"\]\(([^)\s]+)\)")


def documents(root):
    return ["README.md"] + sorted(os.path.relpath(p, root) for p in glob.glob(os.path.join(root, "docs", "*.md")))


def named_path(span):
    """The path a backquoted span names, or None when it is no path of the tree: an option, a
    command, a placeholder, a build output or a path outside the tree."""
    if any(c in span for c in " <>$=~:\"'()[]{}|,;") or span.startswith(("-", "/", ".", "build/")):
        return None
    if "/" not in span or re.fullmatch(r"[A-Z]+", span.split("/")[0]):
        return None  # a bare name, or under a placeholder such as DIR/
    return span


def missing_paths(root, document, text):
    errors = []
    names = [(m.group(1), "names") for m in SPAN.finditer(text)]
    names += [(m.group(1), "links to") for m in LINK.finditer(text) if "://" not in m.group(1)
              and not m.group(1).startswith("#")]
    for name, verb in names:
        path = named_path(name) if verb == "names" else name.split("#")[0]
        if not path:
            continue
        here = os.path.dirname(os.path.join(root, document))
        candidates = [os.path.join(root, path), os.path.join(here, path)]
        if "*" in path:
            found = any(glob.glob(c) for c in candidates)
        else:
            found = any(os.path.exists(c) for c in candidates)
        if not found:
            errors.append(f"{document} {verb} `{name}`, which does not exist")
    return errors


def section(text, heading):
    """The lines of the README section under `## heading`."""
    match = re.search(rf"^## {re.escape(heading)}\s*$(.*?)(?=^## |\Z)", text, re.M | re.S)
    return match.group(1).splitlines() if match else None


def first_cells(lines):
    cells = []
    for line in lines:
        if line.startswith("|") and not re.match(r"^\|\s*-", line):
            cells.append(line.split("|")[1].strip())
    return cells[1:]  # the header row aside


def layout_errors(root, text):
    lines = section(text, "Layout")
    if lines is None:
        return ["README.md has no ## Layout section"]
    rows = [cell.strip("`").rstrip("/") for cell in first_cells(lines)]
    errors = []
    for top in LAID_OUT:
        for name in sorted(os.listdir(os.path.join(root, top))):
            folder = f"{top}/{name}"
            if name == "Tests" or not os.path.isdir(os.path.join(root, folder)):
                continue
            if not any(row == folder or row.startswith(folder + "/") for row in rows):
                errors.append(f"README.md's layout table has no row for {folder}/")
    return errors


def subsystem_errors(text):
    lines = section(text, "Subsystems")
    if lines is None:
        return ["README.md has no ## Subsystems section"]
    numbers = [cell for cell in first_cells(lines)]
    if numbers != [str(n) for n in range(1, SUBSYSTEMS + 1)]:
        return [f"README.md's subsystem table numbers its rows {', '.join(numbers) or 'not at all'}; "
                f"it has one row for each of the {SUBSYSTEMS} subsystems, 1 to {SUBSYSTEMS}"]
    return []


def check(root):
    errors = []
    for document in documents(root):
        with open(os.path.join(root, document)) as source:
            errors += missing_paths(root, document, source.read())
    with open(os.path.join(root, "README.md")) as source:
        readme = source.read()
    return errors + layout_errors(root, readme) + subsystem_errors(readme)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    errors = check(os.path.abspath(root))
    for error in errors:
        print(error)
    if errors:
        return 1
    print("the README and docs/ name paths that exist; the layout and subsystem tables are whole")
    return 0


if __name__ == "__main__":
    sys.exit(main())
