#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Quarvel need.
# Quiet and quick when everything is already there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  # toolchain
  g++ cmake ninja-build ccache pkg-config lld
  # libraries
  qtbase5-dev libfmt-dev libspdlog-dev libsodium-dev doctest-dev
  libpolyclipping-dev zlib1g-dev libdeflate-dev libzip-dev libsqlite3-dev libstb-dev
  libgl-dev libglu1-mesa-dev
  # tests: independent checkers, a comma-decimal locale, headless display
  locales
  libboost-dev libeigen3-dev sqlite3 zip unzip xvfb xauth mesa-utils libgl1-mesa-dri
  python3 python3-numpy python3-scipy python3-pil
  # polygon oracles: GEOS through shapely, and the same ClipperLib engine through pyclipper
  python3-shapely python3-pyclipper
  # relief references: point-in-polygon through matplotlib, a second distance transform in OpenCV
  python3-matplotlib python3-opencv
  # tour reference of the path linker
  python3-networkx
  # curve path references: cairo flattens SVG arcs, rsvg-convert renders path data, compare diffs
  python3-cairo librsvg2-bin imagemagick
  # tests of the bitmap tracer: pictures drawn, traced and rendered by outside tools
  potrace fonts-dejavu-core
  pngcheck  # an outside judge of the PNG files we write
  libqt5svg5  # a Qt image plug-in for SVG: the trace command must refuse what such a plug-in reads
  poppler-utils  # pdfinfo and pdftoppm judge the printed page
  xclip  # reads and writes the X clipboard under Xvfb, as another program would
  admesh  # an outside judge of the render mesh written as STL
  python3-skimage  # find_contours judges the outlines of height grids
  python3-nacl  # unseals the sealed G-code of a document as an outside reader would
  python3-fonttools  # draws glyphs from the font file as an outside judge of text converted to curves
  # application libraries: SVG parsing, the local WebSocket server
  libtinyxml2-dev libqt5websockets5-dev
  # the web page dialog's embedded browser
  qtwebengine5-dev
  # the JavaScript engine that runs .post scripts
  duktape-dev
  # SVG and WebSocket references
  python3-svgelements python3-websockets
  # DXF references: ezdxf reads and writes the drawings, libdxflib is the reader benchmark's baseline
  python3-ezdxf libdxflib-dev
  # an outside judge of the import library's SVG reader (inkscape --query-all), and a second
  # program writing DXF (its export extensions need inkex's cssselect and lxml)
  inkscape python3-cssselect python3-lxml
  # the nesting engine's no-fit polygons against CGAL's Minkowski sums (a test program only)
  libcgal-dev
  # the nesting run benchmark's baseline: libnest2d's nest, with NLopt's C++ interface it needs
  libnest2d-dev libnlopt-cxx-dev
  # an outside judge of the G-code the posts write (rs274)
  linuxcnc-uspace
  # runs the .post scripts a second way, to compare with the embedded engine
  nodejs
  # glyph outlines of the font catalogue, and the platform's match for a family it does not hold
  libfreetype-dev libfontconfig-dev
  # text references: font tables read by fontTools, shaping by HarfBuzz, face lists by fontconfig
  python3-fonttools libharfbuzz-bin fontconfig
  # benchmarks (built only on request)
  libbenchmark-dev
  # the program's own fonts, Qt's networking over TLS
  fonts-roboto-unhinted libssl3
  # start-up tests: a loopback HTTPS server's certificate, the real window found and timed under Xvfb
  openssl xdotool hyperfine
  # the drawing forms' window sizes read under Xvfb (xwininfo)
  x11-utils
  # an outside judge of the lengths that typed-in expressions give
  units
  # load beside the timing tests in scripts/stress-timing.sh (not used by CI)
  stress-ng
  # outside judges of the simulation's shaders (glslangValidator) and of its GL calls (apitrace)
  glslang-tools apitrace
  # hole detection references: scikit-image's circle model, scikit-learn's k-means
  python3-skimage python3-sklearn
  # the help pages' Markdown converter against CommonMark's reference (tests) and its library (benchmark)
  cmark libcmark-dev
  # reads the left pane's text off a picture of the screen, as a user's eyes would
  tesseract-ocr tesseract-ocr-eng
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Number parsing and printing are tested under a locale with a decimal comma.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  "${sudo_cmd[@]}" sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  "${sudo_cmd[@]}" locale-gen >/dev/null
fi

# Fonts that Debian does not package come from the npm registry, pinned, into .cache/fonts (not
# committed): the solid icon font and the monospaced face of the program's resources. Their sizes and
# checksums are in scripts/fetched-fonts.txt, which the configure step checks too; a file that does
# not match (a download cut short, an older pin) is fetched again.
fonts="$root/.cache/fonts"
font_matches() { # file, size, sha256
  [ -f "$1" ] && [ "$(stat -c %s "$1")" = "$2" ] && [ "$(sha256sum "$1" | cut -d' ' -f1)" = "$3" ]
}
fetch_font() { # kept name, size, sha256, package@version, file inside the package
  font_matches "$fonts/$1" "$2" "$3" && return 0
  local tmp
  tmp=$(mktemp -d)
  (cd "$tmp" && npm pack --silent "$4" >/dev/null 2>&1 && tar xzf ./*.tgz "package/$5") ||
    { echo "Could not fetch $4 from npm" >&2; rm -rf "$tmp"; return 1; }
  if ! font_matches "$tmp/package/$5" "$2" "$3"; then
    echo "$5 of $4 is not the pinned file (size or SHA-256 differs)" >&2
    rm -rf "$tmp"
    return 1
  fi
  mkdir -p "$fonts"
  cp "$tmp/package/$5" "$fonts/$1"
  rm -rf "$tmp"
}
while read -r name size sum package inside; do
  case "$name" in '' | '#'*) continue ;; esac
  fetch_font "$name" "$size" "$sum" "$package" "$inside"
done <"$root/scripts/fetched-fonts.txt"
