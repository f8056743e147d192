#pragma once
// The picture placed under a design, with how it is shown.

#include <QImage>
#include <QMetaType>
#include <QPointF>

struct BackgroundSettings
{
    double scale = 1.0;
    double rotation = 0.0;
    double opacity = 0.5;
    QPointF position{0.0, 0.0};
    bool visible = false;
    QImage image;

    // Positions compare as QPointF does (fuzzy); the rest exactly.
    bool operator==(const BackgroundSettings& other) const;
    bool operator!=(const BackgroundSettings& other) const { return !(*this == other); }
};

Q_DECLARE_METATYPE(BackgroundSettings)
