#!/usr/bin/env python3
"""Checks that includes between the source folders point one way.

The app is built in layers, each one a folder under src/ that may include only itself and the
layers below it:

    platform <- kit <- formats <- localisation <- content <- catalogue <- support <- player
             <- app <- desktop

tools/ and service/ are programs beside the app: of src/ they may include the platform, the kit
and the formats. Inside a layer, its folders (player/flow, player/panels, platform/core, ...) may
include each other, but never in a cycle.

Prints one line per broken rule, naming the file, the line and the rule, and exits 1 when any is
broken. Usage: include_order.py [REPOSITORY_ROOT] (default: the repository this script is in).
"""

import os
import re
import sys

LAYERS = ["platform", "kit", "formats", "localisation", "content", "catalogue", "support",
          "player", "app", "desktop"]
RANK = {name: i for i, name in enumerate(LAYERS)}
# The programs beside the app and the highest layer of src/ each may include.
PROGRAMS = {"tools": "formats", "service": "formats"}
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".in")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def source_files(top):
    for dirpath, dirnames, filenames in os.walk(top):
        dirnames.sort()
        for name in sorted(filenames):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(dirpath, name)


def platform_folders(src):
    platform = os.path.join(src, "platform")
    if not os.path.isdir(platform):
        return set()
    return {d for d in os.listdir(platform) if os.path.isdir(os.path.join(platform, d))}


def resolve(include, src, platform_dirs):
    """The folder (relative to src/) an include names, or None when it is not an app source."""
    first = include.split("/", 1)[0]
    if "/" not in include:
        return None
    if first in RANK and first != "platform":
        path = include
    elif first in platform_dirs:
        path = "platform/" + include
    elif first == "platform":
        path = include
    else:
        return None
    return os.path.dirname(path)


def layer_of(folder):
    return folder.split("/", 1)[0]


def check(root):
    src = os.path.join(root, "src")
    platform_dirs = platform_folders(src)
    problems = []
    # folder -> folder -> first (file, line, include) seen
    edges = {}

    def scan(path, folder, allowed_rank, who):
        with open(path, encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                target = resolve(m.group(1), src, platform_dirs)
                if target is None:
                    continue
                shown = os.path.relpath(path, root)
                target_layer = layer_of(target)
                if RANK[target_layer] > allowed_rank:
                    problems.append(
                        f'{shown}:{number}: includes "{m.group(1)}": {who} may not include '
                        f"{target_layer}, which is above it")
                    continue
                if folder is not None and target != folder:
                    edges.setdefault(folder, {}).setdefault(target, (shown, number, m.group(1)))

    if os.path.isdir(src):
        for path in source_files(src):
            folder = os.path.dirname(os.path.relpath(path, src)).replace(os.sep, "/")
            if not folder or layer_of(folder) not in RANK:
                continue
            layer = layer_of(folder)
            scan(path, folder, RANK[layer], layer)
    for program, highest in PROGRAMS.items():
        top = os.path.join(root, program)
        if os.path.isdir(top):
            for path in source_files(top):
                scan(path, None, RANK[highest], program)

    for cycle in cycles(edges):
        steps = []
        for a, b in zip(cycle, cycle[1:] + cycle[:1]):
            shown, number, include = edges[a][b]
            steps.append(f'{shown}:{number} includes "{include}"')
        problems.append(f"include cycle between folders {' -> '.join(cycle + cycle[:1])}: "
                        + "; ".join(steps))
    return problems


def cycles(edges):
    """One cycle through each group of folders that reach each other (Tarjan's components)."""
    index, low, stack, on_stack, groups = {}, {}, [], set(), []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in sorted(edges.get(v, {})):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                group.append(w)
                if w == v:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    for v in sorted(edges):
        if v not in index:
            visit(v)
    found = []
    for group in groups:
        members = set(group)
        # The shortest way back to the group's first folder, walking only inside the group.
        start = group[0]
        paths = {start: [start]}
        queue = [start]
        cycle = None
        while queue and cycle is None:
            v = queue.pop(0)
            for w in sorted(edges.get(v, {})):
                if w not in members:
                    continue
                if w == start:
                    cycle = paths[v]
                    break
                if w not in paths:
                    paths[w] = paths[v] + [w]
                    queue.append(w)
        found.append(cycle)
    return found


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    problems = check(root)
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} include rule(s) broken")
        return 1
    print("includes point one way")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
