#!/usr/bin/env bash
# The main job: set up, build, install the plug-in where hosts look for it, and demonstrate it on
# real audio through the installed bundles.
#   scripts/demo.sh [INPUT_AUDIO]     (WAV, FLAC, Ogg Vorbis or AIFF; mono or stereo)
# Writes into out/ (or $OUT_DIR): the input, standard and DUO renders with their plots (vectorscope,
# correlation, spectra, mono fold-down) and figures (JSON), and an editor screenshot.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${BUILD_DIR:-$here/build}
out_dir=${OUT_DIR:-$here/out}
input=${1:-}

if [ -n "$input" ] && [ ! -f "$input" ]; then
    echo "demo: no such file: $input" >&2
    exit 1
fi
[ -n "$input" ] && input=$(cd "$(dirname "$input")" && pwd)/$(basename "$input")

"$here/scripts/setup.sh"

echo "== build"
export CCACHE_BASEDIR="$here"
# The installed plug-in asks the vendor host of a normal build (a test build of the same folder
# points it at 127.0.0.1).
cmake -S "$here" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBROVANTA_VENDOR_HOST="${BROVANTA_VENDOR_HOST:-brovanta.example}" >/dev/null
cmake --build "$build_dir" --target Brovanta_VST3 Brovanta_LV2 brovanta-render

echo "== install"
artefacts="$build_dir/Brovanta_artefacts/Release"
mkdir -p "$HOME/.vst3" "$HOME/.lv2"
rm -rf "$HOME/.vst3/Brovanta.vst3" "$HOME/.lv2/Brovanta.lv2"
cp -r "$artefacts/VST3/Brovanta.vst3" "$HOME/.vst3/"
cp -r "$artefacts/LV2/Brovanta.lv2" "$HOME/.lv2/"
echo "installed $HOME/.vst3/Brovanta.vst3"
echo "installed $HOME/.lv2/Brovanta.lv2"

render="$build_dir/tools/brovanta-render"
plugin="$HOME/.vst3/Brovanta.vst3"
mkdir -p "$out_dir"

echo "== demo"
if [ -z "$input" ]; then
    input="$out_dir/demo-input.wav"
    "$render" --make-demo "$input" --seconds 12
fi
name=$(basename "${input%.*}")

"$render" --plugin "$plugin" --width 0.8 --color 0 --duo off "$input" "$out_dir/$name-standard.wav" \
    --plot "$out_dir/$name-standard.png" --json "$out_dir/$name-standard.json"
"$render" --plugin "$plugin" --width 0.5 --color 1 --duo on "$input" "$out_dir/$name-duo.wav" \
    --plot "$out_dir/$name-duo.png" --json "$out_dir/$name-duo.json"
"$render" --plugin "$HOME/.lv2/Brovanta.lv2" --quiet --width 0.8 --color 0 --duo off "$input" "$out_dir/$name-standard-lv2.wav"
if cmp -s "$out_dir/$name-standard.wav" "$out_dir/$name-standard-lv2.wav"; then
    echo "LV2 render identical to the VST3 render: $out_dir/$name-standard-lv2.wav"
else
    echo "demo: the LV2 render differs from the VST3 render" >&2
    exit 1
fi
"$render" --plugin "$plugin" --width 0.8 --color 0 --screenshot "$out_dir/editor.png"

echo
echo "Wrote to $out_dir:"
ls -1 "$out_dir" | sed 's/^/  /'
echo "The side-mid figure is the width: the higher (closer to 0 dB), the wider the image. The plots"
echo "show what the widening did to the image, the correlation and the mono fold-down."
