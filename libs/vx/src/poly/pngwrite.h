#pragma once
// PNG images of pixel buffers: 8-bit RGBA, row 0 first. The four bytes of each 32-bit pixel in
// memory order are red, green, blue and alpha.

#include "poly/rasterbuffer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vx {

// False when the file cannot be written or the buffer is empty or too large to encode.
bool WritePng(const raster_buffer<std::uint32_t>& buffer, const std::string& path);

// The PNG file's bytes; empty when encoding failed.
std::vector<std::uint8_t> EncodePng(const raster_buffer<std::uint32_t>& buffer);

// 24-bit RGB, three bytes per pixel, row 0 first (the top of the image). False when the file
// cannot be written or the size is empty or too large to encode.
bool WritePngRgb(const std::uint8_t* rgb, int width, int height, const std::string& path);

} // namespace vx
