#include "richtrace/Trace.h"

#include "base/logging.h"

#include <QImage>

#include <doctest/doctest.h>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

namespace RichTrace {

namespace {

constexpr std::uint64_t kAllBits = ~std::uint64_t(0);

// Bits [from, to) of a packed bit vector inverted word by word.
void FlipBits(std::vector<std::uint64_t>& words, std::uint64_t from, std::uint64_t to)
{
    if (from >= to)
        return;
    std::uint64_t w = from >> 6;
    const std::uint64_t last = (to - 1) >> 6;
    const std::uint64_t head = kAllBits << (from & 63);
    const std::uint64_t tail = kAllBits >> (63 - ((to - 1) & 63));
    if (w == last) {
        words[w] ^= head & tail;
        return;
    }
    words[w++] ^= head;
    for (; w < last; ++w)
        words[w] = ~words[w];
    words[last] ^= tail;
}

// Direction numbers: 0 = +y, 1 = +x, 2 = -y, 3 = -x.
constexpr std::int32_t kStepX[4] = {0, 1, 0, -1};
constexpr std::int32_t kStepY[4] = {1, 0, -1, 0};

} // namespace

bool Image::Create(std::int32_t width, std::int32_t height)
{
    m_bits.clear();
    if (width < 0 || height < 0) {
        m_width = m_height = 0;
        return false;
    }
    m_width = width;
    m_height = height;
    const std::uint64_t count = std::uint64_t(width) * std::uint64_t(height);
    m_bits.assign((count + 63) / 64, 0);
    return true;
}

void Image::Set(std::int32_t x, std::int32_t y, bool value)
{
    if (!Inside(x, y))
        return;
    const std::uint64_t i = Index(x, y);
    const std::uint64_t bit = std::uint64_t(1) << (i & 63);
    if (value)
        m_bits[i >> 6] |= bit;
    else
        m_bits[i >> 6] &= ~bit;
}

void Image::SetRow(std::int32_t y, char background, const std::string& text)
{
    if (y < 0 || y >= m_height)
        return;
    const std::int32_t count = std::int32_t(std::min<std::size_t>(text.size(), std::size_t(m_width)));
    for (std::int32_t i = 0; i < count; ++i)
        Set(i, y, text[std::size_t(i)] != background);
}

void Image::Flip(std::int32_t x, std::int32_t y)
{
    if (!Inside(x, y))
        return;
    const std::uint64_t i = Index(x, y);
    m_bits[i >> 6] ^= std::uint64_t(1) << (i & 63);
}

void Image::FlipRun(std::int32_t x, std::int32_t y, std::int32_t count)
{
    if (count <= 0 || y < 0 || y >= m_height)
        return;
    count = std::min(count, m_width);
    const std::int64_t begin = std::max<std::int64_t>(x, 0);
    const std::int64_t end = std::min<std::int64_t>(std::int64_t(x) + count, m_width);
    if (begin >= end)
        return;
    const std::uint64_t row = std::uint64_t(y) * std::uint64_t(m_width);
    FlipBits(m_bits, row + std::uint64_t(begin), row + std::uint64_t(end));
}

void Image::Invert()
{
    FlipBits(m_bits, 0, std::uint64_t(m_width) * std::uint64_t(m_height));
}

std::int64_t Image::FindInk(std::uint64_t from) const
{
    const std::uint64_t count = std::uint64_t(m_width) * std::uint64_t(m_height);
    if (from >= count)
        return -1;
    // The bits past the last pixel are always clear, so a found bit is a pixel.
    std::uint64_t w = from >> 6;
    std::uint64_t word = m_bits[w] & (kAllBits << (from & 63));
    while (word == 0) {
        if (++w == m_bits.size())
            return -1;
        word = m_bits[w];
    }
    return std::int64_t(w * 64 + std::uint64_t(__builtin_ctzll(word)));
}

bool ImageFromQImage(const QImage& picture, Image& image)
{
    if (picture.isNull())
        return false;
    // Direct access needs 32-bit pixels; converting first also un-premultiplies.
    const bool direct = picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32;
    const QImage source = direct ? picture : picture.convertToFormat(QImage::Format_ARGB32);
    const std::int32_t width = source.width();
    const std::int32_t height = source.height();
    image.Create(width, height);
    for (std::int32_t y = 0; y < height; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        const std::int32_t row = height - 1 - y;
        for (std::int32_t x = 0; x < width; ++x) {
            const QRgb c = line[x];
            if (qRed(c) + qGreen(c) + qBlue(c) < 384)
                image.Set(x, row, true);
        }
    }
    return true;
}

bool FindStartPoint(const Image& image, IPoint& point)
{
    const std::int64_t i = image.FindInk(0);
    if (i < 0)
        return false;
    point = IPoint(std::int32_t(i % image.Width()), std::int32_t(i / image.Width()));
    return true;
}

Outline TracePath(const Image& image, IPoint start)
{
    Outline outline{start, IPoint(start.x + 1, start.y)};
    IPoint at = outline.back();
    int direction = 1;
    // A closed walk crosses each unit edge of the grid at most once, and there are fewer than
    // 2 (w + 1)(h + 1) of them: a longer walk started somewhere that is not on a boundary.
    const std::int64_t limit = 4 * (std::int64_t(image.Width()) + 1) * (std::int64_t(image.Height()) + 1);
    for (std::int64_t steps = 0;; ++steps) {
        if (steps > limit) {
            vx::LogError(fmt::format("RichTrace::TracePath gave up after {} steps from ({}, {})", steps,
                                     start.x, start.y));
            return {};
        }
        const unsigned mask = (image.Get(at.x - 1, at.y - 1) ? 8u : 0u) |
                              (image.Get(at.x, at.y - 1) ? 4u : 0u) | (image.Get(at.x, at.y) ? 2u : 0u) |
                              (image.Get(at.x - 1, at.y) ? 1u : 0u);
        // Rotated so that bit 3 is behind-left, 2 behind-right, 1 ahead-right, 0 ahead-left.
        const unsigned rotated = ((mask >> direction) | (mask << (4 - direction))) & 15u;
        const int state = int(rotated) - 8;
        if (state < 0 || state > 3)
            vx::LogDebug(fmt::format("RichTrace::TracePath direction error: {}", direction));
        else if (state == 0)
            direction = (direction + 3) & 3;
        else if (state >= 2) // ink ahead-right: the diagonal case joins corner-touching pixels
            direction = (direction + 1) & 3;
        at = IPoint(at.x + kStepX[direction], at.y + kStepY[direction]);
        if (at == start)
            return outline;
        outline.push_back(at);
    }
}

void XorPath(Image& image, const Outline& outline)
{
    if (outline.size() < 4)
        return;
    std::int32_t xmax = outline.front().x;
    for (const IPoint& p : outline)
        xmax = std::max(xmax, p.x);
    // Each vertical edge inverts its row from the edge to xmax: pixels inside the outline are
    // crossed an odd number of times, those outside an even number.
    IPoint previous = outline.back();
    for (const IPoint& p : outline) {
        if (p.x == previous.x && p.y != previous.y && p.x != xmax) {
            const std::int64_t run = std::min<std::int64_t>(image.Width(), std::int64_t(xmax) - p.x);
            image.FlipRun(p.x, std::min(p.y, previous.y), std::int32_t(run));
        }
        previous = p;
    }
}

double Area(const Outline& outline)
{
    if (outline.size() < 4)
        return 0.0;
    std::int64_t sum = 0;
    IPoint a = outline.back();
    for (const IPoint& b : outline) {
        sum += (std::int64_t(a.x) + b.x) * (std::int64_t(a.y) - b.y);
        a = b;
    }
    return 0.5 * double(sum < 0 ? -sum : sum);
}

bool IsRunt(const Outline& outline, std::int32_t minArea)
{
    return std::int64_t(outline.size()) <= 4 * std::int64_t(minArea) && double(minArea) >= Area(outline);
}

std::vector<Outline> TraceAll(Image& image, std::int32_t minArea, const std::atomic<bool>& cancel)
{
    std::vector<Outline> outlines;
    if (image.Width() <= 0 || image.Height() <= 0)
        return outlines;
    // Filling an outline never inverts a pixel before its start in scan order (the outline lies
    // on or above the start row, and right of the start within it), so each scan goes on from the
    // last start instead of row 0.
    std::uint64_t from = 0;
    for (;;) {
        const std::int64_t found = image.FindInk(from);
        if (found < 0)
            break;
        from = std::uint64_t(found);
        const IPoint start(std::int32_t(found % image.Width()), std::int32_t(found / image.Width()));
        Outline outline = TracePath(image, start);
        if (cancel.load())
            break;
        // Only a broken walk comes back empty; the same start would be found again forever.
        if (outline.empty())
            break;
        XorPath(image, outline);
        if (!IsRunt(outline, minArea))
            outlines.push_back(std::move(outline));
        if (cancel.load())
            break;
    }
    return outlines;
}

std::vector<Point2d> ToPolygon(const Outline& outline)
{
    std::vector<Point2d> polygon;
    polygon.reserve(outline.size());
    for (const IPoint& p : outline)
        polygon.emplace_back(double(p.x), double(p.y));
    return polygon;
}

} // namespace RichTrace

// Start-up self-tests of the tracer on small bitmaps drawn row by row ('.' blank); the check
// texts are quoted as written.
namespace {

// The 4 x 7 picture of the whole-image cases: a frame with a two-pixel hole, and below it a row of
// three pixels joined at a corner by a fourth.
RichTrace::Image FrameAndCorner()
{
    RichTrace::Image img(4, 7);
    const char* rows[] = {"....", "XXXX", "X..X", "XXXX", "....", "XXX.", "...X"};
    for (std::int32_t y = 0; y < 7; ++y)
        img.SetRow(y, '.', rows[y]);
    return img;
}

} // namespace

// clang-format off
TEST_CASE("RichTrace::Image")
{
    RichTrace::Image img(4, 3);
    CHECK(img.Width() == 4);
    CHECK(img.Height() == 3);
    CHECK(img.Get(0,0) == false);
    CHECK(img.Get(-1,-1) == false);
    img.SetRow(0, '.', ".XX.");
    CHECK(img.Get(0,0) == false);
    CHECK(img.Get(1,0) == true);
    CHECK(img.Get(2,0) == true);
    CHECK(img.Get(3,0) == false);
    img.FlipRun(0, 0, 4);
    CHECK(img.Get(0,0) == true);
    CHECK(img.Get(1,0) == false);
    CHECK(img.Get(2,0) == false);
    CHECK(img.Get(3,0) == true);
    img.Flip(0, 0);
    img.Flip(3, 0);
    CHECK(img.Get(0,0) == false);
    CHECK(img.Get(3,0) == false);
}

TEST_CASE("RichTrace::IPoint")
{
    RichTrace::IPoint p1(0, 0);
    RichTrace::IPoint p2(0, 0);
    CHECK(p1 == p2);
    p1 = RichTrace::IPoint(1, 2);
    CHECK(p1 != p2);
    p2 = RichTrace::IPoint(1, 2);
    CHECK(p1 == p2);
}

TEST_CASE("RichTrace::FindStartPoint")
{
    RichTrace::Image img(4, 3);
    RichTrace::IPoint pt(0, 0);
    bool v = RichTrace::FindStartPoint(img, pt);
    CHECK(v == false);
    img.SetRow(1, '.', ".XX.");
    img.SetRow(0, '.', ".XX.");
    v = RichTrace::FindStartPoint(img, pt);
    CHECK(v == true);
    CHECK(pt.x == 1);
    CHECK(pt.y == 0);
}

TEST_CASE("RichTrace::Trace")
{
    RichTrace::Image img(4, 4);
    RichTrace::IPoint pt;
    bool v = RichTrace::FindStartPoint(img, pt);
    CHECK(v == false);
    img.SetRow(3, '.', "....");
    img.SetRow(2, '.', "....");
    img.SetRow(1, '.', ".X..");
    img.SetRow(0, '.', "....");
    v = RichTrace::FindStartPoint(img, pt);
    CHECK(v == true);
    RichTrace::Outline vec = RichTrace::TracePath(img, pt);
    CHECK(vec.size() == 4);
    RichTrace::XorPath(img, vec);
    CHECK(img.Get(1,1) == false);
    img.SetRow(3, '.', "X..X");
    img.SetRow(2, '.', "X..X");
    img.SetRow(1, '.', "XXXX");
    img.SetRow(0, '.', "....");
    v = RichTrace::FindStartPoint(img, pt);
    CHECK(v == true);
    RichTrace::Outline vec2 = RichTrace::TracePath(img, pt);
    CHECK(vec2.size() == 18);
    RichTrace::XorPath(img, vec2);
}

TEST_CASE("RichTrace::TraceAll")
{
    RichTrace::Image img = FrameAndCorner();
    const std::atomic<bool> stop(false);
    std::vector<RichTrace::Outline> vv = RichTrace::TraceAll(img, 1, stop);
    CHECK(vv.size() == 3);
    // Guarded rather than required: every check of these cases stays non-fatal.
    if (vv.size() != 3)
        return;
    CHECK(vv[0].size() == 14);
    CHECK(vv[1].size() == 6);
    CHECK(vv[2].size() == 12);
    CHECK(RichTrace::Area(vv[0]) == 12);
    CHECK(RichTrace::IsRunt(vv[0], 3) == false);
    CHECK(RichTrace::Area(vv[1]) == 2);
    CHECK(RichTrace::IsRunt(vv[1], 3) == true);
    CHECK(RichTrace::Area(vv[2]) == 4);
    CHECK(RichTrace::IsRunt(vv[2], 3) == false);
}

TEST_CASE("RichTrace::TraceAll with min area")
{
    RichTrace::Image img = FrameAndCorner();
    const std::atomic<bool> stop(false);
    std::vector<RichTrace::Outline> vv = RichTrace::TraceAll(img, 3, stop);
    CHECK(vv.size() == 2);
    if (vv.size() != 2)
        return;
    CHECK(vv[0].size() == 14);
    CHECK(vv[1].size() == 12);
}
// clang-format on
