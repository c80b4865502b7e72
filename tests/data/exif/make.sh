#!/usr/bin/env bash
# Camera-like JPEGs for the EXIF save tests: written by exiftool, then a
# maker note put in place of the reserved user comment (patch.py).
set -euo pipefail
cd "$(dirname "$0")"
convert -size 64x48 gradient:red-blue -quality 90 base.tmp.jpg
convert -size 16x12 gradient:red-blue -quality 80 thumb.tmp.jpg
cp base.tmp.jpg camera-le.jpg
cp base.tmp.jpg camera-be.jpg
exiftool -q -overwrite_original -n -ExifByteOrder=II -Make=Canon "-Model=Canon EOS 5D" -Orientation=1 \
  -EXIF:XResolution=1 -EXIF:YResolution=1 -EXIF:ResolutionUnit=1 "-ModifyDate=2019:08:09 10:11:12" \
  "-DateTimeOriginal=2021:03:04 05:06:07" "-CreateDate=2021:03:04 05:06:07" -SubSecTimeOriginal=12 \
  -ExposureTime=0.000217013888888889 -FNumber=5.6 -ISO=200 -BrightnessValue=-1.5 -ShutterSpeedValue=12.17 \
  -ExposureCompensation=-0.333333333333333 -ExposureProgram=2 -MeteringMode=5 -EXIF:Flash=16 -FocalLength=35 \
  "-ComponentsConfiguration=1 2 3 0" -ExifVersion=0230 -FlashpixVersion=0100 -ColorSpace=1 \
  -ExifImageWidth=64 -ExifImageHeight=48 -FileSource=3 -SceneType=1 -InteropIndex=R98 -InteropVersion=0100 \
  "-GPSVersionID=2 3 0 0" -GPSLatitude=35.6 -GPSLatitudeRef=N -GPSLongitude=139.7 -GPSLongitudeRef=E \
  -GPSAltitude=40.5 -GPSAltitudeRef=0 -GPSImgDirection=123.4 -GPSImgDirectionRef=T \
  "-UserComment=$(printf 'x%.0s' $(seq 300))" "-ThumbnailImage<=thumb.tmp.jpg" camera-le.jpg
exiftool -q -overwrite_original -n -ExifByteOrder=MM -Make=Apple "-Model=iPhone 4S" -Orientation=1 \
  -EXIF:XResolution=72 -EXIF:YResolution=72 -EXIF:ResolutionUnit=2 "-ModifyDate=2012:01:02 03:04:05" \
  "-DateTimeOriginal=2012:01:02 03:04:05" "-CreateDate=2012:01:02 03:04:05" -ExposureTime=0.05 -FNumber=2.4 \
  -ISO=64 -BrightnessValue=-0.25 -ShutterSpeedValue=4.32 -ExposureCompensation=0 -EXIF:Flash=24 -FocalLength=4.28 \
  "-ComponentsConfiguration=1 2 3 0" -ExifVersion=0221 -FlashpixVersion=0100 -ColorSpace=1 \
  -ExifImageWidth=64 -ExifImageHeight=48 -SensingMethod=2 -GPSLatitude=48.85 -GPSLatitudeRef=N \
  -GPSLongitude=2.35 -GPSLongitudeRef=E -GPSAltitude=35.2 -GPSAltitudeRef=0 -GPSImgDirection=210.5 \
  -GPSImgDirectionRef=T "-GPSTimeStamp=10:20:30" "-UserComment=$(printf 'y%.0s' $(seq 500))" \
  "-ThumbnailImage<=thumb.tmp.jpg" camera-be.jpg
# The phone leaves out the GPS version, as the real one does.
exiftool -q -overwrite_original -GPSVersionID= -XMP:all= -JFIF:all= camera-be.jpg
exiftool -q -overwrite_original -XMP:all= -JFIF:all= camera-le.jpg
python3 patch.py
rm -f base.tmp.jpg thumb.tmp.jpg
