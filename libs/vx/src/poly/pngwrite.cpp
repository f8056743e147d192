// The one unit that includes stb_image_write, and the one that compiles its implementation.
#include "poly/pngwrite.h"

#include <climits>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb_image_write.h>

namespace vx {

namespace {

// The encoder sizes its buffers with int arithmetic: (4 * width + 1) * height must fit.
bool Encodable(const raster_buffer<std::uint32_t>& b)
{
    if (!b.data || b.width <= 0 || b.height <= 0)
        return false;
    return (4 * static_cast<std::int64_t>(b.width) + 1) * b.height <= INT_MAX;
}

void AppendBytes(void* context, void* data, int size)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

} // namespace

bool WritePng(const raster_buffer<std::uint32_t>& buffer, const std::string& path)
{
    if (!Encodable(buffer))
        return false;
    return stbi_write_png(path.c_str(), buffer.width, buffer.height, 4, buffer.data, 4 * buffer.width) != 0;
}

std::vector<std::uint8_t> EncodePng(const raster_buffer<std::uint32_t>& buffer)
{
    std::vector<std::uint8_t> out;
    if (!Encodable(buffer))
        return out;
    out.reserve(4 * static_cast<std::size_t>(buffer.width) * static_cast<std::size_t>(buffer.height));
    if (!stbi_write_png_to_func(AppendBytes, &out, buffer.width, buffer.height, 4, buffer.data,
                                4 * buffer.width))
        out.clear();
    return out;
}

bool WritePngRgb(const std::uint8_t* rgb, int width, int height, const std::string& path)
{
    // Same int limit as above, at three bytes a pixel. Rows are written as given: callers that
    // want row 0 at the bottom flip their own buffer.
    if (!rgb || width <= 0 || height <= 0 || (3 * static_cast<std::int64_t>(width) + 1) * height > INT_MAX)
        return false;
    return stbi_write_png(path.c_str(), width, height, 3, rgb, 3 * width) != 0;
}

} // namespace vx
