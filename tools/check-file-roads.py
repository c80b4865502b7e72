#!/usr/bin/env python3
"""Keeps every folder above core/ and platform/ off the file system's own calls.

The windows, dialogs and modules reach the user's files only through the
roads below them (core/, platform/files/): a unit of theirs that renames,
copies, removes, links, writes, changes the mode or times of a file itself,
calls the platform's file primitives, or decodes a picture other than through
the one load road, fails the check. The program's own data (favourite links,
desktop association files, skins, undo steps ...) is named in ALLOWED with the
call it may make and why.

Each rule is a name, the folders it covers and the patterns it refuses; a new
rule is one more entry of RULES. Member calls are found on the QFile, QDir,
QImage and QPixmap objects a unit declares, and std::filesystem under any
alias the unit gives it.
Usage: tools/check-file-roads.py [source root]
"""
import os
import re
import sys

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..'))
SOURCE_EXT = ('.cpp', '.h', '.c')
# Every folder above the roads (core/, platform/) and the readers below them.
ABOVE = ('animation', 'batch', 'browser', 'controls', 'decorate', 'dialogs', 'effects', 'online',
         'processing', 'quickview', 'updater', 'viewer', 'webcam', 'webplugins')

FS_OPS = ('copy|copy_file|copy_symlink|remove|remove_all|rename|create_symlink|create_hard_link|'
          'create_directory_symlink|resize_file|permissions')

FILE_CALLS = [
    r'\bstd::rename\s*\(',
    r'(?<![\w.>])::rename(at2?)?\s*\(',
    r'(?<![\w.>:])rename(at2?)?\s*\(',
    r'\bsyscall\s*\(\s*SYS_\w+',
    r'\bQFile::(rename|remove|copy|link|moveToTrash|setPermissions|resize)\s*\(',
    r'\bQDir\b[^;]*\.(remove|rename|rmdir|rmpath|removeRecursively)\s*\(',
    r'\.removeRecursively\s*\(',
    r'(?<![\w.>])(::)?(unlink|unlinkat|link|linkat|symlink|symlinkat|rmdir|truncate|ftruncate)\s*\(',
    r'(?<![\w.>])::remove\s*\(',
    r'\bstd::remove\s*\([^,()]*\)',
    # Writes: a file opened to write, a saver, a stream out.
    r'\bQSaveFile\b',
    r'\bQFile\s*\([^;]*\)\s*\.open\s*\([^;]*\b(WriteOnly|ReadWrite|Append|Truncate|NewOnly)\b',
    r'(?<![\w.>])(::)?open(at)?\s*\([^;]*\bO_(WRONLY|RDWR|CREAT|TRUNC|APPEND)\b',
    r'(?<![\w.>])(::)?creat\s*\(',
    r'\bstd::(ofstream|fstream)\b',
    # Mode and times.
    r'(?<![\w.>])(::)?(chmod|fchmod|fchmodat|chown|fchown|lchown|utime|utimes|utimensat|futimens|futimes|lutimes)\s*\(',
    r'\.(setPermissions|setFileTime)\s*\(',
]
# Checked with the unit's texts in place.
FILE_CALLS_WITH_TEXTS = [
    r'(?<![\w.>])(std::)?fopen\s*\([^;]*,\s*"[^"]*[wa+]',
]

# Loads below the one load road (core/uZyImageLoad.h), which fills every fact a
# load learns: a unit that decodes a user's picture itself learns less.
LOAD_CALLS = [
    r'\bIjlLoadJpeg\w*\s*\(',
    r'\bLoadRaw(Preview)?ToBitmap\s*\(',
    r'\bLoadThumbnailBitmap\s*\(',
    r'\.(LoadFromFile|LoadFromStream|LoadFromFileFormat)\s*\(',
    r'\.Read\w*File\s*\(',
    r'\bQImageReader\b',
    r'\bQ(Image|Pixmap)::load\s*\(',
    # A picture made from a file named by a variable.
    r'\bQ(Image|Pixmap)\b\s*\w*\s*[({]\s*[\w.>:-]*(File|Path|Name)\w*(\(\))?\s*[,)}]',
]
LOAD_CALLS_WITH_TEXTS = [
    # A picture made from a file named in the code, resources aside.
    r'\bQ(Image|Pixmap)\b\s*\w*\s*[({]\s*"(?!:/)',
]

# The pieces the roads are made of: a unit above them that calls one makes a
# road of its own.
PRIMITIVES = [
    r'\b(RenameNoReplace|ReplaceIfUnchanged|CopyEntryBytes|RemoveTreeBytes|RemoveCopiedEntries|KeepFolderState|'
    r'CreateHiddenTempFile|CreateHiddenTempEntry|CreateNotedFolder|NoteTempEntry|ForgetTempEntries|NoteTempFile|'
    r'ForgetTempFile|NoteReservation|ForgetReservation|NoteAsideFile|NoteAsidesDropped|WriteAll)\s*\(',
]

FILE_RULE, LOAD_RULE, PRIMITIVE_RULE = 'file operation of its own', 'load of its own', 'file primitive of its own'
RULES = [
    (FILE_RULE, ABOVE, FILE_CALLS, FILE_CALLS_WITH_TEXTS,
     'goes through the roads below the windows (ShellCopyFiles, CopyFileAs, SaveOverWith, ShellDeleteFile ...)'),
    (LOAD_RULE, ABOVE, LOAD_CALLS, LOAD_CALLS_WITH_TEXTS,
     'goes through the load road (LoadPictureFrame, LoadPictureFrameKeepAlpha, LoadThumbnailPicture ...)'),
    (PRIMITIVE_RULE, ABOVE, PRIMITIVES, [],
     'is a piece of the roads below the windows; call the road itself'),
]

# Calls on objects a unit declares, by the declared type.
OBJECT_CALLS = {
    FILE_RULE: (r'QFile|QDir|QFileInfo',
                r'remove|rename|copy|link|moveToTrash|setPermissions|setFileTime|resize|rmdir|rmpath|removeRecursively'),
    LOAD_RULE: (r'QImage|QPixmap', r'load'),
}

# (unit, rule, text of the call, why): what the program may do to its own
# data, never the user's files.
ALLOWED = [
    ('browser/uFavorite.cpp', FILE_RULE, 'QFile::link(Absolute, ShortcutFile)',
     'a favourite is a link the program makes'),
    ('browser/uFileAssociation.cpp', FILE_RULE, 'QSaveFile File(FileName)',
     "the program's desktop association file"),
    ('browser/uFileAssociation.cpp', FILE_RULE, 'QFile::remove(XdgAssoc::ApplicationsFolder()',
     "the program's desktop association file"),
    ('browser/uMainSkin.cpp', LOAD_RULE, 'bsSD.LoadFromFile(File)',
     'a skin of the program'),
    ('browser/OvixServices.cpp', LOAD_RULE, 'StartSkin.LoadFromFile(',
     'a skin of the program'),
    ('browser/uMainWeb.cpp', LOAD_RULE, 'Gif.LoadFromFile(FrameImageView1->FileName)',
     'GIF playback reads the frames of the file shown'),
    ('viewer/uUndoList.cpp', LOAD_RULE, 'Graphic.LoadFromFile(Name)',
     'undo steps the view window wrote'),
    ('viewer/uViewWeb.cpp', LOAD_RULE, 'Gif.LoadFromFile(MyViewContent.ViewInfo.FileName)',
     'GIF playback reads the frames of the file shown'),
    ('viewer/uViewNav.cpp', LOAD_RULE, 'Picture.load(Name)',
     'an arrow picture of the program folder'),
    ('quickview/uViewBrowse.cpp', LOAD_RULE, 'Gif->LoadFromFile(FileName)',
     'GIF playback reads the frames of the file shown'),
    ('quickview/uViewInput.cpp', LOAD_RULE, 'QPixmap(Name)',
     'an arrow picture of the program folder'),
    ('batch/uBatchAction.cpp', FILE_RULE, 'QSaveFile F(FileName)',
     'a batch scheme, a settings file'),
    ('batch/uPhotoLab.cpp', FILE_RULE, 'QSaveFile Out(FFileName)',
     'the read-me the export writes beside the pictures'),
    ('batch/ui/uBatchRename.cpp', FILE_RULE, 'QSaveFile F(TemplateFile())',
     'the rename templates, a settings file'),
    ('animation/ui/uGifWord.cpp', LOAD_RULE, 'Texture.LoadFromFile(TexturePath)',
     'a texture of the material folder'),
    ('animation/ui/uSlideShow.cpp', FILE_RULE, 'QFile::remove(Target)',
     'its own download in the search cache folder'),
    ('controls/thumblist/ThumbsCache.cpp', FILE_RULE, 'QSaveFile F(FileName)',
     'the thumbnail cache'),
    ('controls/thumblist/ThumbsCache.cpp', FILE_RULE, 'QFile::remove(File)',
     'a cache file of a folder that is gone'),
    ('controls/thumblist/ThumbsCache.cpp', LOAD_RULE, 'Temp.LoadFromFile(FileName)',
     'a thumbnail cache file, not a picture'),
    ('controls/thumblist/ThumbThread.cpp', LOAD_RULE, 'QImageReader Reader(Root + QLatin1String(Size)',
     "the desktop's thumbnail cache"),
    ('controls/thumblist/VirtualExplorerListviewEx.cpp', LOAD_RULE, 'QImageReader::supportedImageFormats()',
     'asks for the formats, reads nothing'),
    ('decorate/uPluginEncrypt.cpp', LOAD_RULE, 'IO.LoadFromStream(Stream)',
     'pictures inside a plug-in package'),
    ('decorate/uPluginEncrypt.cpp', LOAD_RULE, 'IO.LoadFromFile(File)',
     'pictures of a plug-in package'),
    ('decorate/uStampLayer.cpp', LOAD_RULE, 'Lines.LoadFromFile(FileName)',
     'a text list, not a picture'),
    ('decorate/paint/vorDrawUndo.cpp', LOAD_RULE, 'IjlLoadJpegScaled(Loaded, StepFileName(Step), 0)',
     'undo steps the editor wrote'),
    ('decorate/ui/uMaterialThumbView.cpp', LOAD_RULE, 'IO.LoadFromStream(*Load.Stream)',
     'a material of the program'),
    ('decorate/ui/uMaterialThumbView.cpp', LOAD_RULE, 'IO.LoadFromFile(Load.Source.File)',
     'a material of the program'),
    ('dialogs/uCreateSlideAvi.cpp', FILE_RULE, 'QFile::remove(JobFile)',
     'the job the album window wrote'),
    ('dialogs/uDllSkin.cpp', FILE_RULE, 'File.setPermissions(',
     'a skin folder of the program'),
    ('dialogs/uDllSkin.cpp', FILE_RULE, 'File.remove()',
     'a skin folder of the program'),
    ('dialogs/uDllSkin.cpp', FILE_RULE, 'QDir().rmdir(Path)',
     'a skin folder of the program'),
    ('dialogs/uDllSkin.cpp', LOAD_RULE, 'SkinData.LoadFromFile(SkinFile)',
     'a skin of the program'),
    ('dialogs/uInputPlugin.cpp', FILE_RULE, 'QFile::copy(Source, Target)',
     "a plug-in's files into the program's folders"),
    ('dialogs/uInputPlugin.cpp', FILE_RULE, 'QFile::remove(Thumb)',
     "a plug-in's preview in the program's folders"),
    ('dialogs/uPlugin.cpp', FILE_RULE, 'QFile::copy(Source, Target)',
     "a plug-in's files into the program's folders"),
    ('dialogs/uPlugin.cpp', FILE_RULE, 'QDir().rename(TabFolder() + OldFolder',
     'a plug-in tab folder of the program'),
    ('dialogs/uPlugin.cpp', FILE_RULE, 'QFile::remove(PackagePath)',
     'a plug-in package it unpacked'),
    ('dialogs/uMoveMyAlbum.cpp', PRIMITIVE_RULE, 'RemoveTreeBytes(Path, &Failure)',
     "the program's own folders of its old cache"),
    ('dialogs/uMoveMyAlbum.cpp', FILE_RULE, '::rmdir(Base.constData())',
     "the program's old cache folder, once empty"),
    ('dialogs/uZyAviWriter.cpp', FILE_RULE, 'QFile::remove(Probe)',
     'a trial file it made to learn the folder takes one'),
    ('dialogs/uZyAviWriter.cpp', PRIMITIVE_RULE, 'CreateHiddenTempFile(FileName, QString())',
     'a trial file it made to learn the folder takes one'),
    ('dialogs/uZyAviWriter.cpp', PRIMITIVE_RULE, 'ForgetTempFile(Probe)',
     'a trial file it made to learn the folder takes one'),
    ('effects/uCurve.cpp', LOAD_RULE, 'Stream.LoadFromFile(FileName)',
     'a curve preset, not a picture'),
    ('effects/uLevels.cpp', LOAD_RULE, 'Stream.LoadFromFile(FileName)',
     'a levels preset, not a picture'),
    ('effects/uEffSkin.cpp', LOAD_RULE, 'SkinData.LoadFromFile(SkinFile())',
     'a skin of the program'),
    ('online/uMaterialDownload.cpp', FILE_RULE, 'File.open(QIODevice::ReadWrite)',
     'a material it downloaded'),
    ('online/uMaterialDownload.cpp', FILE_RULE, 'File.setFileTime(Published',
     'a material it downloaded'),
    ('online/uPluginInstall.cpp', FILE_RULE, 'QFile::remove(File)',
     'a package it downloaded'),
    ('online/uSearchEngines.cpp', FILE_RULE, 'QFile::remove(',
     'the engine lists it downloads'),
    ('online/uSearchEngines.cpp', FILE_RULE, 'QFile::rename(Part, ',
     'the engine lists it downloads'),
    ('online/uWebAlbumPlugin.cpp', FILE_RULE, 'QFile::remove(',
     'pictures it downloads from an album service'),
    ('online/uWebAlbumPlugin.cpp', FILE_RULE, 'QFile::rename(Temp, File)',
     'pictures it downloads from an album service'),
    ('processing/psfilter/PSFilterHost.cpp', FILE_RULE, 'QSaveFile File(FileName)',
     "a filter's parameter file"),
    ('processing/psfilter/uPSFilterLib.cpp', FILE_RULE, 'QFile::remove(ParameterFile)',
     "a filter's parameter file"),
    ('updater/uBlank.cpp', FILE_RULE, 'QFile::remove(FNoticeFile)',
     'the notice file handed to it'),
    ('updater/uSilentUpdate.cpp', FILE_RULE, 'QFile::remove(',
     "the updater's downloads and work folder"),
    ('updater/uSilentUpdate.cpp', FILE_RULE, 'QSaveFile Out(LocalFile)',
     "the updater's downloads"),
    ('updater/uSilentUpdate.cpp', FILE_RULE, 'Dir.rmdir(Dir.absolutePath())',
     "the updater's work folder"),
    ('updater/uUpdate.cpp', FILE_RULE, 'QFile::copy(File, Target)',
     'an installer it downloaded, kept in the download folder'),
    ('updater/uUpdateTrust.cpp', FILE_RULE, 'QFile::',
     'a checked module put into the program folder'),
    ('updater/uUpdateTrust.cpp', FILE_RULE, 'std::rename(QFile::encodeName(Temp)',
     'a checked module put into the program folder'),
    ('webcam/uRecord.cpp', FILE_RULE, 'QFile::remove(FileName)',
     'the video this recording made and could not finish'),
    ('webcam/uRecord.cpp', FILE_RULE, 'QFile::remove(Frame)',
     'frames it captured for an animation'),
]

# User files still reached by a road of their own, to go below the windows;
# each stays named here until it does. An empty call covers the unit.
PENDING = [
]


def declared(text, types):
    """Names the unit declares as one of the types (objects, pointers, smart pointers, auto = new)."""
    names = set()
    for m in re.finditer(r'\b(?:%s)\b\s*[*&]?\s*(\w+)\s*[({;=,]' % types, text):
        names.add(m.group(1))
    for m in re.finditer(r'<\s*(?:%s)\s*>\s*(\w+)' % types, text):
        names.add(m.group(1))
    for m in re.finditer(r'\bauto\s*[*&]?\s*(\w+)\s*=\s*(?:new\s+|std::make_unique<\s*)?(?:%s)\b' % types, text):
        names.add(m.group(1))
    return names - {'const', 'return'}


def fs_aliases(text):
    """The names under which the unit reaches std::filesystem."""
    names = ['std::filesystem', 'std::experimental::filesystem']
    names += re.findall(r'\bnamespace\s+(\w+)\s*=\s*(?:::)?std::(?:experimental::)?filesystem\s*;', text)
    if re.search(r'\busing\s+namespace\s+(?:::)?std::(?:experimental::)?filesystem\s*;', text):
        names.append('')
    return names


def unit_patterns(rule, text):
    """Patterns of a rule that depend on what the unit declares."""
    found = []
    if rule == FILE_RULE:
        for alias in fs_aliases(text):
            prefix = r'(?<![\w:])' if not alias else r'(?<![\w:])%s::' % re.escape(alias)
            found.append(prefix + r'(%s)\s*\(' % FS_OPS)
            found.append(prefix + r'last_write_time\s*\([^,()]*,')
    if rule in OBJECT_CALLS:
        types, calls = OBJECT_CALLS[rule]
        names = declared(text, types)
        if names:
            found.append(r'\b(%s)\s*(\.|->)\s*(%s)\s*\(' % ('|'.join(sorted(map(re.escape, names))), calls))
    if rule == FILE_RULE:
        names = declared(text, 'QFile') - declared(text, 'QSaveFile')
        if names:
            found.append(r'\b(%s)\s*(\.|->)\s*open\s*\([^;]*\b(WriteOnly|ReadWrite|Append|Truncate|NewOnly)\b'
                         % '|'.join(sorted(map(re.escape, names))))
    return [re.compile(p) for p in found]


def code_lines(text):
    """The unit's lines with comments blanked, numbered from 1: with string literals blanked and with them kept."""
    text = re.sub(r'/\*.*?\*/', lambda m: re.sub(r'[^\n]', ' ', m.group(0)), text, flags=re.S)
    for number, line in enumerate(text.split('\n'), 1):
        kept = re.sub(r'//.*', '', re.sub(r'"(?:\\.|[^"\\])*"', lambda m: m.group(0).replace('/', '\x00'), line))
        kept = kept.replace('\x00', '/')
        blank = re.sub(r'//.*', '', re.sub(r'"(?:\\.|[^"\\])*"', '""', line))
        yield number, blank, kept


def faults(root):
    found = []
    compiled = [(name, folders, [re.compile(p) for p in patterns], [re.compile(p) for p in texts], why)
                for name, folders, patterns, texts, why in RULES]
    for top in sorted({f for _, folders, _, _, _ in RULES for f in folders}):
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
                lines = list(code_lines(text))
                code = '\n'.join(blank for _, blank, _ in lines)
                for rule, folders, patterns, texts, why in compiled:
                    if unit.split('/')[0] not in folders:
                        continue
                    own = unit_patterns(rule, code)
                    for number, blank, kept in lines:
                        if blank.lstrip().startswith('#'):
                            continue
                        if not (any(p.search(blank) for p in patterns + own) or any(p.search(kept) for p in texts)):
                            continue
                        if any(u == unit and r == rule and call in raw[number - 1] for u, r, call, _ in ALLOWED + PENDING):
                            continue
                        found.append('%s:%d: %s: %s (%s)' % (unit, number, rule, raw[number - 1].strip(), why))
    return found


def main():
    found = faults(ROOT)
    found += ['%s: %s: %r has no reason' % (u, r, c) for u, r, c, why in ALLOWED + PENDING if not why.strip()]
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main())
