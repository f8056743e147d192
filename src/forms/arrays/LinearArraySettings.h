#pragma once
// Rows and columns of copies, as the linear array form hands them to its command. Lengths in
// millimetres.

#include <QMetaType>

struct LinearArraySettings
{
    int columns = 2;
    int rows = 2;
    double spacingX = 0.0;
    double spacingY = 0.0;
    double rowOffset = 0.0;    // X shift added for each row
    double columnOffset = 0.0; // Y shift added for each column
    bool gap = false;          // spacings are clear gaps, not distances between centres
    bool groupOutput = false;
    bool linkToolpaths = true;
};

inline bool operator==(const LinearArraySettings& a, const LinearArraySettings& b)
{
    return a.columns == b.columns && a.rows == b.rows && a.spacingX == b.spacingX &&
           a.spacingY == b.spacingY && a.rowOffset == b.rowOffset && a.columnOffset == b.columnOffset &&
           a.gap == b.gap && a.groupOutput == b.groupOutput && a.linkToolpaths == b.linkToolpaths;
}

Q_DECLARE_METATYPE(LinearArraySettings)
