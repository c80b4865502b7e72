#!/bin/sh
# Makes the stock decoration material of the program folder with ImageMagick:
# big-head frames, torn edges, cards, calendars and masks. Run once from the
# source root; the results are committed.
set -eu
D=decorate/data
IM="convert"

# Description files keep their names in the ANSI code page (GBK).
ini() { iconv -f UTF-8 -t GBK > "$1"; }

# ---- big-head frames: a whole picture stretched over the photo. The photo shows
# through the hole, drawn in exact magenta without smoothing (TransColorPos names a
# pixel inside it, so the hole colour is read from the picture itself; the preview
# keys it out). The mask (white shows the photo) covers the hole and fades out over
# the rim around it, so the applied frame gets a smooth edge and no magenta seam.
B="$D/PhotoFrm/BigHead/01趣味"
mkdir -p "$B"
$IM -size 300x400 xc:'#f7c6d9' +antialias \
    -fill '#e26d9b' -draw 'circle 40,40 40,62' -draw 'circle 260,60 260,76' -draw 'circle 60,360 60,380' \
    -draw 'circle 250,350 250,372' -fill '#c2185b' -draw 'ellipse 150,190 111,146 0,360' \
    -fill '#ff00ff' -draw 'ellipse 150,190 105,140 0,360' \
    -strip PNG8:"$B/pink.png"
$IM -size 400x300 xc:'#b3d9f2' +antialias \
    -fill '#ffffff' -draw 'ellipse 70,50 50,22 0,360' -draw 'ellipse 330,260 60,24 0,360' \
    -fill '#1f6fa8' -draw 'roundrectangle 102,32 298,268 36,36' \
    -fill '#ff00ff' -draw 'roundrectangle 110,40 290,260 30,30' \
    -strip PNG8:"$B/sky.png"
$IM -size 300x400 xc:black -fill white -draw 'ellipse 150,190 108,143 0,360' -strip -type grayscale "$B/pink_m.png"
$IM -size 400x300 xc:black -fill white -draw 'roundrectangle 106,36 294,264 33,33' -strip -type grayscale \
    "$B/sky_m.png"
frame_ini() {  # NAME TITLE HOLE_PIXEL [MASK]
    {
        printf '[Title]\nName=%s\nAuthor=Ovix\nVersion=1.0\n[Main]\nFile=%s.png\n' "$2" "$1"
        [ -z "${4:-}" ] || printf 'MaskFile=%s\n' "$4"
        printf 'DirectStretch=1\nTransparent=255,0,255\nTransColorPos=%s\nBlurAmount=1\n' "$3"
    } | ini "$B/$1.ini"
}
frame_ini pink 粉色气泡 150,190 pink_m.png
frame_ini sky 蓝天白云 200,150 sky_m.png
# The list's thumbnails, with the hole in grey as the other frames' (one made from
# the picture would show the magenta).
for N in pink sky; do
    $IM "$B/$N.png" -fill '#c8c8c8' -opaque '#ff00ff' -thumbnail 76x76 -strip -quality 85 "$B/${N}_vs.jpg"
done

# ---- torn edges: white keeps the photo, black takes the fill
E="$D/PhotoEdg/01撕边"
mkdir -p "$E"
$IM -size 400x300 xc:black -fill white -draw 'rectangle 22,22 377,277' -spread 7 -blur 0x1.5 -threshold 50% \
    -strip -type bilevel "$E/torn.png"
$IM -size 400x300 xc:black -fill white -draw 'roundrectangle 26,26 373,273 40,40' -spread 14 -blur 0x5 \
    -threshold 50% -strip -type bilevel "$E/cloud.png"
for N in torn cloud; do
    case $N in torn) T=粗糙撕边 ;; cloud) T=云朵边缘 ;; esac
    ini "$E/$N.ini" <<X
[Title]
Name=$T
Author=Ovix
Version=1.0
[Main]
File=$N.png
MatchWidth=400
X
done

# ---- masks: black shows the photo, white keeps what lies below
M="$D/CalMask/基本形状"
mkdir -p "$M"
$IM -size 200x150 xc:white -fill black -draw 'ellipse 100,75 92,68 0,360' -strip -type bilevel "$M/oval.png"
$IM -size 200x150 xc:white -fill black -draw 'roundrectangle 8,8 191,141 28,28' -strip -type bilevel "$M/round.png"
ini "$M/oval.ini" <<'X'
[Mask]
Name=椭圆
Author=Ovix
File=oval.png
bMaskBorder=0
X
ini "$M/round.ini" <<'X'
[Mask]
Name=圆角
Author=Ovix
File=round.png
bMaskBorder=0
X

# ---- cards
C="$D/Card/01祝福"
mkdir -p "$C"
$IM -size 480x360 xc:'#fff3d6' -fill '#f4a259' -draw 'rectangle 0,0 479,30' -draw 'rectangle 0,330 479,359' \
    -fill '#e84a5f' -draw 'circle 380,90 380,130' -fill '#5b8e7d' -draw 'circle 420,180 420,210' \
    -fill '#f4d35e' -draw 'circle 370,260 370,296' -stroke '#8c5e3c' -strokewidth 2 \
    -draw 'line 380,130 392,320' -draw 'line 420,210 400,320' -draw 'line 370,296 396,320' \
    -stroke none -fill '#ffffff' -draw 'rectangle 34,54 306,306' -strip -colors 32 PNG8:"$C/balloon.png"
$IM -size 272x252 xc:white -fill black -draw 'ellipse 136,126 128,118 0,360' -strip -type bilevel "$C/balloon_m.png"
ini "$C/balloon.ini" <<'X'
[Title]
Name=气球贺卡
Author=Ovix
Version=1.0
[Main]
File=balloon.png
FileMask=balloon_m.png
PicNum=1
Rect_Pic=34,54,306,306
FitRect=0
X
$IM -size 480x360 xc:'#e8f1f2' -fill '#247ba0' -draw 'rectangle 0,0 479,24' \
    -fill '#ffffff' -stroke '#1b998b' -strokewidth 4 -draw 'rectangle 24,48 228,312' -draw 'rectangle 252,48 456,312' \
    -stroke none -fill '#1b998b' -draw 'polygon 240,326 250,344 230,344' -strip -colors 16 PNG8:"$C/pair.png"
ini "$C/pair.ini" <<'X'
[Title]
Name=双图相册
Author=Ovix
Version=1.0
[Main]
File=pair.png
PicNum=2
Rect_Pic=28,52,225,309
FitRect=0
Rect_Pic2=256,52,453,309
FitRect2=0
X

# ---- calendars
K="$D/Calendar/01简约"
mkdir -p "$K"
# calendar NAME SIZE PAPER BAND PANEL RULE BAND_RECT PANEL_RECT RULE_RECT TITLE PIC_RECT MONTHS
# draws NAME.png (paper, a band, the photo panel on it and a rule below) and writes
# NAME.ini; the lines after CalMonthNum (fonts and places) come on standard input.
# MonthHorzVert in [Main] makes the composer take WeekWH from [Main] too; the
# import tells calendars from cards by YearHorzVert. No template has room for the
# zodiac sign (the user's style draws it 180 points high), so none places it.
calendar() {
    $IM -size "$2" xc:"$3" -fill "$4" -draw "rectangle $7" -fill "$5" -draw "rectangle $8" \
        -fill "$6" -draw "rectangle $9" -strip -colors 16 PNG8:"$K/$1.png"
    {
        printf '[Title]\nName=%s\nAuthor=Ovix\nVersion=1.0\n[Main]\nFile=%s.png\nRect_Pic=%s\nFitRect=0\nCalMonthNum=%s\n' \
            "${10}" "$1" "${11}" "${12}"
        cat
    } | ini "$K/$1.ini"
}
calendar month 480x640 '#ffffff' '#dfe7fd' '#cddafd' '#8093f1' '0,0 479,360' '20,20 459,340' '0,360 479,366' \
    单月台历 20,20,460,341 1 <<'X'
Font_Year="Microsoft Sans Serif", 26, [], [clBlack]
Font_Month="Microsoft Sans Serif", 22, [], [clBlack]
LeftTop_Year=360,370
YearHorzVert=0
DrawWeekLineDown=1
MonthHorzVert=0
WeekWH=434,224
[Month1]
LeftTop_Month=24,372
LeftTop_Week=22,408
X
calendar twin 640x480 '#fffdf7' '#f6e7cb' '#e9d3a6' '#c9a66b' '0,0 639,230' '170,14 469,216' '0,230 639,234' \
    双月挂历 170,14,470,217 2 <<'X'
Font_Year="Microsoft Sans Serif", 24, [], [clBlack]
Font_Month="Microsoft Sans Serif", 18, [], [clBlack]
LeftTop_Year=20,20
YearHorzVert=1
MonthHorzVert=0
WeekWH=294,196
[Month1]
LeftTop_Month=20,244
LeftTop_Week=18,272
[Month2]
LeftTop_Month=328,244
LeftTop_Week=326,272
X

# ---- vignette masks of the view window's Lomo presets (multiplied over the picture)
V=viewer/data/Extend/DefPic
mkdir -p "$V"
$IM -size 566x566 radial-gradient:'#ffffff'-'#000000' -gravity center -crop 400x400+0+0 +repage \
    -gamma 1.8 -resize 400x300\! -strip -quality 85 "$V/Lomo.jpg"
$IM -size 566x566 radial-gradient:'#ffffff'-'#000000' -gravity center -crop 400x400+0+0 +repage \
    -gamma 1.6 -resize 400x300\! +level-colors '#3c2c08','#fff8e8' -strip -quality 85 "$V/YellowLomo.jpg"
