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

calls=('std::rename(From, To)' 'QFile::remove(Shown)' 'QFile::copy(A, B)' '::unlink(Path)' '::link(A, B)'
       'std::filesystem::remove_all(Dir)' 'QFile::rename(A, B)' 'QDir(D).removeRecursively()' 'std::remove(Name)'
       'symlink(A, B)')
for folder in browser viewer quickview batch; do
  clean
  lines=()
  for call in "${calls[@]}"; do lines+=("void F() { $call; }"); done
  unit "$folder/uFile.cpp" "${lines[@]}"
  if out=$(python3 "$check" "$tree"); then echo "not found in $folder"; exit 1; fi
  for i in "${!calls[@]}"; do
    grep -qF "$folder/uFile.cpp:$((i + 1)): file operation of its own: void F() { ${calls[$i]}; }" <<<"$out" ||
      { echo "expected ${calls[$i]} of $folder in:"; echo "$out"; exit 1; }
  done
done

loads=('IjlLoadJpegScaled(B, Name, 2)' 'LoadRawToBitmap(B, Name)' 'Picture.LoadFromFile(Name)' 'IO.ReadTiffFile(Name)'
       'List.LoadThumbnailBitmap(B, Name)')
for folder in browser viewer quickview batch; do
  clean
  lines=()
  for call in "${loads[@]}"; do lines+=("void F() { $call; }"); done
  unit "$folder/uLoad.cpp" "${lines[@]}"
  if out=$(python3 "$check" "$tree"); then echo "no load found in $folder"; exit 1; fi
  for i in "${!loads[@]}"; do
    grep -qF "$folder/uLoad.cpp:$((i + 1)): load of its own: void F() { ${loads[$i]}; }" <<<"$out" ||
      { echo "expected ${loads[$i]} of $folder in:"; echo "$out"; exit 1; }
  done
done

# An allowed call names its unit: the same call elsewhere is a fault.
clean
unit batch/uLinks.cpp 'int F() { return QFile::link(Absolute, ShortcutFile) ? 1 : 0; }'
fails 'batch/uLinks.cpp:1'
echo ok
