#!/bin/sh
# Makes the texture pictures of the program folder with ImageMagick: the tape
# of the woven-tape effects and the art-text textures. Run once from the
# source root; the results are committed.
set -eu
IM="convert"

# ---- woven tape: one tape piece, grey. The red channel is how much of the
# picture shows (255 all, 0 the tape colour): bright along the tape, shaded
# towards its edges, dark at both ends where it passes under the crossing tape.
E=effects/data/EffLib
mkdir -p "$E"
$IM -size 108x52 xc:black -colorspace Gray \
    -fx '(min(j,h-1-j)/(h/2)<0.05?0.18:(pow(min(1,min(j,h-1-j)/(h/2)*3.2),0.6)*(0.92+0.08*sin(min(j,h-1-j)/(h/2)*3.1416))))*(0.12+0.88*pow(min(1,min(i,w-1-i)/(w*0.26)),1.4))' \
    -strip +dither -colors 64 GIF:"$E/interTexture.gif"

# ---- art-text textures ("纹理字"): tiles shown under the text
T=viewer/data/Extend/TextureWord
mkdir -p "$T"
$IM -size 128x128 xc: -fx '0.5+0.5*sin((i+j)/9)*cos((i-j)/23)' \
    -type TrueColor +level-colors '#8a5a00,#fff2a0' -strip -quality 90 "$T/金色.jpg"
$IM -size 128x128 xc: -fx '0.5+0.5*sin(hypot((i-20)*0.45,j+40)/2.2+1.5*sin(i/13))' \
    -type TrueColor +level-colors '#6b3e1c,#d9a066' -strip -quality 90 "$T/木纹.jpg"
$IM -seed 3 -size 128x128 plasma:grey50-grey50 -modulate 100,0 -blur 0x2 -fx 'abs(sin(u*14))' \
    -type TrueColor +level-colors '#50505c,#f4f4ee' -strip -quality 90 "$T/大理石.jpg"
$IM -size 128x128 xc: \
    -channel R -fx '0.55+0.45*sin(6.283*(i+j)/(w+h))' \
    -channel G -fx '0.55+0.45*sin(6.283*(i+j)/(w+h)+2.094)' \
    -channel B -fx '0.55+0.45*sin(6.283*(i+j)/(w+h)+4.189)' +channel -strip -quality 90 "$T/彩虹.jpg"
