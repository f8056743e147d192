#pragma once
// The document loaders that other parts of the program call. The SVG text loader is a replaceable
// hook until the real reader is wired in: unset, it imports nothing and answers false.

#include <QString>
#include <QStringList>

#include <functional>

class CADDoc;

namespace DocLoaders {

// (document, SVG text, error texts out, text flag out) -> the text was imported.
using SvgStringLoader = std::function<bool(CADDoc*, const QString&, QStringList&, bool&)>;

// Replaces the loader (an empty function restores the default); returns the previous one.
SvgStringLoader setSvgStringLoader(SvgStringLoader loader);

bool loadSvgString(CADDoc* doc, const QString& svg, QStringList& errors, bool& isText);

} // namespace DocLoaders
