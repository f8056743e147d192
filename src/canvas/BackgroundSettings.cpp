/*
 * Compares background settings field by field, leaving the image, the costliest comparison, until
 * last.
 */
#include "canvas/BackgroundSettings.h"

bool BackgroundSettings::operator==(const BackgroundSettings& other) const
{
    return scale == other.scale && rotation == other.rotation && opacity == other.opacity &&
           position == other.position && visible == other.visible && image == other.image;
}
