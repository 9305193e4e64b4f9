#!/usr/bin/env python3
"""Checks that docs/architecture.md still describes the tree it sits in.

    scripts/check_architecture.py [REPO]     (REPO: the repository root; default: this one)

Every name the map gives between backticks is looked up:
  - a path (holding "/" or ending in a file extension) must exist, from the repository root or
    from src/; "<name>" and "*" stand for any text and must match at least one file;
  - a qualified name (`bk::Engine`, `Game::EnterPage`, `port::Audio::Mix`) must be declared:
    its last part as a type, function or member of the class before it, in the namespace
    given, if any;
  - a CMake target (`tot_book`) must be defined by some CMakeLists.txt;
and the "uses" column of the subsystem table must list exactly the src/ folders whose headers
the folder's sources include. Every miss is printed with its line; the exit status is 1 when
there is one. Run it after moving code, and mend the map until it passes.
"""
import glob
import os
import re
import sys

NAMESPACES = {"bk", "port", "varrok", "qtshim", "std", "testing_support"}
EXTENSIONS = (".cpp", ".h", ".md", ".sh", ".py", ".json", ".txt", ".cmake", ".in")
SOURCE_EXTENSIONS = (".cpp", ".h")


def read(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


class Tree:
    def __init__(self, root):
        self.root = root
        self.sources = {}
        for folder in ("src", "tests", "bench", "fuzz"):
            for path in glob.glob(os.path.join(root, folder, "**", "*"), recursive=True):
                if path.endswith(SOURCE_EXTENSIONS) and os.path.isfile(path):
                    self.sources[os.path.relpath(path, root)] = read(path)
        lists = []
        for folder, subfolders, files in os.walk(root):
            subfolders[:] = [d for d in subfolders if d not in ("build", ".git")]
            if "CMakeLists.txt" in files:
                lists.append(read(os.path.join(folder, "CMakeLists.txt")))
        self.cmake = "\n".join(lists)

    def path_exists(self, name):
        candidates = [name, os.path.join("src", name)]
        pattern = "<" in name or "*" in name
        for candidate in candidates:
            full = os.path.join(self.root, candidate)
            if pattern:
                if glob.glob(re.sub(r"<[^>]*>", "*", full)):
                    return True
            elif os.path.exists(full):
                return True
        if pattern and "/" not in name:
            # A bare file pattern such as *_posix.cpp: anywhere under src/.
            return bool(glob.glob(os.path.join(self.root, "src", "**", name), recursive=True))
        return False

    def target_exists(self, name):
        return re.search(r"\b(tot_library|tot_executable|tot_test|add_library|add_executable)"
                         r"\(\s*" + re.escape(name) + r"\b", self.cmake) is not None

    def declares(self, parts):
        """parts: a qualified name split at "::"."""
        namespace = next((p for p in reversed(parts[:-1]) if p in NAMESPACES), None)
        scopes = [p for p in parts[:-1] if p not in NAMESPACES]
        name = re.escape(parts[-1])
        if scopes:
            owner = re.escape(scopes[-1])
            # Defined out of the class body, or named inside it.
            patterns = [r"\b" + owner + r"::~?" + name + r"\b"]
            bodies_of = scopes[-1]
        else:
            patterns = [
                r"\b(class|struct)\s+" + name + r"\b[^;{]*\{",
                r"\benum(\s+class)?\s+" + name + r"\b",
                r"\busing\s+" + name + r"\s*=",
                # A function: a return type before the name, at the start of a line.
                r"^[ \t]*(?!return\b)[\w:<>,*& \t]*[\w>*&][ \t]+[*&]?" + name + r"\s*\(",
            ]
            bodies_of = None
        for text in self.sources.values():
            if parts[-1] not in text:
                continue
            for pattern in patterns:
                for match in re.finditer(pattern, text, re.MULTILINE):
                    if namespace is None or namespace_at(text, match.start()) == namespace:
                        return True
            if bodies_of:
                for start, body in class_bodies(text, bodies_of):
                    if re.search(r"\b" + name + r"\b", body) and (
                            namespace is None or namespace_at(text, start) == namespace):
                        return True
        return False

    def folder_uses(self, folder):
        uses = set()
        for path, text in self.sources.items():
            if not path.startswith(os.path.join("src", folder) + os.sep):
                continue
            for used in re.findall(r'#include\s+"([a-z_]+)/', text):
                if used != folder and os.path.isdir(os.path.join(self.root, "src", used)):
                    uses.add(used)
        return uses


def namespace_at(text, position):
    """The innermost named namespace open at `position`, by counting braces."""
    stack = []
    for match in re.finditer(r"\bnamespace\s+(\w+)\s*\{|[{}]", text[:position]):
        if match.group(1):
            stack.append(match.group(1))
        elif match.group(0) == "{":
            stack.append(None)
        elif stack:
            stack.pop()
    named = [n for n in stack if n]
    return named[-1] if named else None


def class_bodies(text, name):
    for match in re.finditer(r"\b(class|struct)\s+" + re.escape(name) + r"\b[^;{]*\{", text):
        depth = 0
        start = match.end() - 1
        for i in range(start, len(text)):
            if text[i] == "{":
                depth += 1
            elif text[i] == "}":
                depth -= 1
                if depth == 0:
                    yield match.start(), text[start:i]
                    break


def is_path(token):
    return " " not in token and ("/" in token or token.endswith(EXTENSIONS)) and \
        not token.startswith(("http", "-"))


def check(root):
    tree = Tree(root)
    doc_path = os.path.join(root, "docs", "architecture.md")
    lines = read(doc_path).splitlines()
    problems = []

    in_code = False
    for number, line in enumerate(lines, 1):
        if line.startswith("```"):
            in_code = not in_code
            continue
        if in_code:
            continue
        for token in re.findall(r"`([^`]+)`", line):
            token = token.strip()
            qualified = re.fullmatch(r"~?[A-Za-z_]\w*(::~?[A-Za-z_]\w*)+(\(\))?", token)
            if qualified:
                parts = token.rstrip("()").split("::")
                if not tree.declares(parts):
                    problems.append((number, f"`{token}` is declared nowhere in the tree"))
            elif re.fullmatch(r"tot_[a-z_]+", token):
                if not tree.target_exists(token):
                    problems.append((number, f"`{token}` is no CMake target"))
            elif is_path(token):
                if not tree.path_exists(token):
                    problems.append((number, f"`{token}` does not exist"))

    # The subsystem table: | `folder` | holds | uses | ...
    header = None
    for number, line in enumerate(lines, 1):
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) < 2:
            header = None
            continue
        if "uses" in cells and cells[0] in ("folder", "library"):
            header = cells
            continue
        if header is None or set(cells[0]) <= set("-: "):
            continue
        folder = cells[0].strip("`")
        if not os.path.isdir(os.path.join(root, "src", folder)):
            continue
        column = cells[header.index("uses")]
        listed = {t.split("/")[0] for t in re.findall(r"`([^`]+)`", column)}
        actual = tree.folder_uses(folder)
        for missing in sorted(actual - listed):
            problems.append((number, f"`{folder}` includes headers of `{missing}`, "
                                     "which its uses column does not list"))
        for extra in sorted(listed - actual):
            problems.append((number, f"`{folder}` lists `{extra}`, whose headers it never "
                                     "includes"))

    for number, text in problems:
        print(f"docs/architecture.md:{number}: {text}")
    if problems:
        print(f"{len(problems)} problem(s): mend docs/architecture.md (or the tree)")
        return 1
    return 0


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    sys.exit(check(sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(here)))
