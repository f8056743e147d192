#pragma once
// Copies around a centre, as the circular array form hands them to its command. The centre in
// millimetres, the arc in degrees.

#include <QMetaType>

struct CircularArraySettings
{
    double centerX = 0.0;
    double centerY = 0.0;
    int count = 5; // the selection itself included
    double arcAngle = 180.0;
    bool rotateItems = true;
    bool fullCircle = true;
    bool groupOutput = false;
    bool linkToolpaths = true;
};

inline bool operator==(const CircularArraySettings& a, const CircularArraySettings& b)
{
    return a.centerX == b.centerX && a.centerY == b.centerY && a.count == b.count &&
           a.arcAngle == b.arcAngle && a.rotateItems == b.rotateItems && a.fullCircle == b.fullCircle &&
           a.groupOutput == b.groupOutput && a.linkToolpaths == b.linkToolpaths;
}

Q_DECLARE_METATYPE(CircularArraySettings)
