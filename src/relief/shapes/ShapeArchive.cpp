/*
 * Stores the parts that the model shapes share and rebuilds a shape from its type number. Lists go
 * out as a count followed by that many items, and the readers take the fields in the same order,
 * so a writer and its reader must change together. Success travels up as a bool through the nested
 * calls. shapeFromArchive makes a default shape and passes the stream to its read, which for a
 * vector shape comes back to readPolylines here.
 */
#include "relief/shapes/ShapeArchive.h"

#include "base/serial/binaryfile.h"
#include "relief/relief2.h"
#include "relief/shapes/HeightmapShape.h"
#include "relief/shapes/RevolveShape.h"
#include "relief/shapes/StlShape.h"
#include "relief/shapes/VectorShape.h"

#include <QBuffer>
#include <QImageReader>

#include <fmt/format.h>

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
        // The write stands left of && so that it still runs after an earlier failure; the other
        // way round, short-circuiting would skip it.
        ok = out.WriteDouble(p.x) && ok;
        ok = out.WriteDouble(p.y) && ok;
    }
    return ok;
}

// After a failure the polyline holds the points read before the break. A count of 0 is valid and
// gives an empty polyline.
bool readPolyline(vx::binary_file_reader& in, CPolyline2d& polyline)
{
    polyline.Clear();
    int n = 0;
    if (!in.ReadInt32(n) || n < 0)
        return false;
    // Only a first guess at the room: a count of 10000 reserves 4096 points, and the rest is added
    // as points really arrive.
    polyline.Reserve(std::min<std::size_t>(std::size_t(n), kReserveLimit));
    for (int i = 0; i < n; ++i) {
        double xy[2] = {0, 0};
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
        // The polylines completed so far stay in the list, while the broken one is dropped.
        if (!readPolyline(in, p))
            return false;
        polylines.push_back(std::move(p));
    }
    return true;
}

bool writeImage(vx::binary_file_writer& out, const QImage& image)
{
    QByteArray bytes;
    if (!image.isNull()) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // A failed encoding returns before anything is written, so the stream then has no string
        // for this image.
        if (!image.save(&buffer, "PNG"))
            return false;
    }
    // The length is passed along because PNG data contains zero bytes, at which a plain C string
    // would end.
    return out.WriteString(std::string(bytes.constData(), std::size_t(bytes.size())));
}

bool pictureSizeAcceptable(const QSize& size)
{
    return art::acceptableReliefSize(size.width(), size.height());
}

// The image is replaced only on success; after a failure the caller keeps the one it passed in.
bool readImage(vx::binary_file_reader& in, QImage& image, std::string* error)
{
    const auto fail = [error](const std::string& text) {
        if (error)
            *error = text;
        return false;
    };
    std::string bytes;
    if (!in.ReadString(bytes))
        return fail("the picture could not be read");
    // A shape saved before it had a picture comes back without one.
    if (bytes.empty()) {
        image = QImage();
        return true;
    }
    // The size comes from the header alone, before any pixel is decoded: a few hundred
    // kilobytes of PNG can declare 12000 x 12000 pixels, 550 MB once decoded.
    QByteArray data = QByteArray::fromRawData(bytes.data(), int(bytes.size()));
    // fromRawData does not copy, so bytes must stay alive and unchanged until decoding is over.
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "PNG");
    const QSize size = reader.size();
    if (!size.isValid())
        return fail("the picture is damaged or not a PNG image");
    if (!pictureSizeAcceptable(size))
        return fail(fmt::format("the picture declares {} x {} pixels, more than the largest relief "
                                "({} cells)",
                                size.width(), size.height(), art::kMaxReliefCells));
    QImage decoded;
    // Comparing with the header's size makes sure that the limit tested above also holds for the
    // image handed back.
    if (!reader.read(&decoded) || decoded.size() != size)
        return fail("the picture is damaged or not a PNG image");
    image = decoded;
    return true;
}

std::shared_ptr<art::Component> shapeFromArchive(std::int32_t type, vx::binary_file_reader& in)
{
    std::shared_ptr<ModelShape> shape;
    switch (type) {
    // These numbers are stored in files and must equal what shapeType() returns in each class.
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
        return {};
    }
    if (!shape->read(in))
        return {};
    return shape;
}
