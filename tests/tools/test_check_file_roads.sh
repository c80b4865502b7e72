#!/usr/bin/env bash
# The file-road check finds a window that renames, copies, removes or links a
# file itself, passes the calls named as the program's own data, comments,
# texts and the roads below the windows.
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
    'void V() { Image.copy(R); List.remove(0); Mover.Rename(A); LoadPictureFrame(B, F, I, C, 1); }'
}

clean
python3 "$check" "$tree" >/dev/null

fails() {
  if out=$(python3 "$check" "$tree"); then echo "not found: $1"; exit 1; fi
  grep -qF "$1" <<<"$out" || { echo "expected '$1' in:"; echo "$out"; exit 1; }
}

# Each call planted in a unit of every window folder is found on its own line under RULE.
finds_each() {
  local rule=$1 name=$2
  shift 2
  local folder i lines
  for folder in browser viewer quickview batch; do
    clean
    lines=()
    for i in "$@"; do lines+=("void F() { $i; }"); done
    unit "$folder/$name" "${lines[@]}"
    if out=$(python3 "$check" "$tree"); then echo "nothing found in $folder/$name"; exit 1; fi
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
  'QDir(D).removeRecursively()' 'std::remove(Name)' 'symlink(A, B)'
finds_each 'load of its own' uLoad.cpp 'IjlLoadJpegScaled(B, Name, 2)' 'LoadRawToBitmap(B, Name)' \
  'Picture.LoadFromFile(Name)' 'IO.ReadTiffFile(Name)' 'List.LoadThumbnailBitmap(B, Name)'

# An allowed call names its unit: the same call elsewhere is a fault.
clean
unit batch/uLinks.cpp 'int F() { return QFile::link(Absolute, ShortcutFile) ? 1 : 0; }'
fails 'batch/uLinks.cpp:1'
echo ok
