#!/usr/bin/env bash
# Regenerate the fourteen Brovanta editor images (temp1.png ... temp14.png), and the same
# fourteen at twice and three times the pixel density for HiDPI displays
# (2x/temp1_2x.png ... and 3x/temp1_3x.png ...), all from the same vector sources.
#
# Needs (Debian): librsvg2-bin (rsvg-convert), python3, python3-pil.
# No fonts are needed: every letter and digit is drawn as vector shapes.
#
#   resources/render.sh             regenerate src/*.svg from src/gen_svg.py, then render
#   SKIP_GEN=1 resources/render.sh  render the SVGs in src/ as they are (after hand edits)
set -euo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
PY=/usr/bin/python3
[[ -x "$PY" ]] || PY="$(command -v python3)"

command -v rsvg-convert >/dev/null || { echo "rsvg-convert missing: apt-get install -y librsvg2-bin" >&2; exit 1; }
"$PY" -c 'import PIL' 2>/dev/null || { echo "PIL missing: apt-get install -y python3-pil" >&2; exit 1; }

if [[ "${SKIP_GEN:-0}" != "1" ]]; then
    "$PY" "$HERE/src/gen_svg.py"
fi

# name width height mode (RGB = opaque, colour type 2; RGBA = colour type 6)
SIZES="
temp1 350 572 RGB
temp2 42 42 RGB
temp3 44 88 RGB
temp4 260 343 RGBA
temp5 260 343 RGBA
temp6 260 343 RGBA
temp7 20 31 RGBA
temp8 44 88 RGBA
temp9 350 103 RGBA
temp10 350 129 RGBA
temp11 186 50 RGBA
temp12 20 341 RGBA
temp13 282 388 RGBA
temp14 350 167 RGBA
"

# density: 1 writes temp1.png ..., 2 writes 2x/temp1_2x.png ..., 3 writes 3x/temp1_3x.png ...
output_of() {
    local name=$1 density=$2
    if [[ "$density" == 1 ]]; then
        echo "$HERE/$name.png"
    else
        echo "$HERE/${density}x/${name}_${density}x.png"
    fi
}

mkdir -p "$HERE/2x" "$HERE/3x"
for density in 1 2 3; do
    while read -r name w h mode; do
        [[ -n "$name" ]] || continue
        rsvg-convert --width $((w * density)) --height $((h * density)) --format png \
            --output "$(output_of "$name" "$density")" "$HERE/src/$name.svg"
    done <<< "$SIZES"
done

# Fix colour types, check sizes, store compactly.
"$PY" - "$HERE" "$SIZES" <<'PYEOF'
import os, sys
from PIL import Image
here, table = sys.argv[1], sys.argv[2]
for density, line in [(d, l) for d in (1, 2, 3) for l in table.split("\n")]:
    f = line.split()
    if not f:
        continue
    name, w, h, mode = f[0], int(f[1]) * density, int(f[2]) * density, f[3]
    if density == 1:
        p = os.path.join(here, name + ".png")
    else:
        p = os.path.join(here, "%dx" % density, "%s_%dx.png" % (name, density))
    im = Image.open(p)
    im.load()
    if im.size != (w, h):
        sys.exit("%s: size %s, expected %dx%d" % (p, im.size, w, h))
    im = im.convert("RGBA")
    if mode == "RGB":
        # flatten onto black (these images are opaque anyway)
        bg = Image.new("RGBA", im.size, (0, 0, 0, 255))
        bg.alpha_composite(im)
        im = bg.convert("RGB")
    else:
        # clear colour under fully transparent pixels (smaller files)
        px = im.load()
        for y in range(h):
            for x in range(w):
                if px[x, y][3] == 0:
                    px[x, y] = (0, 0, 0, 0)
    if name == "temp12":
        # the eleventh cell (rows 310..340 at 1x) must stay empty
        im.paste((0, 0, 0, 0), (0, 310 * density, w, h))
    im.save(p, optimize=True)
    print("%-16s %4dx%-4d %-4s %7d bytes" % (os.path.relpath(p, here), w, h, im.mode, os.path.getsize(p)))
PYEOF
