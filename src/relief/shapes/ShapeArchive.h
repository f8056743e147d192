#pragma once
// The stored forms that the model shapes share: polylines, polyline lists and images, and the
// factory that makes a shape from its stored type.

#include "geom/polyline/Polyline2d.h"

#include <QImage>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vx {
class binary_file_reader;
class binary_file_writer;
} // namespace vx

namespace art {
class Component;
}

// Point count, then x and y of every point.
bool writePolyline(vx::binary_file_writer& out, const CPolyline2d& polyline);
bool readPolyline(vx::binary_file_reader& in, CPolyline2d& polyline);
// Polyline count, then each polyline.
bool writePolylines(vx::binary_file_writer& out, const std::vector<CPolyline2d>& polylines);
bool readPolylines(vx::binary_file_reader& in, std::vector<CPolyline2d>& polylines);
// One string holding the PNG bytes; a null image is an empty string and reads back null.
bool writeImage(vx::binary_file_writer& out, const QImage& image);
// False, with the reason in ERROR, when the string cannot be read, its bytes are not a picture,
// or the picture is larger than any relief (checked on its header, before decoding).
bool readImage(vx::binary_file_reader& in, QImage& image, std::string* error = nullptr);
// A picture has no more pixels than the largest relief has cells: each pixel becomes a cell.
bool pictureSizeAcceptable(const QSize& size);

// A default shape of the stored type (1 heightmap, 2 vector, 3 STL, 5 revolve) read from the
// stream; null for any other type or a failed read.
std::shared_ptr<art::Component> shapeFromArchive(std::int32_t type, vx::binary_file_reader& in);
