/*
 * Stores polylines and images in a binary stream, reads them back, and rebuilds a shape from its
 * type number and the data that follows. Lists are written as a count and then their elements, so
 * each reader has to take the fields in exactly the order its writer used. Success is passed up as
 * a bool, or as a null pointer for shapes.
 */
#include "relief/ShapeArchive.h"

#include "base/serial/binaryfile.h"
#include "relief/HeightmapShape.h"
#include "relief/RevolveShape.h"
#include "relief/StlShape.h"
#include "relief/VectorShape.h"

#include <QBuffer>

#include <string>

namespace {

// A count read from the stream never sizes an allocation by itself: a damaged count would
// otherwise ask for gigabytes before the data runs out.
constexpr std::size_t kReserveLimit = 4096;

} // namespace

bool writePolyline(vx::binary_file_writer& out, const CPolyline2d& polyline)
{
    bool ok = out.WriteInt32(static_cast<int>(polyline.Size()));
    for (const Point2d& p : polyline.GetPoints()) {
        // The write stands before ok so that it still runs after an earlier failure; the other way
        // round, && would skip it.
        ok = out.WriteDouble(p.x) && ok;
        ok = out.WriteDouble(p.y) && ok;
    }
    return ok;
}

bool readPolyline(vx::binary_file_reader& in, CPolyline2d& polyline)
{
    polyline.Clear();
    int n = 0;
    // A negative count is refused here, before the conversion to size_t would make it enormous.
    if (!in.ReadInt32(n) || n < 0)
        return false;
    // A count of 1,000,000 reserves room for 4096 points; beyond that the list grows only as
    // points are really read.
    polyline.Reserve(std::min<std::size_t>(std::size_t(n), kReserveLimit));
    for (int i = 0; i < n; ++i) {
        double xy[2] = {0, 0};
        // On failure the points read so far stay in polyline, so its content counts only when true
        // is returned.
        if (!in.ReadDoubleArray(2, xy))
            return false;
        polyline.AddPoint(xy[0], xy[1]);
    }
    return true;
}

bool writePolylines(vx::binary_file_writer& out, const std::vector<CPolyline2d>& polylines)
{
    bool ok = out.WriteInt32(static_cast<int>(polylines.size()));
    for (const CPolyline2d& p : polylines)
        ok = writePolyline(out, p) && ok;
    return ok;
}

bool readPolylines(vx::binary_file_reader& in, std::vector<CPolyline2d>& polylines)
{
    polylines.clear();
    int n = 0;
    if (!in.ReadInt32(n) || n < 0)
        return false;
    polylines.reserve(std::min<std::size_t>(std::size_t(n), kReserveLimit));
    for (int i = 0; i < n; ++i) {
        CPolyline2d p;
        if (!readPolyline(in, p))
            return false;
        polylines.push_back(std::move(p));
    }
    return true;
}

bool writeImage(vx::binary_file_writer& out, const QImage& image)
{
    // A null image leaves the array empty and is written as an empty string, which readImage turns
    // back into a null image.
    QByteArray bytes;
    if (!image.isNull()) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG"))
            return false;
    }
    return out.WriteString(std::string(bytes.constData(), std::size_t(bytes.size())));
}

bool readImage(vx::binary_file_reader& in, QImage& image)
{
    std::string bytes;
    if (!in.ReadString(bytes))
        return false;
    // A shape saved before it had a picture comes back without one.
    if (bytes.empty()) {
        image = QImage();
        return true;
    }
    // Decoding goes into a local image, so a failure leaves the caller's image as it was.
    QImage decoded;
    if (!decoded.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), int(bytes.size()), "PNG"))
        return false;
    image = decoded;
    return true;
}

std::shared_ptr<art::Component> shapeFromArchive(std::int32_t type, vx::binary_file_reader& in)
{
    std::shared_ptr<ModelShape> shape;
    switch (type) {
    case 1:
        shape = std::make_shared<HeightmapShape>();
        break;
    case 2:
        shape = std::make_shared<VectorShape>();
        break;
    case 3:
        shape = std::make_shared<StlShape>();
        break;
    case 5:
        shape = std::make_shared<RevolveShape>();
        break;
    default:
        // An unlisted type, such as 4, returns null without reading from the stream. A failed read
        // below also gives null, so the caller can't tell the two apart.
        return {};
    }
    if (!shape->read(in))
        return {};
    return shape;
}
