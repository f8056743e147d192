/*
 * Turns a picture into relief heights and saves and loads the shape. A render compares a key made
 * from the settings with the last one; only when they differ does it build a grey grid from the
 * picture, normalise it to heights, work out a placement and lay the result over the boundary. The
 * picture and the boundary are not part of that key, so the code that replaces them clears it
 * instead. Reading has to follow the field order of writing.
 */
#include "relief/shapes/HeightmapShape.h"

#include "base/logging.h"
#include "base/serial/binaryfile.h"
#include "base/serial/crc32.h"
#include "base/threads/progress.h"
#include "geom/Bounds.h"
#include "relief/ReliefOperations.h"
#include "relief/qvArtDoc.h"
#include "relief/shapes/ShapeArchive.h"

#include <algorithm>
#include <cmath>

namespace {

// Heights below one grey step are the picture's background.
constexpr double kAmbientCut = 1.0 / 255.0;

} // namespace

HeightmapShape::HeightmapShape() : ModelShape("Heightmap") {}

HeightmapShape::HeightmapShape(const HeightmapShape& other)
    : ModelShape(other), m_settings(other.m_settings), m_image(other.m_image), m_boundary(other.m_boundary)
{}

// The copy takes the settings, picture and boundary but starts with a cleared key, so its first
// render does the full work.
std::shared_ptr<HeightmapShape> HeightmapShape::clone() const
{
    return std::make_shared<HeightmapShape>(*this);
}

void HeightmapShape::setImage(const QImage& image)
{
    m_image = image;
    m_renderKey = 0;
}

// The key is cleared even when the shape's own boundary is passed back in; only the copy is
// skipped then.
void HeightmapShape::setBoundary(const std::vector<CPolyline2d>& boundary)
{
    if (&boundary != &m_boundary)
        m_boundary = boundary;
    m_renderKey = 0;
}

std::uint64_t HeightmapShape::settingsKey() const
{
    // Field by field: the record's padding bytes would make equal settings differ.
    std::uint32_t crc = 0;
    vx::UpdateCRC32(crc, m_settings.height);
    vx::UpdateCRC32(crc, m_settings.angle);
    vx::UpdateCRC32(crc, m_settings.xyScale);
    // The three flags go in as one byte each, in fixed order. A new setting that affects the
    // render must be added to this function, or changing it would leave the old relief in place.
    const unsigned char flags[3] = {m_settings.invert, m_settings.includeAmbient, m_settings.repeatAsTexture};
    vx::UpdateCRC32(crc, flags, 3);
    return keyOf(crc);
}

std::shared_ptr<art::relief> HeightmapShape::greyGrid(const QImage& image)
{
    auto grid = std::make_shared<art::relief>();
    if (image.isNull())
        return grid;
    // The loop reads pixels as 32-bit QRgb values with alpha not multiplied in, so any other
    // format has to be converted first.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    const int w = argb.width();
    const int h = argb.height();
    if (!grid->allocate(w, h))
        return grid;
    for (int i = 0; i < h; ++i) {
        const QRgb* line = reinterpret_cast<const QRgb*>(argb.constScanLine(h - 1 - i));
        for (int j = 0; j < w; ++j) {
            const QRgb px = line[j];
            const double alpha = qAlpha(px) / 255.0;
            const double grey = (qRed(px) + qGreen(px) + qBlue(px)) / 765.0;
            // Blends the plain mean of the three channels over white. Black at alpha 128 gives 0 ×
            // 0.502 + 0.498, so about 0.498.
            const double value = std::clamp(grey * alpha + (1.0 - alpha), 0.0, 1.0);
            grid->Setf(j, i, float(value));
        }
    }
    return grid;
}

// A null picture gives a grid without cells, whose lowest and highest values are both 0, so it
// passes through unmapped.
std::shared_ptr<art::relief> HeightmapShape::heightGrid(const QImage& image, const Settings& s)
{
    const std::shared_ptr<art::relief> grey = greyGrid(image);
    const float lo = grey->MinValue();
    const float hi = grey->MaxValue();
    // A uniform picture keeps its grey levels: there is no range to normalise.
    if (hi - lo > 0.0f) {
        // With lo = 0.2, hi = 0.8 and height 3, a level of 0.5 becomes t = 0.5 and 1.5 mm.
        // Inversion comes before the cut, so with it the brightest cells are the ones left empty.
        grey->map([lo, hi, s](float v) {
            const float t = std::clamp((v - lo) / (hi - lo), 0.0f, 1.0f);
            const float h = float(double(s.invert ? 1.0f - t : t) * s.height);
            if (!s.includeAmbient && h < kAmbientCut)
                return art::kEmptyCell;
            return h;
        });
    }
    return grey;
}

bool HeightmapShape::renderRelief(qvArtDoc& model, const std::shared_ptr<vx::progress>& node)
{
    const std::uint64_t key = settingsKey();
    if (renderIsCurrent(key, node.get()))
        return true;

    const std::shared_ptr<art::relief> grey = heightGrid(m_image, m_settings);

    const art::Doc& doc = *model.reliefDoc();
    const double cell = doc.frame().cellSize;
    const bool tile = m_settings.repeatAsTexture;
    // Tiled: turned and scaled about the grid origin. Once: the picture's centre on the boundary's.
    mat3 placement = centredPlacement(m_settings.xyScale, m_settings.angle, 0.0, 0.0, 0.0, 0.0);
    if (!tile) {
        vx::Bounds2d box;
        for (const CPolyline2d& p : m_boundary)
            box.Include(p.GetBounds2d());
        const Point2d centre = box.IsValid() ? box.GetCenter() : Point2d(0, 0);
        // The boundary is in millimetres and the placement in model cells, hence the division: a
        // centre at 40 mm with 0.1 mm cells lands on cell 400. Without a valid box the picture is
        // centred on 0, 0.
        placement = centredPlacement(m_settings.xyScale, m_settings.angle, double(grey->width()),
                                     double(grey->height()), centre.x / cell, centre.y / cell);
    }

    const std::shared_ptr<art::relief> out =
        art::operations::applyTexture(doc, m_boundary, grey, placement, tile, 1.0, 0.0);
    finishRender(out, cell, key, node.get());
    return true;
}

bool HeightmapShape::write(vx::binary_file_writer& out) const
{
    return out.WriteTag("HeightmapShape") && out.WriteInt32(1) && Component::write(out) &&
           out.WriteDouble(m_settings.height) && out.WriteDouble(m_settings.angle) &&
           out.WriteDouble(m_settings.xyScale) && out.WriteBool(m_settings.invert) &&
           out.WriteBool(m_settings.includeAmbient) && out.WriteBool(m_settings.repeatAsTexture) &&
           writePolylines(out, m_boundary) && writeImage(out, m_image);
}

bool HeightmapShape::read(vx::binary_file_reader& in)
{
    // A wrong tag returns before any member has changed.
    if (!in.ExpectTag("HeightmapShape"))
        return false;
    int version = 0;
    bool ok = in.ReadInt32(version);
    // The call stands before "&& ok" so that it runs even after an earlier failure. The members
    // are therefore overwritten in a failed read too, and only the result tells the caller.
    ok = Component::read(in) && ok;
    Settings s;
    ok = in.ReadDouble(s.height) && ok;
    ok = in.ReadDouble(s.angle) && ok;
    ok = in.ReadDouble(s.xyScale) && ok;
    ok = in.ReadBool(s.invert) && ok;
    ok = in.ReadBool(s.includeAmbient) && ok;
    ok = in.ReadBool(s.repeatAsTexture) && ok;
    m_settings = s;
    ok = readPolylines(in, m_boundary) && ok;
    std::string error;
    if (!readImage(in, m_image, &error)) {
        vx::LogError("Heightmap shape: " + error);
        ok = false;
    }
    // Picture and boundary are new but outside the key, so equal settings must not pass as already
    // rendered.
    m_renderKey = 0;
    return ok;
}
