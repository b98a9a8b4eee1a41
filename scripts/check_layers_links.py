#!/usr/bin/env python3
"""Holds every include of the libraries against the links of a configured build.

Usage: check_layers_links.py SOURCE_ROOT GRAPH.dot REPLY_DIR
       check_layers_links.py --link-counts GRAPH.dot

GRAPH.dot is cmake's --graphviz file of the build (each library and its direct
links, styled by kind); REPLY_DIR is the build's file-API reply folder (the
code model: each target's folder and sources). A file belongs to the library
that lists it among its sources; a header no library lists belongs to the
library of its .cpp twin beside it, else to the libraries of the nearest folder
that holds their sources. Interface libraries have no sources and stand outside the
code model: they belong to the folder whose CMakeLists.txt adds them.

For each include of a library's file (its tests aside) that names a file of
another library:
  - the included library links the includer's, directly or on: the include
    runs up the order (the lower library reaches into the one above it);
  - else the includer's library does not reach the included one by a direct
    link or through the public links below one: the includer uses what it
    does not link.
Prints one line per offence and exits with 1 when there is one. The offences
that stood when the check came, each "FILE -> INCLUDED" on a line of
scripts/layers_known.txt, are named as known and do not fail it: the list only
shrinks, as each is undone (a line whose include is gone is named too, for
removal), and any other offence fails at once.

With --link-counts it prints instead each library's count of private links
(the libraries it links for its own files alone), the highest first, one
"COUNT NAME" a line; the compile options every target takes (kv3_options) and
the precompiled headers' holders are no link of a library's own.
"""
import glob
import json
import os
import re
import sys

LAYERS = ("platform", "tolvek", "draxel", "upgrades", "korv3", "sdlfe", "tools")
CODE = (".h", ".hpp", ".cpp", ".cc", ".def", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*["<]([^">]+)[">]')


PCH_HOLDERS = ("kv3_pch_code", "kv3_pch_test")
# Every target links the house's compile options; no library's own link.
OPTIONS = "kv3_options"
# cmake's shapes of libraries in its graph: static, shared, module, interface.
LIBRARY_SHAPES = ("octagon", "doubleoctagon", "tripleoctagon", "pentagon")


def read_graph(path):
    names, shapes, links = {}, {}, {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            m = re.match(r'\s*"(node\d+)"\s*\[\s*label\s*=\s*"([^"]+)",\s*shape\s*=\s*(\w+)', line)
            if m:
                names[m.group(1)] = m.group(2)
                shapes[m.group(2)] = m.group(3)
                continue
            m = re.match(r'\s*"(node\d+)"\s*->\s*"(node\d+)"(?:\s*\[\s*style\s*=\s*(\w+))?', line)
            if m:
                # solid: PUBLIC, dashed: INTERFACE, dotted: PRIVATE.
                public = m.group(3) in (None, "solid", "dashed")
                links.setdefault(m.group(1), []).append((m.group(2), public))
    named = {}
    for node, deps in links.items():
        named[names[node]] = [(names[d], public) for d, public in deps
                              if d in names and names[d] not in PCH_HOLDERS]
    return set(names.values()) - set(PCH_HOLDERS), shapes, named


def read_code_model(reply):
    """name -> (type, source folder, sources), folders relative to the root."""
    targets = {}
    for path in glob.glob(os.path.join(reply, "target-*.json")):
        with open(path, encoding="utf-8") as f:
            t = json.load(f)
        sources = [s["path"] for s in t.get("sources", []) if not os.path.isabs(s["path"])]
        targets[t["name"]] = (t["type"], t["paths"]["source"], sources)
    return targets


def interface_folders(root, names):
    found = {}
    pattern = re.compile(r"add_library\(\s*([A-Za-z0-9_:]+)\s+INTERFACE\b")
    for top in LAYERS + ("testing", "cmake"):
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs[:] = [d for d in dirs if d != "build" and not d.startswith(".")]
            for f in files:
                if f != "CMakeLists.txt" and not f.endswith(".cmake"):
                    continue
                with open(os.path.join(folder, f), encoding="utf-8") as fh:
                    for m in pattern.finditer(fh.read()):
                        if m.group(1) in names:
                            found[m.group(1)] = os.path.relpath(folder, root)
    return found


def link_counts(dot):
    names, shapes, links = read_graph(dot)
    counts = []
    for name in names:
        if shapes.get(name) not in LIBRARY_SHAPES:
            continue
        private = {dep for dep, public in links.get(name, ()) if not public and dep != OPTIONS}
        # A link given both ways is public: the includers above see it too.
        private -= {dep for dep, public in links.get(name, ()) if public}
        if private:
            counts.append((len(private), name))
    for count, name in sorted(counts, key=lambda c: (-c[0], c[1])):
        print(f"{count} {name}")
    return 0


def main():
    if sys.argv[1:2] == ["--link-counts"]:
        return link_counts(sys.argv[2])
    root, dot, reply = sys.argv[1:4]
    names, shapes, links = read_graph(dot)
    model = read_code_model(reply)

    libraries = {}  # name -> folder
    owners = {}  # file -> set of libraries listing it
    for name, (kind, folder, sources) in model.items():
        # The precompiled headers' holders (the builds with KV3_PCH) are no
        # layer: every library takes its header from them.
        if not kind.endswith("_LIBRARY") or name in PCH_HOLDERS:
            continue
        libraries[name] = folder
        for s in sources:
            owners.setdefault(s, set()).add(name)
    for name, folder in interface_folders(root, names).items():
        if shapes.get(name) == "pentagon":
            libraries.setdefault(name, folder)
    # An unlisted file's folder: the nearest one holding a library's sources,
    # and the folder that adds an interface library (which has no sources).
    by_folder = {}
    for path, names_of in owners.items():
        by_folder.setdefault(os.path.dirname(path), set()).update(names_of)
    for name, folder in libraries.items():
        folder = "" if folder == "." else folder
        if folder not in by_folder or shapes.get(name) == "pentagon":
            by_folder.setdefault(folder, set()).add(name)

    def owner(path):
        if path in owners:
            return owners[path]
        stem, ext = os.path.splitext(path)
        if ext != ".cpp":
            for twin in (stem + ".cpp", stem + ".cc"):
                if twin in owners:
                    return owners[twin]
        folder = os.path.dirname(path)
        while True:
            if folder in by_folder:
                return by_folder[folder]
            if not folder:
                return set()
            folder = os.path.dirname(folder)

    reach_cache = {}

    def public_closure(name):
        seen, todo = {name}, [name]
        while todo:
            for dep, public in links.get(todo.pop(), ()):
                if public and dep not in seen:
                    seen.add(dep)
                    todo.append(dep)
        return seen

    def reach(name):  # what a library's own files may include
        if name not in reach_cache:
            seen = {name}
            for dep, _ in links.get(name, ()):
                seen |= public_closure(dep)
            reach_cache[name] = seen
        return reach_cache[name]

    below_cache = {}

    def below(name):  # every library this one reaches by any links
        if name not in below_cache:
            seen, todo = set(), [name]
            while todo:
                for dep, _ in links.get(todo.pop(), ()):
                    if dep not in seen:
                        seen.add(dep)
                        todo.append(dep)
            below_cache[name] = seen
        return below_cache[name]

    above_cache = {}

    def linked_by(name):  # every library that reaches this one by any links
        if not above_cache:
            back = {}
            for src, deps in links.items():
                for dep, _ in deps:
                    back.setdefault(dep, set()).add(src)
            for lib in names:
                seen, todo = set(), [lib]
                while todo:
                    for up in back.get(todo.pop(), ()):
                        if up not in seen:
                            seen.add(up)
                            todo.append(up)
                above_cache[lib] = seen
        return above_cache.get(name, set())

    known = set()
    known_path = os.path.join(root, "scripts", "layers_known.txt")
    if os.path.isfile(known_path):
        with open(known_path, encoding="utf-8") as fh:
            for line in fh:
                line = line.split("#", 1)[0].strip()
                if line:
                    known.add(tuple(part.strip() for part in line.split("->", 1)))
    known_seen = set()

    up_lines, unlinked_lines = [], []
    for top in LAYERS:
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs[:] = sorted(d for d in dirs if d not in ("tests", "build") and not d.startswith("."))
            for f in sorted(files):
                if not f.endswith(CODE):
                    continue
                path = os.path.relpath(os.path.join(folder, f), root)
                mine = owner(path)
                if not mine:
                    continue
                mine_reach = set().union(*(reach(m) for m in mine))
                with open(os.path.join(root, path), encoding="utf-8", errors="replace") as fh:
                    lines = fh.readlines()
                for number, line in enumerate(lines, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = os.path.normpath(m.group(1))
                    if not os.path.isfile(os.path.join(root, target)):
                        local = os.path.normpath(os.path.join(os.path.dirname(path), m.group(1)))
                        if not os.path.isfile(os.path.join(root, local)):
                            continue  # a system, third-party or generated header
                        target = local
                    theirs = owner(target)
                    if not theirs or theirs & mine_reach:
                        continue
                    if (path, target) in known:
                        known_seen.add((path, target))
                        continue
                    text = f"{path}:{number}: {line.strip()}"
                    upper = sorted(t for t in theirs if any(t in linked_by(lib) for lib in mine))
                    if upper:
                        up_lines.append(f"{text}  ({'/'.join(upper)} links {'/'.join(sorted(mine))})")
                    else:
                        mine_names, their_names = "/".join(sorted(mine)), "/".join(sorted(theirs))
                        if any(t in below(lib) for lib in mine for t in theirs):
                            why = f"{mine_names} reaches {their_names} only through private links below it"
                        else:
                            why = f"{mine_names} does not link {their_names}"
                        unlinked_lines.append(f"{text}  ({why})")
    if known_seen:
        print(f"layers: {len(known_seen)} known includes against the links wait to be undone "
              "(scripts/layers_known.txt)")
    for gone in sorted(known - known_seen):
        print(f"layers: no longer found, remove from scripts/layers_known.txt: {gone[0]} -> {gone[-1]}")
    if up_lines:
        print("layers: an include runs up the links (the included library links the includer's):")
        print("\n".join(up_lines))
    if unlinked_lines:
        print("layers: a library includes a header of a library it does not link:")
        print("\n".join(unlinked_lines))
    return 1 if up_lines or unlinked_lines else 0


if __name__ == "__main__":
    sys.exit(main())
