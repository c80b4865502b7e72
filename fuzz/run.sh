#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each for a
# given time, seeded with the files of tests/data (and of fuzz/seeds/<target>
# for the parsers of texts and settings). Findings go to
# build-fuzz/findings/<target>/; the corpus grows in build-fuzz/corpus/<target>/.
#   fuzz/run.sh [SECONDS] [TARGET...]      e.g. fuzz/run.sh 120 gif_picture tiff
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
secs="${1:-60}"; shift || true
build="${OVIX_FUZZ_BUILD:-$root/build-fuzz}"
bash "$root/tools/setup.sh"
# clang is needed here only, so the suite's own set-up does not install it.
if ! command -v clang >/dev/null && ! command -v clang-14 >/dev/null; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends clang-14
fi
cc="${CC:-$(command -v clang || command -v clang-14)}"
cxx="${CXX:-$(command -v clang++ || command -v clang++-14)}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOVIX_FUZZ=ON \
  -DOVIX_TESTS=OFF -DOVIX_BENCH=OFF -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(dispatcher_format dispatcher_content png_codec png_picture gif_picture animgif wbmp bmp tiff exif_iptc exif_blocks
           plugin_package
           sgi_reader autodesk_reader halo_reader rla_reader psp_reader photocd_reader portable_map_reader tiff_reader
           ico pnm tga pcx_dcx jpeg2000 psd metafile dib_import thumbnail_cache archive_lister
           web_command notice_file update_list album_reply search_reply web_album_reply calendar_descriptor frame_descriptor
           stamp_descriptor layer_file skin_file effect_settings hand_over)
fi
cmake --build "$build" -j3 --target "${targets[@]/#/fuzz_}"

seeds() {  # files of tests/data that suit a target
  case "$1" in
    png_*) find "$root/tests/data" -name '*.png' ;;
    gif_*|animgif) find "$root/tests/data" -name '*.gif' ;;
    wbmp) find "$root/tests/data" -name '*.wbmp' ;;
    bmp) find "$root/tests/data" -name '*.bmp' ;;
    tiff|tiff_reader) find "$root/tests/data" -name '*.tif*' ;;
    psp_reader) find "$root/tests/data" -name '*.psp' ;;
    portable_map_reader|pnm) find "$root/tests/data" \( -name '*.pbm' -o -name '*.pgm' -o -name '*.ppm' \) ;;
    halo_reader|autodesk_reader) find "$root/tests/data" \( -name '*.cut' -o -name '*.cel' -o -name '*.pic' -o -name '*.bin' \) ;;
    tga) find "$root/tests/data" -name '*.tga' ;;
    psd) find "$root/tests/data" -name '*.psd' ;;
    metafile) find "$root/tests/data" \( -name '*.wmf' -o -name '*.emf' \) ;;
    dib_import) find "$root/tests/data" \( -name '*.bmp' -o -name '*.dib' \) ;;
    archive_lister) find "$root/tests/data" \( -name '*.zip' -o -name '*.rar' -o -name '*.7z' \) ;;
    exif_iptc) find "$root/tests/data" \( -name '*.jpg' -o -name '*.tif*' \) ;;
    exif_blocks) find "$root/fuzz/seeds/$1" -type f; find "$root/tests/data" -name '*.jpg' ;;
    plugin_package) find "$root/tests/data" -name '*.ovpet' ;;
    notice_file) find "$root/fuzz/seeds/$1" "$root/tests/data/notices" -type f ;;
    frame_descriptor) find "$root/fuzz/seeds/$1" -type f; find "$root/tests/data/hostile" -type f -name '*.ini' ;;
    web_command|update_list|album_reply|search_reply|web_album_reply|calendar_descriptor|stamp_descriptor|\
    layer_file|skin_file|effect_settings|hand_over) find "$root/fuzz/seeds/$1" -type f ;;
    *) find "$root/tests/data" -type f ! -name '*.md' ;;
  esac
}

export QT_QPA_PLATFORM=offscreen
status=0
for t in "${targets[@]}"; do
  corpus="$build/corpus/$t"; findings="$build/findings/$t"
  mkdir -p "$corpus" "$findings"
  seeds "$t" | while read -r f; do cp -n "$f" "$corpus/" 2>/dev/null || true; done
  echo "== $t: $secs s"
  # Leaks of third-party libraries are suppressed as in the tests; libwmf's are
  # only named with the slow unwinder.
  asan="detect_leaks=1:allocator_may_return_null=1"
  [ "$t" = metafile ] && asan="$asan:fast_unwind_on_malloc=0"
  ASAN_OPTIONS="$asan" LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0" \
    "$build/fuzz/fuzz_$t" -max_total_time="$secs" -rss_limit_mb=2048 -timeout=10 -max_len=65536 \
    -artifact_prefix="$findings/" "$corpus" 2>"$build/findings/$t.log" || { status=1; echo "   finding: see $findings/ and $build/findings/$t.log"; }
done
exit $status
