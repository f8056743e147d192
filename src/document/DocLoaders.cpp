/*
 * Holds one process-wide loader function, which setSvgStringLoader swaps and loadSvgString calls
 * with its arguments unchanged.
 */
#include "document/DocLoaders.h"

namespace DocLoaders {

namespace {
SvgStringLoader& svgLoader()
{
    // Built on first use, so a caller running during static initialisation finds it ready.
    static SvgStringLoader loader;
    return loader;
}
} // namespace

SvgStringLoader setSvgStringLoader(SvgStringLoader loader)
{
    SvgStringLoader previous = std::move(svgLoader());
    svgLoader() = std::move(loader);
    return previous;
}

bool loadSvgString(CADDoc* doc, const QString& svg, QStringList& errors, bool& isText)
{
    if (!svgLoader())
        return false;
    return svgLoader()(doc, svg, errors, isText);
}

} // namespace DocLoaders
