#!/usr/bin/env bash
# The file-road check finds a unit above the roads that renames, copies,
# removes, links, writes or changes the mode or times of a file itself, calls
# a piece of the roads or decodes a picture; it passes the calls named as the
# program's own data, comments, texts, memory buffers, resources and the roads
# below the windows.
set -euo pipefail
check="$(cd "$(dirname "$0")/../.." && pwd)/tools/check-file-roads.py"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

unit() { mkdir -p "$tree/$(dirname "$1")"; printf '%s\n' "${@:2}" > "$tree/$1"; }
clean() {
  rm -rf "${tree:?}"/*
  unit core/uA.cpp 'void A() { ::unlink(P); std::rename(A, B); QFile::remove(F); }'
  unit browser/uFavorite.cpp 'int F() { return QFile::link(Absolute, ShortcutFile) ? 1 : 0; }'
  unit viewer/uView.cpp '// std::rename(a, b) in a comment' 'const char *T = "QFile::remove(x)";' \
    'void V() { Image.copy(R); List.remove(0); Mover.Rename(A); LoadPictureFrame(B, F, I, C, 1); }' \
    'void W() { QBuffer Buf(&B); Buf.open(QIODevice::WriteOnly); QPixmap P(":/arrow.png"); QImage I(W, H, F); }' \
    'void X() { QFile In(Name); In.open(QIODevice::ReadOnly); SaveOverWith(T, R, Write); RenameFilesInTwoSteps(M); }'
  unit platform/files/uRoad.cpp 'void R() { RenameNoReplace(A, B); QSaveFile S(N); ::chmod(P, 0644); }'
}

clean
python3 "$check" "$tree" >/dev/null

fails() {
  if out=$(python3 "$check" "$tree"); then echo "not found: $1"; exit 1; fi
  grep -qF "$1" <<<"$out" || { echo "expected '$1' in:"; echo "$out"; exit 1; }
}

# Each call planted in a unit of every folder above the roads is found on its
# own line under RULE.
finds_each() {
  local rule=$1 name=$2
  shift 2
  local folder i lines call
  local folders=(browser viewer quickview batch controls dialogs online decorate animation webcam effects updater
    webplugins processing)
  clean
  lines=()
  for i in "$@"; do lines+=("void F() { $i; }"); done
  for folder in "${folders[@]}"; do unit "$folder/$name" "${lines[@]}"; done
  if out=$(python3 "$check" "$tree"); then echo "nothing found for $rule"; exit 1; fi
  for folder in "${folders[@]}"; do
    i=0
    for call in "$@"; do
      i=$((i + 1))
      grep -qF "$folder/$name:$i: $rule: void F() { $call; }" <<<"$out" ||
        { echo "expected $call of $folder in:"; echo "$out"; exit 1; }
    done
  done
}

finds_each 'file operation of its own' uFile.cpp 'std::rename(From, To)' 'QFile::remove(Shown)' 'QFile::copy(A, B)' \
  '::unlink(Path)' '::link(A, B)' 'std::filesystem::remove_all(Dir)' 'QFile::rename(A, B)' \
  'QDir(D).removeRecursively()' 'std::remove(Name)' 'symlink(A, B)' \
  'syscall(SYS_renameat2, AT_FDCWD, A, AT_FDCWD, B, 1)' 'QSaveFile Out(Name)' \
  'int Fd = ::open(P, O_WRONLY | O_CREAT, 0644)' 'FILE *F = fopen(Name, "wb")' 'std::ofstream Out(Name)' \
  '::chmod(P, 0444)' 'utimensat(AT_FDCWD, P, Times, 0)' 'QFile::setPermissions(Name, Mode)' \
  'QFile(Name).open(QIODevice::WriteOnly)'
finds_each 'load of its own' uLoad.cpp 'IjlLoadJpegScaled(B, Name, 2)' 'LoadRawToBitmap(B, Name)' \
  'Picture.LoadFromFile(Name)' 'IO.ReadTiffFile(Name)' 'List.LoadThumbnailBitmap(B, Name)' \
  'QImageReader Reader(Name)' 'QImage Picture(FileName)' 'QPixmap(Path).scaled(9, 9)' 'QImage::load(Name)' \
  'QPixmap P("/tmp/x.png")'
finds_each 'file primitive of its own' uPrim.cpp 'RenameNoReplace(A, B)' 'CopyEntryBytes(A, B, false)' \
  'CreateHiddenTempFile(T, S)' 'ForgetTempFile(T)' 'RemoveTreeBytes(P)' 'ReplaceIfUnchanged(T, N, R)'

# Member calls on the file and picture objects a unit declares, and
# std::filesystem under the unit's own alias.
clean
unit dialogs/uM.cpp 'QFile Old(Name);' 'void F() { Old.remove(); }'
unit online/uM.cpp 'QDir Work(Folder);' 'void F() { Work.rename(A, B); }'
unit webcam/uM.cpp 'QFile *Out = new QFile(Name);' 'void F() { Out->open(QIODevice::WriteOnly | QIODevice::Truncate); }'
unit viewer/uM.cpp 'QFile Kept(Name);' 'void F() { Kept.setPermissions(Mode); Kept.setFileTime(T, W); }'
unit effects/uM.cpp 'QImage Picture;' 'void F() { Picture.load(Name); }'
unit controls/uM.cpp 'QPixmap Shown;' 'void F() { Shown.load(Name, "PNG"); }'
unit batch/uM.cpp 'namespace stdfs = std::filesystem;' 'void F() { stdfs::copy_file(A, B); }'
unit updater/uM.cpp 'using namespace std::filesystem;' 'void F() { rename(A, B); }'
unit animation/uM.cpp 'namespace fsys = ::std::filesystem;' 'void F() { fsys::last_write_time(P, T); }'
out=$(python3 "$check" "$tree") && { echo "no member call found"; exit 1; }
for folder in dialogs online webcam viewer effects controls batch updater animation; do
  grep -qF "$folder/uM.cpp:2:" <<<"$out" || { echo "expected the call of $folder/uM.cpp in:"; echo "$out"; exit 1; }
done
# Reading times is no change.
clean
unit decorate/uT.cpp 'namespace fs = std::filesystem;' 'auto F() { return fs::last_write_time(P); }'
python3 "$check" "$tree" >/dev/null || { echo "a read of the time was flagged"; exit 1; }

# An allowed call names its unit: the same call elsewhere is a fault.
clean
unit batch/uLinks.cpp 'int F() { return QFile::link(Absolute, ShortcutFile) ? 1 : 0; }'
fails 'batch/uLinks.cpp:1'
echo ok
