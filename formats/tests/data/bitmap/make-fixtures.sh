#!/bin/sh
# Regenerates the bitmap fixtures (ImageMagick 6's convert; the Debian name avoids other converts).
set -e
cd "$(dirname "$0")"
IM=convert-im6.q16
$IM -size 40x30 gradient:'rgb(200,200,200)-rgb(255,255,255)' -fill black -draw 'rectangle 4,4 35,25' \
    -fill white -draw 'rectangle 10,9 29,20' -fill black -draw 'rectangle 16,13 23,16' \
    -draw 'rectangle 0,0 1,1' -fill 'rgb(90,0,0)' -draw 'point 4,4' -fill 'rgb(0,60,0)' -draw 'point 35,25' \
    -strip pattern.png
$IM pattern.png -threshold 50% -type bilevel -units PixelsPerCentimeter -density 100 BMP3:mono.bmp
$IM pattern.png -type palette -compress none BMP3:palette8.bmp
$IM pattern.png -colorspace gray -type palette -compress none BMP3:grey8.bmp
$IM pattern.png -type palette -compress RLE BMP3:rle8.bmp
$IM pattern.png -define bmp:subtype=RGB555 BMP:rgb555.bmp
$IM pattern.png -define bmp:subtype=RGB565 BMP:rgb565.bmp
$IM pattern.png -type truecolor BMP3:rgb24.bmp
$IM pattern.png -type truecolormatte BMP:rgb32.bmp
$IM -size 40x30 xc:white -fill black -draw 'rectangle 4,4 35,25' -fill red -draw 'point 5,5' \
    -type palette -compress none BMP3:four_bit.bmp
