#!/usr/bin/env python3
"""Keeps the windows off the file system's own calls.

The browser, the view window, OvixQView and the batch reach the user's files
only through the roads below them (core/, platform/files/): a unit of theirs
that renames, copies, removes, links or unlinks a file itself, or decodes a
picture other than through the one load road, fails the check.
The program's own data (favourite links, desktop association files, the
hidden second name of 覆盖原图) is named in ALLOWED with the call it may make.

Each rule is a name, the folders it covers and the patterns it refuses; a new
rule is one more entry of RULES.
Usage: tools/check-file-roads.py [source root]
"""
import os
import re
import sys

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..'))
SOURCE_EXT = ('.cpp', '.h', '.c')
WINDOWS = ('browser', 'viewer', 'quickview', 'batch')

FILE_CALLS = [
    r'\bstd::rename\s*\(',
    r'(?<![\w.>])::rename(at2?)?\s*\(',
    r'(?<![\w.>:])rename(at2?)?\s*\(',
    r'\bQFile::(rename|remove|copy|link|moveToTrash)\s*\(',
    r'\bQDir\b[^;]*\.(remove|rename|rmdir|rmpath|removeRecursively)\s*\(',
    r'\.removeRecursively\s*\(',
    r'(?<![\w.>])(::)?(unlink|unlinkat|link|linkat|symlink|symlinkat|rmdir)\s*\(',
    r'(?<![\w.>])::remove\s*\(',
    r'\bstd::remove\s*\([^,()]*\)',
    r'\b(std::filesystem|fs)::(copy|copy_file|copy_symlink|remove|remove_all|rename|create_symlink|'
    r'create_hard_link|create_directory_symlink)\s*\(',
]

# Loads below the one load road (core/uZyImageLoad.h), which fills every fact a
# load learns: a window that decodes a user's picture itself learns less.
LOAD_CALLS = [
    r'\bIjlLoadJpeg\w*\s*\(',
    r'\bLoadRaw(Preview)?ToBitmap\s*\(',
    r'\bLoadThumbnailBitmap\s*\(',
    r'\.(LoadFromFile|LoadFromStream|LoadFromFileFormat)\s*\(',
    r'\.Read\w*File\s*\(',
]

RULES = [
    ('file operation of its own', WINDOWS, FILE_CALLS,
     'goes through the roads below the windows (ShellCopyFiles, CopyFileAs, SaveOverWith, ShellDeleteFile ...)'),
    ('load of its own', WINDOWS, LOAD_CALLS,
     'goes through the load road (LoadPictureFrame, LoadPictureFrameKeepAlpha, LoadThumbnailPicture ...)'),
]

# (unit, rule, text of the call): what the program may do to its own data.
ALLOWED = {
    ('browser/uFavorite.cpp', 'file operation of its own', 'QFile::link(Absolute, ShortcutFile)'),  # a favourite link
    ('browser/uFileAssociation.cpp', 'file operation of its own',
     'QFile::remove(XdgAssoc::ApplicationsFolder()'),  # the program's desktop association file
    # 覆盖原图: the hidden, journalled second name of the original.
    ('quickview/uViewFile.cpp', 'file operation of its own',
     '::link(QFile::encodeName(File).constData(), QFile::encodeName(Keep).constData())'),
    ('quickview/uViewFile.cpp', 'file operation of its own', 'QFile::remove(Keep)'),
    ('quickview/uViewFile.cpp', 'file operation of its own', 'QFile::remove(Old)'),
    # The program's own data: undo steps and skins.
    ('viewer/uUndoList.cpp', 'load of its own', 'Graphic.LoadFromFile(Name)'),
    ('browser/uMainSkin.cpp', 'load of its own', 'bsSD.LoadFromFile(File)'),
    ('browser/OvixServices.cpp', 'load of its own', 'StartSkin.LoadFromFile('),
    # GIF playback: the animation player reads the frames of the file shown.
    ('browser/uMainWeb.cpp', 'load of its own', 'Gif.LoadFromFile(FrameImageView1->FileName)'),
    ('viewer/uViewWeb.cpp', 'load of its own', 'Gif.LoadFromFile(MyViewContent.ViewInfo.FileName)'),
    ('quickview/uViewBrowse.cpp', 'load of its own', 'Gif->LoadFromFile(FileName)'),
}


def code_lines(text):
    """The unit's lines with comments and string literals blanked, numbered from 1."""
    text = re.sub(r'/\*.*?\*/', lambda m: re.sub(r'[^\n]', ' ', m.group(0)), text, flags=re.S)
    for number, line in enumerate(text.split('\n'), 1):
        line = re.sub(r'"(?:\\.|[^"\\])*"', '""', line)
        line = re.sub(r'//.*', '', line)
        yield number, line


def faults(root):
    found = []
    compiled = [(name, folders, [re.compile(p) for p in patterns], why) for name, folders, patterns, why in RULES]
    for top in sorted({f for _, folders, _, _ in RULES for f in folders}):
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            for name in sorted(files):
                if not name.endswith(SOURCE_EXT):
                    continue
                path = os.path.join(folder, name)
                unit = os.path.relpath(path, root).replace(os.sep, '/')
                with open(path, encoding='utf-8', errors='replace') as f:
                    text = f.read()
                raw = text.split('\n')
                for number, line in code_lines(text):
                    for rule, folders, patterns, why in compiled:
                        if unit.split('/')[0] not in folders:
                            continue
                        if not any(p.search(line) for p in patterns):
                            continue
                        if any(u == unit and r == rule and call in raw[number - 1] for u, r, call in ALLOWED):
                            continue
                        found.append('%s:%d: %s: %s (%s)' % (unit, number, rule, raw[number - 1].strip(), why))
    return found


def main():
    found = faults(ROOT)
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main())
