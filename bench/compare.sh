#!/usr/bin/env bash
# Runs ovixbench beside the public tools on the same input, in one run, and prints
# each ratio (our time / their time; below 1 means we are faster).
#   bench/compare.sh CASE FILE [RUNS]     e.g. bench/compare.sh gbk big.txt
#   bench/compare.sh list
# Whole commands are timed (process start included on both sides), best of RUNS. Where the
# peer has a benchmark of its own that times the work inside its process, a second line sets
# our best in-process time beside it ("in process"). Of the peers, only libjpeg-turbo's tjbench
# times the operation alone; vips has no such timer, ImageMagick's -bench repeats the whole
# pipeline with reading and writing, iconv has none, and LibRaw's postprocessing_benchmark and
# dcraw_emu -timing time steps that do not match ours, so those cases stay whole commands.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${OVIX_BENCH_BUILD:-$root/build}"
bench="$build/bench/ovixbench"
# The picture operations also come in a program without windows, which starts faster.
pix="$build/bench/ovixbench-pixels"
[ -x "$pix" ] || pix="$bench"
tmp="$(mktemp -d)"
# {RUN}: the programs' mailbox folder, so that no other running Ovix takes the file.
run="$tmp/run"; mkdir -m 700 "$run"
running=""; xvfb=""
cleanup() { [ -z "$running" ] || kill "$running" 2>/dev/null; [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null; rm -rf "$tmp"; }
trap cleanup EXIT

# CASE|our command|their command[|ours in process|theirs in process]
# ({IN} is the input file, {TMP} a scratch folder). "@best CMD" is the best time an ovixbench
# command reports; "@tjbench ARGS" the mean time of one decompression tjbench reports for ARGS,
# into a buffer it reuses, best of RUNS. (Its lossless transform is slower in process than the
# jpegtran command, so the rotation stays a whole-command case.)
CASES=(
  "gbk|$pix gbk {IN} --repeat 1 --out {TMP}/ours.utf16|iconv -f GBK -t UTF-16LE {IN} -o {TMP}/theirs.utf16"
  # SmoothResize (mode 11 Lanczos3, mode 1 bilinear) of a 6000 x 4000 picture to 1920 and to 160
  # pixels wide, e.g. bench/compare.sh 'resize-*' photo24.jpg; the vips scales assume 6000 wide.
  "resize-1920-lanczos3-vips|$pix resize {IN} 1920 0 11 --repeat 1 --out {TMP}/ours.ppm|vips resize {IN} {TMP}/theirs.ppm 0.32 --kernel lanczos3"
  "resize-1920-lanczos3-im|$pix resize {IN} 1920 0 11 --repeat 1 --out {TMP}/ours.ppm|convert {IN} -filter Lanczos -resize 1920x {TMP}/theirs.ppm"
  "resize-1920-bilinear-vips|$pix resize {IN} 1920 0 1 --repeat 1 --out {TMP}/ours.ppm|vips resize {IN} {TMP}/theirs.ppm 0.32 --kernel linear"
  "resize-1920-bilinear-im|$pix resize {IN} 1920 0 1 --repeat 1 --out {TMP}/ours.ppm|convert {IN} -filter Triangle -resize 1920x {TMP}/theirs.ppm"
  "resize-160-lanczos3-vips|$pix resize {IN} 160 0 11 --repeat 1 --out {TMP}/ours.ppm|vips resize {IN} {TMP}/theirs.ppm 0.0266667 --kernel lanczos3"
  "resize-160-lanczos3-im|$pix resize {IN} 160 0 11 --repeat 1 --out {TMP}/ours.ppm|convert {IN} -filter Lanczos -resize 160x {TMP}/theirs.ppm"
  "resize-160-bilinear-vips|$pix resize {IN} 160 0 1 --repeat 1 --out {TMP}/ours.ppm|vips resize {IN} {TMP}/theirs.ppm 0.0266667 --kernel linear"
  "resize-160-bilinear-im|$pix resize {IN} 160 0 1 --repeat 1 --out {TMP}/ours.ppm|convert {IN} -filter Triangle -resize 160x {TMP}/theirs.ppm"
  # HSLvar(30, 20, 10) against -modulate (lightness 110 %, saturation 120 %, hue +30 degrees) and
  # the automatic histogram equalisation against -equalize, e.g. bench/compare.sh 'hsl-*' photo24.jpg.
  "hsl-modulate-im|$pix hsl {IN} --op hslvar --params 30,20,10 --repeat 1 --out {TMP}/ours.ppm|convert {IN} -modulate 110,120,116.667 {TMP}/theirs.ppm"
  "hsl-equalize-im|$pix hsl {IN} --op autoeq --repeat 1 --out {TMP}/ours.ppm|convert {IN} -equalize {TMP}/theirs.ppm"
  # Effect library on a 24-megapixel picture: unsharp mask and the four-corner blur of radius 4
  # (sigma sqrt(1 + 4 + 9 + 16) = 5.5), auto levels; e.g. bench/compare.sh 'effect-*' @jpeg24
  "effect-unsharp|$pix effect unsharp {IN} --repeat 1 --out {TMP}/ours.ppm|convert {IN} -unsharp 0x5.5+0.5+0 {TMP}/theirs.ppm"
  "effect-blur|$pix effect blur {IN} --repeat 1 --out {TMP}/ours.ppm|convert {IN} -blur 0x5.5 {TMP}/theirs.ppm"
  "effect-autolevels|$pix effect autolevels {IN} --repeat 1 --out {TMP}/ours.ppm|convert {IN} -auto-level {TMP}/theirs.ppm"
  # JPEG: full decode and 1/8 decode, each side writing the picture as PPM, lossless rotation
  # with comments copied; e.g. bench/compare.sh 'jpeg-*' @jpeg24 (made once, see below).
  "jpeg-decode-djpeg|$pix decode {IN} --repeat 1 --out {TMP}/ours.ppm|djpeg -outfile {TMP}/theirs.ppm {IN}|@best $pix decode {IN} --memory|@tjbench {IN}"
  "jpeg-decode-eighth-djpeg|$pix decode {IN} --scale 8 --repeat 1 --out {TMP}/ours.ppm|djpeg -scale 1/8 -outfile {TMP}/theirs.ppm {IN}|@best $pix decode {IN} --scale 8 --memory|@tjbench {IN} -scale 1/8"
  # The same decodes in process only: our best time against tjbench's (libjpeg-turbo-progs); like
  # tjbench, ours reads the file once before timing and decodes it from memory.
  "jpeg-decode-tjbench|@best $pix decode {IN} --memory|@tjbench {IN}"
  "jpeg-decode-eighth-tjbench|@best $pix decode {IN} --scale 8 --memory|@tjbench {IN} -scale 1/8"
  # Rotation by 45 and -30 degrees (bilinear) and the edge map (window 7, the skew detection's
  # settings) of a 24-megapixel picture; ImageMagick's -canny aborts on pictures this large in
  # the Debian build, so -edge stands beside it. E.g. bench/compare.sh 'rotate-*' photo24.ppm
  "rotate-45-im|$pix rotate {IN} 45 --repeat 1 --out {TMP}/ours.ppm|convert {IN} -rotate 45 {TMP}/theirs.ppm"
  "rotate-m30-im|$pix rotate {IN} -30 --repeat 1 --out {TMP}/ours.ppm|convert {IN} -rotate -30 {TMP}/theirs.ppm"
  "edges-canny-im|$pix edges {IN} --repeat 1 --out {TMP}/ours.pbm|convert {IN} -canny 0x1+10%+30% {TMP}/theirs.pbm"
  "edges-edge-im|$pix edges {IN} --repeat 1 --out {TMP}/ours.pbm|convert {IN} -edge 1 {TMP}/theirs.pgm"
  # Filters of the image-processing component on a 24-megapixel picture: Gaussian blur of radius
  # (sigma) 2, the 3 x 3 median, a 3 x 3 convolution ("Low Pass 2"), and the two automatic
  # enhancements beside -auto-level and -enhance; e.g. bench/compare.sh 'filter-*' @jpeg24
  "filter-gauss-im|$pix filter {IN} gauss --repeat 1 --out {TMP}/ours.ppm|convert {IN} -gaussian-blur 0x2 {TMP}/theirs.ppm"
  "filter-gauss-vips|$pix filter {IN} gauss --repeat 1 --out {TMP}/ours.ppm|vips gaussblur {IN} {TMP}/theirs.ppm 2"
  "filter-median-im|$pix filter {IN} median --repeat 1 --out {TMP}/ours.ppm|convert {IN} -median 3x3 {TMP}/theirs.ppm"
  "filter-convolve-im|$pix filter {IN} convolve --repeat 1 --out {TMP}/ours.ppm|convert {IN} -define convolve:scale=! -convolve '1,2,1,2,4,2,1,2,1' {TMP}/theirs.ppm"
  "filter-ace-im|$pix filter {IN} ace --repeat 1 --out {TMP}/ours.ppm|convert {IN} -auto-level {TMP}/theirs.ppm"
  "filter-msr-im|$pix filter {IN} msr --repeat 1 --out {TMP}/ours.ppm|convert {IN} -enhance {TMP}/theirs.ppm"
  "jpeg-rot90-jpegtran|$pix transform {IN} rot90 --repeat 1 --out {TMP}/ours.jpg|jpegtran -rotate 90 -outfile {TMP}/theirs.jpg {IN}"
  # Camera RAW (libraw-bin): the embedded preview (simple_dcraw -e; dcraw_emu 0.20 has no -e) and the
  # half-size decode, each written out; e.g. bench/compare.sh 'raw-*' @dng24 (made once, see below).
  "raw-preview|$bench raw {IN} --preview --repeat 1 --out {TMP}/ours.ppm|simple_dcraw -e {IN}"
  "raw-half|$bench raw {IN} --half --repeat 1 --out {TMP}/ours.ppm|dcraw_emu -h -Z {TMP}/theirs.ppm {IN}"
  "raw-full|$bench raw {IN} --full --repeat 1 --out {TMP}/ours.ppm|dcraw_emu -Z {TMP}/theirs.ppm {IN}"
  # Thumbnails of 160 pixels through the loader's thumbnail route, written as JPEG: a folder of
  # 24-megapixel JPEGs on all cores against vipsthumbnail run with as many processes as cores, and
  # one file on one core against djpeg -scale 1/8; e.g. bench/compare.sh 'thumbnail-*' @jpeg24dir
  # (a folder made once, see below; {IN} is its first file).
  "thumbnail-folder-vips|$pix thumbnail {DIR}/*.jpg --size 160 --out {TMP}/ours|ls {DIR}/*.jpg | xargs -P $(nproc) -n 1 vipsthumbnail -s 160 -o {TMP}/%s_v.jpg"
  # The file list's worker over a folder with a cold cache against vipsthumbnail with as many
  # processes as cores; e.g. OVIX_THUMB_FILES=200 bench/compare.sh thumbfolder-vips @jpeg24dir
  "thumbfolder-vips|$bench thumbfolder {DIR} --cold-only|ls {DIR}/*.jpg | xargs -P $(nproc) -n 1 vipsthumbnail -s 160 -o {TMP}/%s_v.jpg"
  "thumbnail-file-djpeg|$pix thumbnail {IN} --size 160 --threads 1 --out {TMP}/ours|djpeg -scale 1/8 -outfile {TMP}/theirs.ppm {IN}|@best $pix thumbnail {IN} --size 160 --threads 1 --out {TMP}/ours|@tjbench {IN} -scale 1/8"
  # The same without our process start (some 80 shared libraries to map; djpeg maps a handful): ours is
  # the best in-process time ovixbench reports ("@best"), theirs the whole djpeg command.
  "thumbnail-file-djpeg-inproc|@best $pix thumbnail {IN} --size 160 --threads 1 --out {TMP}/ours|djpeg -scale 1/8 -outfile {TMP}/theirs.ppm {IN}"
  # The view window opening a 24-megapixel JPEG until it is painted fitted in 1920 x 1080 (ours in
  # process: a whole command also waits for the full decode), against the half-size decode;
  # e.g. bench/compare.sh viewopen-djpeg-inproc @jpeg24
  "viewopen-djpeg-inproc|@best $bench viewopen {IN}|djpeg -scale 1/2 -outfile {TMP}/theirs.ppm {IN}"
  # The quick viewer: its window at 1920 x 1080 offscreen, a 24-megapixel JPEG from the request until it
  # is painted fitted, against djpeg -scale 1/2 of the same file; e.g. bench/compare.sh 'qviewopen-*' @jpeg24
  # A batch scheme (longer side 1920, quality 85) over a folder of 100 24-megapixel JPEGs on all
  # cores, against mogrify run with as many processes as cores; e.g. bench/compare.sh batch-mogrify @jpeg24x100
  "batch-mogrify|rm -rf {TMP}/ours && printf '1/1920/1/t=1,Size=0,px=1920/0\\r\\n' > {TMP}/r1920.ovcbat && $bench batch {TMP}/r1920.ovcbat {DIR} {TMP}/ours|ls {DIR}/*.jpg | xargs -P $(nproc) -n 1 mogrify -path {TMP} -resize 1920x1920 -quality 85"
  "qviewopen-djpeg|$bench qviewopen {IN} --repeat 1 --out {TMP}/ours.ppm|djpeg -scale 1/2 -outfile {TMP}/theirs.ppm {IN}"
  "qviewopen-djpeg-inproc|@best $bench qviewopen {IN}|djpeg -scale 1/2 -outfile {TMP}/theirs.ppm {IN}"
  # Big pictures in the quick viewer (any type; photo-like PNGs of 48 and 100 megapixels,
  # interlaced or with alpha, or a picture over the bitmap cap): first paint fitted in 1920 x 1080 against feh showing it scaled
  # down in a 1920 x 1080 window and quitting (on an Xvfb display of its own when there is none),
  # against vipsthumbnail's 1920 x 1080 copy, and against ImageMagick's; MEM=1 adds each side's
  # peak memory. E.g. MEM=1 bench/compare.sh 'qviewopen-big-*' /tmp/png100.png 3
  "qviewopen-big-feh|$bench qviewopen {IN} --repeat 1|feh -. -g 1920x1080 --on-last-slide quit -D 0.01 {IN}|@best $bench qviewopen {IN}|feh -. -g 1920x1080 --on-last-slide quit -D 0.01 {IN}"
  "qviewopen-big-vips|@best $bench qviewopen {IN}|vipsthumbnail -s 1920x1080 -o {TMP}/theirs.ppm {IN}"
  "qviewopen-big-im|@best $bench qviewopen {IN}|convert {IN} -resize 1920x1080 {TMP}/theirs.ppm"
  # Next from a picture to the following one while the banner is still making the neighbours'
  # thumbnails (FILE: the first picture of a folder of big ones), against feh stepping through
  # the same two pictures; e.g. bench/compare.sh qviewstep-feh /tmp/steps/a.jpg
  "qviewstep-feh|@best $bench qviewopen {IN} --step|feh -. -g 1920x1080 --on-last-slide quit -D 0.01 {IN} {NEXT}"
  # The view window: from the request until the picture is painted fitted in 1920 x 1080, and
  # until the whole picture is held (MEM=1: the peak); e.g. bench/compare.sh 'viewopen-big-*' big.png
  "viewopen-big-feh|$bench viewopen {IN} --repeat 1|feh -. -g 1920x1080 --on-last-slide quit -D 0.01 {IN}|@best $bench viewopen {IN}|feh -. -g 1920x1080 --on-last-slide quit -D 0.01 {IN}"
  "viewopen-big-im|@best $bench viewopen {IN}|convert {IN} -resize 1920x1080 {TMP}/theirs.ppm"
  "viewopen-big-vips|$bench viewopen {IN} --repeat 1|vipsthumbnail -s 1920x1080 -o {TMP}/theirs.ppm {IN}|@best $bench viewopen {IN}|vipsthumbnail -s 1920x1080 -o {TMP}/theirs.ppm {IN}"
  # The program Ovix started with a picture (Ovix FILE), from the command until the picture is
  # painted in the view window: OVIX_STARTUP_TRACE=quit ends it there (the trace's steps go to
  # stderr, e.g. OVIX_STARTUP_TRACE=1 build/bin/Ovix photo.jpg); a settings folder of its own
  # (fresh in the first run, used in the others) and a mailbox folder of its own, on the X
  # display feh uses. E.g. MEM=1 bench/compare.sh 'ovixfile-*' @jpeg12 (or @png12)
  "ovixfile-feh|XDG_CONFIG_HOME={TMP}/cfg XDG_RUNTIME_DIR={RUN} OVIX_STARTUP_TRACE=quit timeout 120 $build/bin/Ovix {IN}|feh -. -g 1920x1080 --on-last-slide quit -D 0.01 {IN}"
  "ovixfile-vips|XDG_CONFIG_HOME={TMP}/cfg XDG_RUNTIME_DIR={RUN} OVIX_STARTUP_TRACE=quit timeout 120 $build/bin/Ovix {IN}|vipsthumbnail -s 1920x1080 -o {TMP}/theirs.ppm {IN}"
  # The same for the quick viewer (OvixQView FILE).
  "qviewfile-feh|XDG_CONFIG_HOME={TMP}/cfg XDG_RUNTIME_DIR={RUN} OVIX_STARTUP_TRACE=quit timeout 120 $build/bin/OvixQView {IN}|feh -. -g 1920x1080 --on-last-slide quit -D 0.01 {IN}"
  # A second Ovix FILE handed over to a running Ovix (started once for the case, showing FILE's
  # folder), from the command until the running one has painted the picture (its trace says so).
  "ovixhandover-feh|@handover $build/bin/Ovix {IN}|feh -. -g 1920x1080 --on-last-slide quit -D 0.01 {IN}"
)

best_ms() {  # best wall time of RUNS runs of a shell command, in ms
  local cmd="$1" runs="$2" best="" t0 t1 ms
  if [[ "$cmd" == "@tjbench "* ]]; then
    # Quiet rows: format, (TD), colour space, subsampling, width, height, transform, ratio,
    # decompression; the rate is megapixels of the whole picture a second.
    command -v tjbench >/dev/null || { echo "FAILED: tjbench missing (libjpeg-turbo-progs)" >&2; return 1; }
    for _ in $(seq "$runs"); do
      ms=$(tjbench ${cmd#@tjbench } -nowrite -quiet -benchtime 1 -warmup 0.3 2>/dev/null | awk '
        $2 == "(TD)" || $2 == "(BU)" { w = $5; h = $6; d = $9 }
        END { if (d + 0 > 0) printf "%.3f\n", w * h / 1000 / d }')
      [ -n "$ms" ] || { echo "FAILED: $cmd" >&2; return 1; }
      best=$(awk -v a="$ms" -v b="$best" 'BEGIN { print (b == "" || a + 0 < b + 0) ? a : b }')
    done
    awk -v b="$best" 'BEGIN { printf "%d\n", b + 0.5 }'
    return 0
  fi
  if [[ "$cmd" == "@best "* ]]; then  # the best time an ovixbench command reports over RUNS runs
    best=$(bash -c "${cmd#@best } --repeat $runs" 2>/dev/null | sed -n 's/.*: best \([0-9.]*\) ms.*/\1/p' | head -n 1)
    [ -n "$best" ] || { echo "FAILED: $cmd" >&2; return 1; }
    awk -v b="$best" 'BEGIN { printf "%d\n", b + 0.5 }'
    return 0
  fi
  if [[ "$cmd" == "@handover "* ]]; then  # a second start handing a picture to the running program
    cmd="bash $tmp/handover.sh ${cmd#@handover }"
  fi
  for _ in $(seq "$runs"); do
    t0=$(date +%s%N); bash -c "$cmd" >/dev/null 2>&1 || { echo "FAILED: $cmd" >&2; return 1; }; t1=$(date +%s%N)
    ms=$(( (t1 - t0) / 1000000 ))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  echo "$best"
}

if [ "${1:-}" = "list" ] || [ $# -lt 2 ]; then
  echo "usage: $0 CASE FILE [RUNS]; cases:"; for c in "${CASES[@]}"; do echo "  ${c%%|*}"; done
  exit 0
fi
want="$1"; in="$2"; runs="${3:-5}"
# FILE @jpeg24: a 6000 x 4000 photo-like JPEG (plasma and noise, 4:2:0, quality 92), made once
# with ImageMagick and kept in the cache folder.
if [ "$in" = "@jpeg24" ]; then
  cache="${OVIX_BENCH_CACHE:-${TMPDIR:-/tmp}/ovixbench-cache}"
  mkdir -p "$cache"; in="$cache/jpeg24.jpg"
  [ -s "$in" ] || convert -size 6000x4000 -seed 7 plasma:fractal -attenuate 0.3 +noise Gaussian \
    -sampling-factor 2x2 -quality 92 "$in"
fi
# FILE @jpeg12 / @png12: a 4000 x 3000 photo-like JPEG (4:2:0, quality 92) and the same picture as
# PNG, made once.
if [ "$in" = "@jpeg12" ] || [ "$in" = "@png12" ]; then
  cache="${OVIX_BENCH_CACHE:-${TMPDIR:-/tmp}/ovixbench-cache}"
  mkdir -p "$cache"
  [ -s "$cache/jpeg12.jpg" ] || convert -size 4000x3000 -seed 7 plasma:fractal -attenuate 0.3 +noise Gaussian \
    -sampling-factor 2x2 -quality 92 "$cache/jpeg12.jpg"
  [ -s "$cache/png12.png" ] || convert "$cache/jpeg12.jpg" "$cache/png12.png"
  [ "$in" = "@jpeg12" ] && in="$cache/jpeg12.jpg" || in="$cache/png12.png"
fi
# FILE @dng24: a synthetic 6000 x 4000 16-bit DNG with a JPEG preview, made once by ovixbench.
if [ "$in" = "@dng24" ]; then
  cache="${OVIX_BENCH_CACHE:-${TMPDIR:-/tmp}/ovixbench-cache}"
  mkdir -p "$cache"; in="$cache/dng24.dng"
  [ -s "$in" ] || "$bench" raw --make-dng "$in"
fi
# FILE @jpeg24dir: a folder of OVIX_THUMB_FILES (16) 6000 x 4000 photo-like JPEGs, made once from
# @jpeg24 with ImageMagick (each turned in hue and rolled, so no two are alike). A folder as FILE
# serves as it is. {DIR} is the folder, {IN} its first JPEG.
dir=""
# FILE @jpeg24x100: a folder of 100 copies of @jpeg24, made once.
if [ "$in" = "@jpeg24x100" ]; then
  cache="${OVIX_BENCH_CACHE:-${TMPDIR:-/tmp}/ovixbench-cache}"
  mkdir -p "$cache/jpeg24x100"; src="$cache/jpeg24.jpg"
  [ -s "$src" ] || convert -size 6000x4000 -seed 7 plasma:fractal -attenuate 0.3 +noise Gaussian \
    -sampling-factor 2x2 -quality 92 "$src"
  for i in $(seq -w 1 100); do [ -s "$cache/jpeg24x100/photo$i.jpg" ] || cp "$src" "$cache/jpeg24x100/photo$i.jpg"; done
  in="$cache/jpeg24x100"
fi
if [ "$in" = "@jpeg24dir" ]; then
  cache="${OVIX_BENCH_CACHE:-${TMPDIR:-/tmp}/ovixbench-cache}"
  dir="$cache/jpeg24dir"; mkdir -p "$dir"
  src="$cache/jpeg24.jpg"
  [ -s "$src" ] || convert -size 6000x4000 -seed 7 plasma:fractal -attenuate 0.3 +noise Gaussian \
    -sampling-factor 2x2 -quality 92 "$src"
  for i in $(seq -w 1 "${OVIX_THUMB_FILES:-16}"); do
    f="$dir/photo$i.jpg"
    [ -s "$f" ] || convert "$src" -modulate 100,100,$((100 + 10#$i * 11 % 100)) -roll +$((10#$i * 173))+$((10#$i * 97)) \
      -sampling-factor 2x2 -quality 92 "$f"
  done
  in="$(ls "$dir"/*.jpg | head -n 1)"
elif [ -d "$in" ]; then
  dir="$in"; in="$(ls "$dir"/*.jpg | head -n 1)"
fi
# The programs' own start cases run the programs alone.
case "$want" in ovixfile-*|qviewfile-*|ovixhandover-*) ;; *)
[ -x "$bench" ] || { echo "build ovixbench first: cmake -S $root -B $build -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build $build --target ovixbench" >&2; exit 1; }
esac
# feh needs a display: an Xvfb of its own when there is none.
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null; then
  for n in $(seq 91 120); do
    [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1920x1080x24 >/dev/null 2>&1 &
    xvfb=$!
    export DISPLAY=":$n"
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
    break
  done
fi
# {NEXT}: the file after FILE in its folder (by name).
next="$(ls "$(dirname "$in")" | sort | grep -A1 -xF "$(basename "$in")" | tail -n +2 | head -n 1)"
[ -z "$next" ] || next="$(dirname "$in")/$next"
# The running program a hand-over goes to: PROGRAM FILE started once with its trace on, in
# the same settings and mailbox folders, its picture painted before the first hand-over.
handover_names=6
start_running() {  # PROGRAM FILE: FILE under several names, the program showing the first
  [ -n "$running" ] && return 0
  local prog="${1% *}" file="${1##* }" i
  mkdir -p "$tmp/handover"; echo 0 > "$tmp/handover.n"
  for i in $(seq 0 "$handover_names"); do
    ln -f "$file" "$tmp/handover/$i.${file##*.}" 2>/dev/null || cp "$file" "$tmp/handover/$i.${file##*.}"
  done
  XDG_CONFIG_HOME="$tmp/cfg" XDG_RUNTIME_DIR="$run" OVIX_STARTUP_TRACE=1 "$prog" "$tmp/handover/0.${file##*.}" \
    2>"$tmp/running.log" >/dev/null &
  running=$!
  # One hand-over: the next name of FILE, until the running program has painted it.
  cat >"$tmp/handover.sh" <<EOS
n=\$(cat "$tmp/handover.n"); echo \$((n + 1)) >"$tmp/handover.n"
f="$tmp/handover/\$((n % $handover_names + 1)).${file##*.}"
seen=\$(grep -c 'first paint of the handed-over' "$tmp/running.log")
XDG_CONFIG_HOME="$tmp/cfg" XDG_RUNTIME_DIR="$run" "\$1" "\$f" || exit 1
for _ in \$(seq 60000); do
  [ \$(grep -c 'first paint of the handed-over' "$tmp/running.log") -gt \$seen ] && exit 0; sleep 0.001
done
exit 1
EOS
  for _ in $(seq 600); do grep -qs 'start folder listed' "$tmp/running.log" && return 0; sleep 0.1; done
  echo "FAILED: the running program did not start" >&2; return 1
}
peak_mb() {  # peak resident memory of one run of a shell command, in MB
  local cmd="$1" kb
  [[ "$cmd" == "@handover "* ]] && cmd="bash $tmp/handover.sh ${cmd#@handover }"
  [[ "$cmd" == "@"* ]] && { cmd="${cmd#@best }"; cmd="${cmd#@tjbench }"; }
  /usr/bin/time -v -o "$tmp/time.txt" bash -c "$cmd" >/dev/null 2>&1 || true
  kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$tmp/time.txt" | tail -n 1)
  awk -v k="${kb:-0}" 'BEGIN { printf "%d", k / 1024 + 0.5 }'
}
found=0
for c in "${CASES[@]}"; do
  IFS='|' read -r name ours theirs ours_in theirs_in <<<"$c"
  case "$name" in $want) ;; *) continue ;; esac
  found=1
  fill() { local t="${1//\{IN\}/$in}"; t="${t//\{TMP\}/$tmp}"; t="${t//\{RUN\}/$run}"; t="${t//\{NEXT\}/$next}"; echo "${t//\{DIR\}/$dir}"; }
  report() {  # LABEL OURS THEIRS
    local a b ratio tool="${3#@}"
    a=$(best_ms "$2" "$runs"); b=$(best_ms "$3" "$runs")
    ratio=$(awk -v a="$a" -v b="$b" 'BEGIN { if (b == 0) b = 1; printf "%.2f", a / b }')
    printf '%-28s ours %6d ms   theirs %6d ms   ratio %s   (%s)\n' "$1" "$a" "$b" "$ratio" "${tool%% *}"
    if [ "${MEM:-0}" = 1 ]; then
      a=$(peak_mb "$2"); b=$(peak_mb "$3")
      printf '%-28s ours %6d MB   theirs %6d MB   ratio %s\n' "  peak memory" "$a" "$b" \
        "$(awk -v a="$a" -v b="$b" 'BEGIN { if (b == 0) b = 1; printf "%.2f", a / b }')"
    fi
  }
  # Started here, not in the timing's subshell: the program outlives the runs.
  o="$(fill "$ours")"
  if [[ "$o" == "@handover "* ]]; then start_running "${o#@handover }" || exit 1; fi
  report "$name" "$o" "$(fill "$theirs")"
  [ -z "$ours_in" ] || report "  in process" "$(fill "$ours_in")" "$(fill "$theirs_in")"
done
[ "$found" = 1 ] || { echo "no case named $want" >&2; exit 1; }
