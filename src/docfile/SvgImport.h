#pragma once
// SVG drawings into path elements of a design, through the shared SVG layer: every path of the
// drawing becomes one element with its cubic curves kept, in millimetres with y up. Replace mode
// (opening a file) clears the design and leaves no undo entry; insert mode (import, paste, the
// design library) adds one "Import SVG" entry. The caller learns of embedded PNG and JPEG images
// (their base64 text, for tracing) and of text, which the import does not turn into paths.

#include <QByteArray>
#include <QString>
#include <QStringList>

class CADDoc;

// What an import found, so that the caller can tell the user why nothing came in.
enum class SvgImportOutcome
{
    Imported,
    // The file could not be read, or its text is no SVG.
    Unreadable,
    // A readable SVG without a single path of two points or more.
    NoVectors,
    // No vectors either, but embedded pictures that could be traced; nothing was added.
    ImagesOnly,
};

struct SvgImportReport
{
    SvgImportOutcome outcome = SvgImportOutcome::Unreadable;
    // Why a text that is no readable SVG could not be read; empty when the file could not be opened.
    QString error;
    // What a readable SVG left out.
    QStringList warnings;
};

// False when the file cannot be opened or the SVG cannot be imported.
bool loadSVGFile(const QString& path, CADDoc* doc, bool replace, QStringList& images, bool& hasText,
                 SvgImportReport* report = nullptr);
// False when the text is no readable SVG, or holds neither paths nor images. An SVG of images
// alone is true, reported as ImagesOnly, and leaves the document untouched.
bool loadSVGFromString(const QString& svg, CADDoc* doc, bool replace, QStringList& images, bool& hasText,
                       SvgImportReport* report = nullptr);
// Bytes of an SVG file as text: a byte-order mark selects UTF-8, UTF-16 or UTF-32, anything else
// is read as UTF-8 (XML's default); bytes that do not decode fall back to Latin-1 up to a NUL.
QString decodeSvgText(const QByteArray& bytes);

namespace SvgImport {

// The base64 payloads of the PNG and JPEG data URIs of <image> elements, white space, backslashes
// and "&#10;" removed, appended to `images` in document order.
void collectEmbeddedImages(const QString& svg, QStringList& images);
// Whether the text holds a <text or <tspan tag, in any letter case.
bool containsText(const QString& svg);

} // namespace SvgImport
