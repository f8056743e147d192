#pragma once
// What the align form asks the align command to do. The values travel in signals and settings, so
// they are fixed; 0 is left out so that an unset value never reads as an alignment.

#include <QObject>

namespace AlignTypes {
Q_NAMESPACE

enum ALIGNMENT_TYPE
{
    HORIZONTAL_CENTER = 1,
    VERTICAL_CENTER = 2,
    ALIGN_CENTER = 3,
    ALIGN_RIGHT = 4,
    ALIGN_LEFT = 5,
    ALIGN_TOP = 6,
    ALIGN_BOTTOM = 7,
    OUTSIDE_LEFT = 8,
    OUTSIDE_RIGHT = 9,
    OUTSIDE_TOP = 10,
    OUTSIDE_BOTTOM = 11
};
Q_ENUM_NS(ALIGNMENT_TYPE)

} // namespace AlignTypes
