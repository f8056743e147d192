#include "docfile/SvgImport.h"

#include "actions/LayerRepair.h"
#include "cad2d/FiniteGeometry.h"
#include "cad2d/path.h"
#include "document/CADDoc.h"
#include "document/ElementHelpers.h"
#include "elements/DocElementEx.h"
#include "svg/SvgImage.h"
#include "undo/undo_action.h"

#include <QFile>
#include <QTextCodec>

#include <cmath>
#include <cstdio>

namespace {

// Below this extent (in millimetres at 96 dpi) a drawing is taken to be written in inches.
constexpr double kInchDrawingExtent = 1.0;
constexpr double kZeroSegment = 1e-8;

// A run of `text` at `pos`: when it matches, `pos` moves past it.
bool skip(const QString& svg, int& pos, const QString& text)
{
    if (svg.midRef(pos, text.size()) != text)
        return false;
    pos += text.size();
    return true;
}

} // namespace

namespace SvgImport {

void collectEmbeddedImages(const QString& svg, QStringList& images)
{
    // One forward pass: the position only ever moves on.
    int pos = 0;
    for (;;) {
        const int tag = svg.indexOf(QLatin1String("<image"), pos, Qt::CaseSensitive);
        if (tag < 0)
            return;
        pos = tag + 6;
        const int href = svg.indexOf(QLatin1String("href=\""), pos, Qt::CaseSensitive);
        if (href < 0)
            continue;
        pos = href + 6;
        if (!skip(svg, pos, QStringLiteral("data:")))
            continue;
        if (!skip(svg, pos, QStringLiteral("image/png;")) && !skip(svg, pos, QStringLiteral("image/jpeg;")))
            continue;
        if (!skip(svg, pos, QStringLiteral("base64,")))
            continue;
        int end = svg.indexOf(QLatin1Char('"'), pos);
        if (end < 0)
            end = svg.size();
        QString data = svg.mid(pos, end - pos);
        pos = end;
        if (data.isEmpty())
            continue;
        data.remove(QLatin1String("&#10;"));
        data.remove(QLatin1Char(' '));
        data.remove(QLatin1Char('\\'));
        data.remove(QLatin1Char('\n'));
        data.remove(QLatin1Char('\r'));
        images.append(data);
    }
}

bool containsText(const QString& svg)
{
    return svg.contains(QLatin1String("<text"), Qt::CaseInsensitive) ||
           svg.contains(QLatin1String("<tspan"), Qt::CaseInsensitive);
}

} // namespace SvgImport

QString decodeSvgText(const QByteArray& bytes)
{
    struct Mark
    {
        const char* bytes;
        int size;
        const char* codec;
    };
    // Longest first: the UTF-32 little-endian mark begins with the UTF-16 one.
    static const Mark marks[] = {
        {"\xff\xfe\x00\x00", 4, "UTF-32LE"}, {"\x00\x00\xfe\xff", 4, "UTF-32BE"},
        {"\xef\xbb\xbf", 3, "UTF-8"},        {"\xff\xfe", 2, "UTF-16LE"},
        {"\xfe\xff", 2, "UTF-16BE"},
    };
    QTextCodec* codec = QTextCodec::codecForName("UTF-8");
    int skipBytes = 0;
    for (const Mark& m : marks) {
        if (bytes.startsWith(QByteArray::fromRawData(m.bytes, m.size))) {
            codec = QTextCodec::codecForName(m.codec);
            skipBytes = m.size;
            break;
        }
    }
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    const QString text = codec->toUnicode(bytes.constData() + skipBytes, bytes.size() - skipBytes, &state);
    // Bytes that are not text in that encoding: a legacy 8-bit file, read as Latin-1 up to a NUL.
    if (state.invalidChars > 0 || state.remainingChars > 0) {
        const int nul = bytes.indexOf('\0');
        return QString::fromLatin1(nul < 0 ? bytes : bytes.left(nul));
    }
    return text;
}

bool loadSVGFile(const QString& path, CADDoc* doc, bool replace, QStringList& images, bool& hasText,
                 SvgImportReport* report)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (report)
            *report = SvgImportReport();
        return false;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    return loadSVGFromString(decodeSvgText(bytes), doc, replace, images, hasText, report);
}

bool loadSVGFromString(const QString& svg, CADDoc* doc, bool replace, QStringList& images, bool& hasText,
                       SvgImportReport* out)
{
    if (out)
        *out = SvgImportReport();
    auto report = [out](SvgImportOutcome what) {
        if (out)
            out->outcome = what;
    };
    hasText = false;
    SvgImport::collectEmbeddedImages(svg, images);
    hasText = SvgImport::containsText(svg);

    const svg::ParseResult parsed = svg::parseSvgText(svg.toUtf8(), svg::Units::Mm, 96.0);
    if (!parsed.image) {
        std::puts("Could not open SVG image.");
        report(SvgImportOutcome::Unreadable);
        if (out)
            out->error = parsed.error;
        return false;
    }
    if (out)
        out->warnings = parsed.warnings;
    svg::Box bounds;
    bool drawsSomething = false;
    for (const svg::Shape& shape : parsed.image->shapes)
        for (const svg::Path& p : shape.paths) {
            bounds.add(p.bounds);
            drawsSomething = drawsSomething || p.points.size() >= 2;
        }
    // A drawing without a single path is an SVG without shapes: only its images can be used. Paths
    // of one point alone would become no element either, and an import of nothing is no import.
    if (bounds.isEmpty() || !drawsSomething) {
        report(images.isEmpty() ? SvgImportOutcome::NoVectors : SvgImportOutcome::ImagesOnly);
        return !images.isEmpty();
    }
    report(SvgImportOutcome::Imported);

    const double extent = std::max(bounds.maxX - bounds.minX, bounds.maxY - bounds.minY);
    const double scale = extent < kInchDrawingExtent ? 25.4 : 1.0;
    // The flip uses the scaled top, so that a drawing scaled from inches rests on y = 0 as well.
    const double top = bounds.maxY * scale;

    CADDoc::ElementList elements;
    for (const svg::Shape& shape : parsed.image->shapes) {
        for (const svg::Path& source : shape.paths) {
            const std::vector<QPointF>& p = source.points;
            // A path of fewer than two points draws nothing and would make an empty element.
            if (p.size() < 2)
                continue;
            path nodes;
            nodes.moveTo(p[0].x(), p[0].y());
            for (std::size_t i = 0; i + 3 < p.size(); i += 3) {
                if (std::fabs(p[i].x() - p[i + 3].x()) < kZeroSegment &&
                    std::fabs(p[i].y() - p[i + 3].y()) < kZeroSegment)
                    continue;
                nodes.cubicTo(p[i + 3].x(), p[i + 3].y(), p[i + 1].x(), p[i + 1].y(), p[i + 2].x(),
                              p[i + 2].y());
            }
            if (source.closed)
                nodes.close();
            nodes.scale(scale, 0.0, 0.0);
            for (int n = 0; n < nodes.nodeCount(); ++n) {
                pathNode& node = nodes.nodeRef(n);
                if (node.type == pathNode::CLOSE)
                    continue;
                node.point.y = top - node.point.y;
                node.cp1.y = top - node.cp1.y;
                node.cp2.y = top - node.cp2.y;
            }
            // A drawing spanning nearly the whole range of doubles overflows in the flip.
            if (!isFinitePath(nodes))
                continue;
            nodes.updateBehaviours();
            elements.append(createPathElement(nodes));
        }
    }

    if (replace) {
        doc->clear();
        doc->clearUndo();
        LayerActions::ensureDefaultLayer(doc);
        doc->addElements(elements);
        doc->clearSelection();
        LayerActions::syncElementLayers(doc);
        doc->clearUndo();
        doc->markSaved();
        doc->clearFileName();
        emit doc->fileLoaded();
        return true;
    }

    const Layer layer = doc->activeLayer();
    for (const auto& element : elements)
        element->setLayer(layer);
    doc->pushUndo(CreateUndoRedoBool(
        QStringLiteral("Import SVG"),
        [elements](CADDoc* d) {
            d->addElements(elements);
            LayerActions::syncElementLayers(d);
            d->setSelectedElements(elements);
            return true;
        },
        [elements](CADDoc* d) {
            d->removeElement(elements);
            return true;
        }));
    return true;
}
