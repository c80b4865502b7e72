#!/bin/sh
# Regenerates core/uZyLunarTables.inc from liblunar-date (package liblunar-date-dev).
set -e
here=$(dirname "$0")
out=$(mktemp -d)
cc "$here/gen_lunar_tables.c" -o "$out/gen" $(pkg-config --cflags --libs lunar-date-3.0 glib-2.0 gobject-2.0)
"$out/gen" > "$here/../../core/uZyLunarTables.inc"
rm -rf "$out"
