#pragma once
// A 3D finish that takes long: a grey ramp picture made the design's relief over an area (the
// quickest model to make), and a finish of the selection with a 1 mm ball at a stepover of
// 0.01 mm.

#include "base/threads/progress.h"
#include "base/uuidmap.h"
#include "relief/qvArtDoc.h"
#include "relief/shapes/HeightmapShape.h"
#include "toolpaths/ToolpathManager.h"
#include "toolpaths/kinds/Finish3DToolpath.h"
#include "tools/qvTool.h"

#include <doctest/doctest.h>

#include <QImage>

#include <memory>

namespace finefinish {

inline void addRampRelief(qvArtDoc& model, const CPolyline2d& area)
{
    auto relief = std::make_shared<HeightmapShape>();
    QImage ramp(64, 64, QImage::Format_RGB32);
    for (int x = 0; x < ramp.width(); ++x)
        for (int y = 0; y < ramp.height(); ++y)
            ramp.setPixel(x, y, qRgb(x * 4, x * 4, x * 4));
    relief->setImage(ramp);
    relief->setBoundary({area});
    REQUIRE(relief->renderRelief(model, std::make_shared<vx::progress>()));
    model.addComponent(relief, true);
}

// Cuts the document's selection, at the end of the last group.
inline Finish3DToolpath* addFineFinish(ToolpathManager& manager)
{
    Finish3DToolpath* finish = manager.addFinish3DToolpath(newUuidString(), nullptr);
    REQUIRE(finish);
    qvTool ball;
    ball.setName("One millimetre ball nose");
    ball.setType(qvTool::BallMill);
    ball.setDiameter(1.0);
    ball.setCornerRadius(0.5);
    ball.setLength(10.0);
    finish->setTool(ball);
    finish->setStepover(0.01);
    return finish;
}

} // namespace finefinish
