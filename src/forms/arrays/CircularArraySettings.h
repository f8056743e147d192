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

Q_DECLARE_METATYPE(CircularArraySettings)
