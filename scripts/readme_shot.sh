#!/usr/bin/env bash
# Makes the README's picture of the demo area (docs/demo.png): the program runs offscreen in
# a fresh copy of build/demo, stands the player at a fixed spot, lets the area live for a
# moment, takes a "screenshot" and quits; scripts/bmp2png.py turns the BMP into a PNG at half
# size. Build first (scripts/build.sh build).
#     scripts/readme_shot.sh [build folder] [output png]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=${2:-docs/demo.png}
[ -x "$build/bin/kestrovar" ] || { echo "readme_shot: no program in $build/bin (build it first)" >&2; exit 1; }
build=$(cd "$build" && pwd)
tree=$(mktemp -d /tmp/kestro_readme_shot.XXXXXX)
trap 'rm -rf "$tree"' EXIT
cp -r "$build/demo/." "$tree/"
rm -f "$tree"/*.BMP "$tree"/render.log "$tree"/errors.log "$tree"/demo.log
scripts="$tree/data/areas/demo/scripts"
printf '\nfloat shot_frame\n' >> "$scripts/vars.cfg"
# North of the house on the grass, looking south at it with the crate stack before its door.
cat >> "$scripts/demo.cfg" <<'EOF'

procedure readme_shot
{
shot_frame = shot_frame + 1
if (shot_frame = 3)
{
command "pl_pos_x 131700"
command "pl_pos_y 540"
command "pl_pos_z 128600"
command "pl_alpha 3.14159"
}
if (shot_frame = 60)
{
command "screenshot"
}
if (shot_frame = 62)
{
command "quit"
}
command "pre_command call readme_shot"
}
EOF
echo 'pre_command call readme_shot' > "$scripts/startup.cfg"
(cd "$tree" && SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null TMPDIR="$tree" \
    "$build/bin/kestrovar" -map demo > /dev/null 2>&1) || true
shot=$(ls "$tree"/*.BMP 2>/dev/null | head -n 1 || true)
[ -n "$shot" ] || { echo "readme_shot: the program took no screenshot (see its render.log)" >&2; exit 1; }
mkdir -p "$(dirname "$out")"
python3 scripts/bmp2png.py "$shot" "$out" --scale 2
echo "readme_shot: $out"
