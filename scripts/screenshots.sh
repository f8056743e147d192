#!/usr/bin/env bash
# Makes the README's pictures: builds the journey tests in the test configuration, runs the sign
# journey under Xvfb with a screenshot folder, and copies the whole window at its design, toolpath
# and simulation steps into docs/images as PNG, each brought under 300 kB (quantised, then scaled
# down if need be).
# Run after a change that shows in them, and commit the images.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/test"
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
if [ ! -f "$build/CMakeCache.txt" ]; then
  source "$root/scripts/test-options.sh"
  cmake -S "$root" -B "$build" -G Ninja "${quarvel_test_options[@]}" >/dev/null
fi
cmake --build "$build" -j 4 --target app_journeys_tests

shots="$build/screenshots/sign"
rm -rf "$shots"
mkdir -p "$shots"
export QUARVEL_SCREENSHOT_DIR="$shots" QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
"$build/tests/app_journeys_tests" -tc="sign journey*"

mkdir -p "$root/docs/images"
/usr/bin/python3 - "$shots" "$root/docs/images" <<'EOF'
import os, sys
from PIL import Image
source, target = sys.argv[1], sys.argv[2]
limit = 300 * 1024
for name in ("sign-design.png", "sign-toolpaths.png", "sign-simulation.png"):
    picture = Image.open(os.path.join(source, name)).convert("RGB")
    out = os.path.join(target, name)
    scale = 1.0
    while True:
        size = (round(picture.width * scale), round(picture.height * scale))
        small = picture if scale == 1.0 else picture.resize(size, Image.LANCZOS)
        small.quantize(colors=256, method=Image.MEDIANCUT, dither=Image.NONE).save(out, optimize=True)
        if os.path.getsize(out) < limit:
            break
        scale *= 0.85
    print(name, size[0], "x", size[1], os.path.getsize(out), "bytes")
EOF
