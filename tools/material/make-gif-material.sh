#!/bin/sh
# Makes the stock material of the GIF tools with ImageMagick: the animated
# stickers of "动画涂鸦" (gif/Effect) and the flashing styles of "非主流闪图"
# (gif/frm). Run once from the source root; the results are committed.
set -eu
G=animation/data/gif
IM="convert"

# ---- animated stickers: full-size frames on a transparent ground, each
# frame cleared before the next (no partial alpha: GIF keeps one colour clear)
S="$G/Effect/可爱"
mkdir -p "$S"
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT

# A star that twinkles: 4 frames, its size 100, 80, 60 and 80 percent.
$IM -size 64x64 xc:none +antialias -fill '#ffd400' -stroke '#e07000' -strokewidth 3 \
    -draw 'polygon 32,3 39,24 61,24 43,37 50,59 32,46 14,59 21,37 3,24 25,24' "$T/star.png"
for P in 100 80 60; do
    $IM "$T/star.png" -filter point -resize "$P%" -background none -gravity center -extent 64x64 "$T/star$P.png"
done
$IM -dispose Background -delay 15 "$T/star100.png" "$T/star80.png" "$T/star60.png" "$T/star80.png" \
    -loop 0 +repage -strip "$S/star.gif"

# A heart that beats: 3 frames, its size 100, 85 and 70 percent.
# A dark heart with a red one 2 pixels inside it.
$IM -size 64x64 xc:none +antialias \
    -fill '#9c0010' -draw 'circle 20,22 20,6' -draw 'circle 44,22 44,6' -draw 'polygon 5,27 32,60 59,27 32,18' \
    -fill '#e8202a' -draw 'circle 20,22 20,8' -draw 'circle 44,22 44,8' -draw 'polygon 8,28 32,57 56,28 32,20' \
    "$T/heart.png"
for P in 100 85 70; do
    $IM "$T/heart.png" -filter point -resize "$P%" -background none -gravity center -extent 64x64 "$T/heart$P.png"
done
$IM -dispose Background -delay 20 "$T/heart100.png" "$T/heart85.png" "$T/heart70.png" \
    -loop 0 +repage -strip "$S/heart.gif"

# ---- flashing styles: numbered frame blocks in the ANSI code page; each
# block prepares a picture, applies an effect (or a transition frame from
# 400 on) and appends it when Save=1
F="$G/frm/Local"
mkdir -p "$F"
# The photo, its grey copy, the photo again, its negative.
cat > "$F/blink.txt" <<'X'
FrameNum=4
[Frame1]
SrcBmp=0
Eff=0
Interval=30
Save=1
[/Frame1]
[Frame2]
SrcBmp=0
Eff=2
Interval=12
Save=1
[/Frame2]
[Frame3]
SrcBmp=0
Eff=0
Interval=12
Save=1
[/Frame3]
[Frame4]
SrcBmp=0
Eff=14
Interval=8
Save=1
[/Frame4]
X
# The photo fading toward white and back: cross-fade frames (transition 45)
# at progress 40 and 80 toward a white picture.
cat > "$F/flash.txt" <<'X'
FrameNum=4
[Frame1]
SrcBmp=0
Eff=0
Interval=40
Save=1
[/Frame1]
[Frame2]
SrcBmp=0
UseBmp=2
UseColor=clWhite
Eff=445
Params=10,40
Interval=6
Save=1
[/Frame2]
[Frame3]
SrcBmp=0
UseBmp=2
UseColor=clWhite
Eff=445
Params=10,80
Interval=6
Save=1
[/Frame3]
[Frame4]
SrcBmp=0
UseBmp=2
UseColor=clWhite
Eff=445
Params=10,40
Interval=6
Save=1
[/Frame4]
X
