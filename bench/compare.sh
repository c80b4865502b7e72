#!/usr/bin/env bash
# Runs ovixbench beside the public tools on the same input, in one run, and prints
# each ratio (our time / their time; below 1 means we are faster).
#   bench/compare.sh CASE FILE [RUNS]     e.g. bench/compare.sh gbk big.txt
#   bench/compare.sh list
#   MEM=1 bench/compare.sh 'screen-*' @set 5   the programs' starts as seen on the screen, a table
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
running=""; xvfb=""; bus=""
cleanup() {
  set +e
  [ -z "$running" ] || kill "$running" 2>/dev/null; [ -z "${wm:-}" ] || kill "$wm" 2>/dev/null
  [ -z "$bus" ] || kill "$bus" 2>/dev/null
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null; rm -rf "$tmp"
}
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
  # A picture turned right and saved over a copy of itself (ours: the browser's turn of the file, and
  # a batch scheme of one right turn, each copying the file first) against vips rot saving at the
  # level ours takes by default (PNG 4); e.g. MEM=0 bench/compare.sh 'turnsave-*' @png16-48 1
  "turnsave-file-vips|$bench turnsave {IN} --via file --out {TMP}|vips rot {IN} '{TMP}/theirs.png[compression=4]' d90"
  "turnsave-batch-vips|$bench turnsave {IN} --via batch --out {TMP}|vips rot {IN} '{TMP}/theirs.png[compression=4]' d90"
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
  # On the screen: both sides timed by ovixpoll (bench/) from the launch until the marker at the
  # picture's centre shows at the screen's centre; it then ends the program, so no quit is
  # counted. FILE is a marked picture: @FORM-MP (FORM jpeg, png, png-rgba, png-interlaced,
  # png16; MP 3, 12, 24 or 48; also @jpeg-400, 20000 x 20000), or @set for a table of the forms
  # and sizes in SET (default every form at 3, 12 and 24 MP). Each picture lies in a folder of
  # its own. MEM=1 adds each side's peak resident memory, taken in one more run once the
  # program has gone idle after the picture showed (the view window then holds the whole
  # picture). Each run times each side twice, its picture first dropped from the page cache
  # (cold) and then at once again (warm), and bench/qtfloor beside them, so that a row gives
  # ours minus the toolkit's floor in the same run. E.g. MEM=1 bench/compare.sh 'screen-*' @set 5
  "screen-ovix-feh|@poll XDG_CONFIG_HOME={TMP}/cfg XDG_RUNTIME_DIR={RUN} $build/bin/Ovix {IN}|@poll feh -F {IN}"
  "screen-qview-feh|@poll XDG_CONFIG_HOME={TMP}/cfg XDG_RUNTIME_DIR={RUN} $build/bin/OvixQView {IN}|@poll feh -F {IN}"
  # A second Ovix FILE handed to a running Ovix (started once, in the same folders), until the
  # running one shows the picture; after each run it is handed a plain picture of another
  # colour, so that the marker is off the screen at the next launch of either side.
  "screen-handover-feh|@pollhandover $build/bin/Ovix {IN}|@poll feh -F {IN}"
  # The toolkit's floor: a bare widgets window filling the screen in the marker colour (bench/
  # qtfloor, no picture read), beside feh showing FILE; no start of ours can be faster.
  "screen-floor-feh|@poll $build/bench/qtfloor ff00ff {IN}|@poll feh -F {IN}"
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
cache="${OVIX_BENCH_CACHE:-${TMPDIR:-/tmp}/ovixbench-cache}"
# The marked pictures of the screen cases: photo-like (plasma and noise, kept at 16 bits) with a
# solid band of the marker colour at the centre, 12 % of the shorter side high and 36 % of the
# width wide (the view window's picture area lies left of the screen's centre, by some 130
# pixels). marked FORM-MP makes one once (in a folder of its own) and prints its path.
mark=ff00ff
marked() {
  local form="${1%-*}" mp="${1##*-}" size w h s b base dir out
  case "$mp" in 3) size=2000x1500 ;; 12) size=4000x3000 ;; 24) size=6000x4000 ;; 48) size=8000x6000 ;;
    400) size=20000x20000 ;; *) echo "no marked picture of $mp MP" >&2; return 1 ;; esac
  w=${size%x*}; h=${size#*x}
  dir="$cache/marked/$1"
  case "$form" in jpeg) out="$dir/pic.jpg" ;; png|png-rgba|png-interlaced|png16) out="$dir/pic.png" ;;
    *) echo "no marked picture form $form" >&2; return 1 ;; esac
  [ -s "$out" ] && { echo "$out"; return 0; }
  mkdir -p "$dir" "$cache/marked/base"
  # One thread: ImageMagick's spinning threads crawl on a busy machine.
  local -x MAGICK_THREAD_LIMIT=1
  if [ "$mp" = 400 ]; then
    # Scaled up tenfold from a 2000 x 2000 one by vips, which streams (ImageMagick would hold it whole).
    base="$cache/marked/base/2000x2000.png"
    [ -s "$base" ] || convert -size 2000x2000 -seed 7 plasma:fractal -attenuate 0.3 +noise Gaussian \
      -fill "#$mark" -draw "rectangle 640,880 1359,1119" -depth 8 "$base"
    [ "$form" = jpeg ] || { echo "the 400 MP picture is a JPEG" >&2; return 1; }
    vips resize "$base" "$out.tmp.jpg[Q=92,subsample-mode=on,strip]" 10 >&2 && mv "$out.tmp.jpg" "$out"
    echo "$out"; return 0
  fi
  base="$cache/marked/base/$size.miff"
  s=$(( (w < h ? w : h) * 12 / 100 )); b=$(( w * 36 / 100 ))
  if [ ! -s "$base" ]; then
    convert -size "$size" -seed 7 plasma:fractal -attenuate 0.3 +noise Gaussian \
      -fill "#$mark" -draw "rectangle $(( (w - b) / 2 )),$(( (h - s) / 2 )) $(( (w + b) / 2 - 1 )),$(( (h + s) / 2 - 1 ))" \
      -depth 16 "$base.tmp.miff" && mv "$base.tmp.miff" "$base" || return 1
  fi
  case "$form" in
    jpeg) convert "$base" -sampling-factor 2x2 -quality 92 "$out.tmp.jpg" ;;
    png) convert "$base" -depth 8 "PNG24:$out.tmp.png" ;;
    png-interlaced) convert "$base" -depth 8 -interlace PNG "PNG24:$out.tmp.png" ;;
    png16) convert "$base" -depth 16 "PNG48:$out.tmp.png" ;;
    # The left quarter half transparent, the top left corner of it clear; the rest opaque.
    png-rgba) convert "$base" -depth 8 \( -size "$size" xc:white -fill gray50 -draw "rectangle 0,0 $(( w / 4 - 1 )),$(( h - 1 ))" \
        -fill black -draw "rectangle 0,0 $(( w / 8 - 1 )),$(( h / 4 - 1 ))" \) -alpha off -compose CopyOpacity -composite \
        "PNG32:$out.tmp.png" ;;
  esac || return 1
  mv "$out.tmp.${out##*.}" "$out"
  echo "$out"
}
set_rows=""
if [ "$in" = "@set" ]; then
  set_rows="${SET:-jpeg-3 png-3 png-rgba-3 png-interlaced-3 png16-3 jpeg-12 png-12 png-rgba-12 png-interlaced-12 png16-12 jpeg-24 png-24 png-rgba-24 png-interlaced-24 png16-24}"
  in="$(marked "${set_rows%% *}")" || exit 1
elif [[ "$in" =~ ^@(jpeg|png|png-rgba|png-interlaced|png16)-[0-9]+$ ]]; then
  set_rows="${in#@}"
  in="$(marked "${in#@}")" || exit 1
fi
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
case "$want" in ovixfile-*|qviewfile-*|ovixhandover-*|screen-*) ;; *)
[ -x "$bench" ] || { echo "build ovixbench first: cmake -S $root -B $build -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build $build --target ovixbench" >&2; exit 1; }
esac
# feh needs a display: an Xvfb of its own when there is none (always for the screen cases,
# which read the screen: nothing else may show on it).
case "$want" in screen-*) unset DISPLAY ;; esac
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
# The screen cases run under a light window manager when one is installed (openbox, with a
# settings folder of its own): without one the quick viewer's maximised window keeps its normal
# size. Every side then shows the picture in a window filling the screen (feh -F full screen).
wm=""
case "$want" in screen-*)
  if command -v openbox >/dev/null; then
    mkdir -p "$tmp/wm"
    XDG_CONFIG_HOME="$tmp/wm" openbox >/dev/null 2>&1 &
    wm=$!
    for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done
  else
    echo "no window manager (openbox): the quick viewer's window will not fill the screen" >&2
  fi
esac
# A desktop session has a D-Bus session bus, which Qt programs connect to at their first
# window (menu bar, accessibility): the screen cases get one of their own when there is none,
# since without it Qt tries to launch one at each start, which no desktop user pays.
case "$want" in screen-*)
  if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && command -v dbus-daemon >/dev/null; then
    { read -r addr; read -r bus; } < <(dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null)
    [ -n "$addr" ] && export DBUS_SESSION_BUS_ADDRESS="$addr"
  fi
esac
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
# The screen cases. ovixpoll: built with the benchmarks (OVIX_POLL names another).
poll="${OVIX_POLL:-$build/bench/ovixpoll}"
[ -x "$poll" ] || poll="$root/build/bench/ovixpoll"
plain=20a040
poll_once() {  # CMD [--peak]: one run of a screen case's side; prints the poller's lines
  local cmd="$1" extra="${2:-}" prog f n
  if [[ "$cmd" == "@pollhandover "* ]]; then
    prog="${cmd#@pollhandover }"; prog="${prog%% *}"
    # FILE under a folder of its own each time, so that nothing the running program keeps by
    # name serves it (runs are subshells: the count is kept in a file); then the plain picture,
    # untimed, so that the marker is off the screen for the next launch of either side.
    n=$(( $(cat "$tmp/handover.n" 2>/dev/null || echo 0) + 1 )); echo "$n" >"$tmp/handover.n"
    mkdir -p "$tmp/handover/$n"; f="$tmp/handover/$n/pic.${in##*.}"
    ln -f "$in" "$f" 2>/dev/null || cp "$in" "$f"
    "$poll" --colour "$mark" --may-exit -- env XDG_CONFIG_HOME="$tmp/cfg" XDG_RUNTIME_DIR="$run" \
      "$prog" "$f" 2>>"$tmp/poll.log" || return 1
    "$poll" --colour "$plain" --may-exit -- env XDG_CONFIG_HOME="$tmp/cfg" XDG_RUNTIME_DIR="$run" \
      "$prog" "$tmp/plain/plain.png" >/dev/null 2>>"$tmp/poll.log"
    return
  fi
  eval "set -- ${cmd#@poll }"
  "$poll" --colour "$mark" $extra -- env "$@" 2>>"$tmp/poll.log"
}
start_screen_running() {  # PROGRAM: started once with the plain picture, its windows made
  [ -n "$running" ] && return 0
  mkdir -p "$tmp/plain"
  convert -size 2000x1500 "xc:#$plain" "$tmp/plain/plain.png"
  XDG_CONFIG_HOME="$tmp/cfg" XDG_RUNTIME_DIR="$run" OVIX_STARTUP_TRACE=1 "$1" "$tmp/plain/plain.png" \
    2>"$tmp/running.log" >/dev/null &
  running=$!
  "$poll" --colour "$plain" --wait >/dev/null || { echo "FAILED: the running program did not show its picture" >&2; return 1; }
  for _ in $(seq 600); do grep -qs 'start folder listed' "$tmp/running.log" && return 0; sleep 0.1; done
  echo "FAILED: the running program did not list its folder" >&2; return 1
}
# The page cache: each side's picture is dropped from it before that side's cold run (GNU dd's
# nocache flag advises the kernel to drop the file's clean pages; sync writes a new picture's
# pages first), and the warm run follows at once, so both sides are timed cold and warm alike.
# The programs' own files stay cached: cold means the picture is read from the disk.
drop_cached() {  # FILE
  sync "$1" 2>/dev/null || true
  dd if="$1" iflag=nocache count=0 status=none 2>/dev/null || { echo "cannot drop $1 from the page cache" >&2; return 1; }
  if command -v fincore >/dev/null && [ "$(fincore -n -b -o RES "$1" 2>/dev/null | tr -d ' ')" != 0 ]; then
    echo "$1 stayed in the page cache: the cold figures are not cold" >&2
  fi
  return 0
}
best_of() { awk -v x="$1" -v y="$2" 'BEGIN { print (y == "" || x + 0 < y + 0) ? x : y }'; }
# The toolkit's floor in the same run: a bare widgets window in the marker colour (no picture).
floor_cmd="@poll $build/bench/qtfloor $mark {IN}"
screen_row() {  # NAME OURS THEIRS [FLOOR]: best of RUNS of each side, alternating; one table row
  local ac="" aw="" bc="" bw="" f="" t ratio ma="-" mb="-" mf="-" load0 load over="-" overmb="-" side
  load0=$(cut -d' ' -f1 /proc/loadavg)
  for _ in $(seq "$runs"); do
    for side in a b; do
      local cmd="$2"; [ "$side" = a ] || cmd="$3"
      drop_cached "$in" || return 1
      t=$(poll_once "$cmd" | head -n 1) && [ -n "$t" ] || { echo "FAILED: $cmd (see below)" >&2; tail -n 3 "$tmp/poll.log" >&2; return 1; }
      if [ "$side" = a ]; then ac=$(best_of "$t" "$ac"); else bc=$(best_of "$t" "$bc"); fi
      t=$(poll_once "$cmd" | head -n 1) && [ -n "$t" ] || { echo "FAILED: $cmd (see below)" >&2; tail -n 3 "$tmp/poll.log" >&2; return 1; }
      if [ "$side" = a ]; then aw=$(best_of "$t" "$aw"); else bw=$(best_of "$t" "$bw"); fi
    done
    if [ -n "${4:-}" ]; then
      t=$(poll_once "$4" | head -n 1) && [ -n "$t" ] || { echo "FAILED: $4 (see below)" >&2; tail -n 3 "$tmp/poll.log" >&2; return 1; }
      f=$(best_of "$t" "$f")
    fi
  done
  if [ "${MEM:-0}" = 1 ]; then
    [[ "$2" == "@pollhandover "* ]] || ma=$(poll_once "$2" --peak | sed -n 's/^peak \([0-9]*\) MB.*/\1/p')
    mb=$(poll_once "$3" --peak | sed -n 's/^peak \([0-9]*\) MB.*/\1/p')
    [ -z "${4:-}" ] || mf=$(poll_once "$4" --peak | sed -n 's/^peak \([0-9]*\) MB.*/\1/p')
  fi
  load=$(cut -d' ' -f1 /proc/loadavg)
  ratio=$(awk -v a="$aw" -v b="$bw" 'BEGIN { if (b == 0) b = 1; printf "%.2f", a / b }')
  [ -z "$f" ] || over=$(awk -v a="$aw" -v f="$f" 'BEGIN { printf "%.0f", a - f }')
  [[ "$ma" == *[0-9]* && "$mf" == *[0-9]* ]] && overmb=$(( ma - mf ))
  local form="${1%-*}" size="${1##*-} MP"
  [ "$1" != file ] || { form="$(basename "$in")"; size=""; }
  printf '%-16s %6s %7.0f %7.0f %7.0f %7.0f %6s %7s %7s %7s %7s %7s %7s %11s\n' "$form" "$size" "$aw" "$ac" "$bw" "$bc" \
    "$ratio" "${f:--}" "$over" "${ma:--}" "${mb:--}" "${mf:--}" "$overmb" "$load0-$load"
}
case "$want" in screen-*)
  [ -x "$poll" ] || { echo "build ovixpoll first: cmake --build $root/build --target ovixpoll (or set OVIX_POLL)" >&2; exit 1; }
  command -v feh >/dev/null || { echo "feh is missing" >&2; exit 1; }
  [ -n "$set_rows" ] || set_rows=file  # FILE as given (it must carry the marker)
  found=0
  for c in "${CASES[@]}"; do
    IFS='|' read -r name ours theirs _ <<<"$c"
    case "$name" in screen-*) ;; *) continue ;; esac
    case "$name" in $want) ;; *) continue ;; esac
    found=1
    echo "$name: best of $runs (ms) warm and cold (the picture dropped from the page cache), warm ratio,"
    echo "  bench/qtfloor's warm start and ours minus it, peak memory (MB, MEM=1) and ours minus the floor's,"
    echo "  1-minute load average at the row's start and end (on $(nproc) processors)"
    printf '%-16s %6s %7s %7s %7s %7s %6s %7s %7s %7s %7s %7s %7s %11s\n' form size ours "cold" feh "cold" ratio floor "-floor" \
      "ours MB" "feh MB" "flr MB" "-flr MB" load
    [[ "$ours" == "@pollhandover "* ]] && { start_screen_running "$(o="${ours#@pollhandover }"; echo "${o%% *}")" || exit 1; }
    for row in $set_rows; do
      if [ "$row" != file ]; then in="$(marked "$row")" || exit 1; fi
      fill() { local t="${1//\{IN\}/$in}"; t="${t//\{TMP\}/$tmp}"; echo "${t//\{RUN\}/$run}"; }
      # Ours beside the floor in the same run (not for the floor's own case).
      floor=""; [[ "$ours" == *"/bench/qtfloor "* ]] || [ ! -x "$build/bench/qtfloor" ] || floor="$(fill "$floor_cmd")"
      screen_row "$row" "$(fill "$ours")" "$(fill "$theirs")" "$floor" || exit 1
    done
    if [ -n "$running" ]; then kill "$running" 2>/dev/null; wait "$running" 2>/dev/null || true; running=""; fi
  done
  [ "$found" = 1 ] || { echo "no case named $want" >&2; exit 1; }
  exit 0
esac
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
