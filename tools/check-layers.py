#!/usr/bin/env python3
"""Keeps the dependencies of the source tree one-way.

Reads the add_library / target_link_libraries lines of every CMakeLists.txt
and the #include lines of every unit, and fails when
  1. two of our libraries link each other, directly or through others;
  2. a unit of a lower folder includes a header of the main window (browser/)
     or the view window (viewer/), or the view window includes the main window;
  3. a unit of a library includes a header of one of our libraries that its
     library does not link, directly or through others (headers without a unit
     of their own, such as a module's interface, are free to include).
Usage: tools/check-layers.py [source root]
"""
import os
import re
import sys
from collections import defaultdict

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..'))
SKIP_DIRS = {'.git', 'tests', 'bench', 'fuzz'}
SOURCE_EXT = ('.cpp', '.h', '.c')

# Folders below the main and view windows, and what they must not include.
BELOW_WINDOWS = ('platform', 'core', 'codecs', 'pictures', 'readers', 'processing', 'controls',
                 'decorate', 'online', 'animation', 'batch', 'dialogs', 'effects', 'webcam',
                 'quickview', 'updater', 'webplugins')
FOLDER_RULES = [(folder, ('browser/', 'viewer/')) for folder in BELOW_WINDOWS] + [('viewer', ('browser/',))]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
COMMAND = re.compile(r'\b(add_library|add_executable|target_link_libraries|target_sources)\s*\(([^)]*)\)', re.S)
LINK_KEYWORDS = {'PUBLIC', 'PRIVATE', 'INTERFACE', 'LINK_PUBLIC', 'LINK_PRIVATE'}
LIBRARY_KINDS = {'STATIC', 'SHARED', 'MODULE', 'OBJECT', 'INTERFACE'}


def source_dirs():
    for top, dirs, files in os.walk(ROOT):
        rel = os.path.relpath(top, ROOT)
        dirs[:] = sorted(d for d in dirs
                         if d not in SKIP_DIRS and not d.startswith('build') and not d.startswith('.'))
        yield rel, files


def read_targets():
    """Returns {library: set of linked libraries} and {unit path: library}."""
    links = defaultdict(set)
    owner = {}
    libraries = set()
    for rel, files in source_dirs():
        if 'CMakeLists.txt' not in files:
            continue
        text = open(os.path.join(ROOT, rel, 'CMakeLists.txt'), encoding='utf-8').read()
        text = re.sub(r'#[^\n]*', '', text)
        base = '' if rel == '.' else rel + '/'
        for command, body in COMMAND.findall(text):
            words = body.split()
            if not words:
                continue
            target, rest = words[0], words[1:]
            if command == 'target_link_libraries':
                links[target].update(w for w in rest if w not in LINK_KEYWORDS)
                continue
            if command == 'add_library':
                libraries.add(target)
                if rest and rest[0] in LIBRARY_KINDS:
                    rest = rest[1:]
            elif command == 'target_sources':
                rest = [w for w in rest if w not in LINK_KEYWORDS]
            else:
                continue
            for word in rest:
                if word.endswith(SOURCE_EXT) and '$' not in word:
                    owner[os.path.normpath(base + word)] = target
    graph = {lib: {d for d in links.get(lib, ()) if d in libraries and d != lib} for lib in libraries}
    return graph, owner


def cycles(graph):
    """Strongly connected components with more than one library (Tarjan)."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []
    counter = [0]

    def visit(node):
        index[node] = low[node] = counter[0]
        counter[0] += 1
        stack.append(node)
        on_stack.add(node)
        for nxt in sorted(graph[node]):
            if nxt not in index:
                visit(nxt)
                low[node] = min(low[node], low[nxt])
            elif nxt in on_stack:
                low[node] = min(low[node], index[nxt])
        if low[node] == index[node]:
            component = []
            while True:
                top = stack.pop()
                on_stack.discard(top)
                component.append(top)
                if top == node:
                    break
            if len(component) > 1:
                found.append(sorted(component))

    sys.setrecursionlimit(10000)
    for node in sorted(graph):
        if node not in index:
            visit(node)
    return found


def reachable(graph):
    closure = {}
    for node in graph:
        seen, todo = set(), list(graph[node])
        while todo:
            nxt = todo.pop()
            if nxt not in seen:
                seen.add(nxt)
                todo.extend(graph[nxt])
        closure[node] = seen
    return closure


def main():
    graph, owner = read_targets()
    problems = []
    for component in cycles(graph):
        problems.append('libraries link each other in a circle: ' + ', '.join(component))

    closure = reachable(graph)
    # A header without a unit of its own (a module's interface: declarations only) binds nothing.
    header_owner = {path: lib for path, lib in owner.items()
                    if path.endswith('.h') and owner.get(path[:-2] + '.cpp') == lib}
    for rel, files in source_dirs():
        for name in sorted(files):
            if not name.endswith(SOURCE_EXT):
                continue
            path = os.path.normpath(os.path.join(rel, name))
            text = open(os.path.join(ROOT, path), encoding='utf-8', errors='replace').read()
            includes = INCLUDE.findall(text)
            folder = path.split('/', 1)[0]
            for rule_folder, banned in FOLDER_RULES:
                if folder != rule_folder:
                    continue
                for inc in includes:
                    if inc.startswith(banned):
                        problems.append(f'{path}: includes {inc} of a window above it')
            lib = owner.get(path)
            if lib not in graph:
                continue
            for inc in includes:
                other = header_owner.get(os.path.normpath(inc))
                if other and other != lib and other in graph and other not in closure[lib]:
                    problems.append(f'{path} ({lib}): includes {inc} of {other}, which {lib} does not link')

    for line in problems:
        print(line)
    if problems:
        print(f'{len(problems)} layering problem(s)', file=sys.stderr)
        return 1
    print(f'layers: {len(graph)} libraries, no cycle, includes follow the links')
    return 0


if __name__ == '__main__':
    sys.exit(main())
