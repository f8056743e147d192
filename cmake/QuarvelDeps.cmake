# Every third-party package the libraries use, found once for the whole tree.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Widgets Test Network WebSockets)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(doctest REQUIRED)
find_package(ZLIB REQUIRED)
find_package(SQLite3 REQUIRED)
# GLU's tesselator only; no GL context is made.
find_package(OpenGL REQUIRED COMPONENTS OpenGL)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(POLYCLIPPING REQUIRED IMPORTED_TARGET polyclipping)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
# Whole-buffer inflate of the document's records (zlib streams).
pkg_check_modules(LIBDEFLATE REQUIRED IMPORTED_TARGET libdeflate)
pkg_check_modules(TINYXML2 REQUIRED IMPORTED_TARGET tinyxml2)
# The engine of the script post-processors, built from Debian's source with its interrupt check.
include(QuarvelDuktape)

# stb ships headers only (libstb-dev); its implementation is compiled in one source of ours.
find_path(STB_INCLUDE_DIR stb_image_write.h PATH_SUFFIXES stb REQUIRED)

# Font faces and glyph outlines of the font catalogue (libcad2d's FontCatalog.cpp only).
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
# The platform's match for a family name the catalogue does not hold (libcad2d's FontCatalog.cpp).
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
