#pragma once
// Relief components for the Model tab: a shape made from vectors, a height-map picture and a plain
// component that is no model shape, each with a small grid so that handles can frame it.

#include "relief/Component.h"
#include "relief/qvArtDoc.h"
#include "relief/relief2.h"
#include "relief/shapes/HeightmapShape.h"
#include "relief/shapes/VectorShape.h"

#include <doctest/doctest.h>

#include <QString>

#include <memory>
#include <vector>

namespace modeltab {

inline void giveGrid(art::Component& c, int side)
{
    auto grid = std::make_shared<art::relief>();
    REQUIRE(grid->allocate(side, side));
    grid->fill(1.0f);
    c.setRelief(grid, 1.0);
}

// In list order: the vector shape, the picture, the plain component.
inline std::vector<std::shared_ptr<art::Component>> addThreeComponents(qvArtDoc& model)
{
    auto shape = std::make_shared<VectorShape>();
    shape->setName("Dome");
    giveGrid(*shape, 10);
    auto picture = std::make_shared<HeightmapShape>();
    picture->setName("Picture");
    giveGrid(*picture, 12);
    auto plain = std::make_shared<art::Component>("Plain");
    giveGrid(*plain, 8);
    std::vector<std::shared_ptr<art::Component>> all{shape, picture, plain};
    for (const auto& c : all)
        model.addComponent(c, false);
    REQUIRE(model.componentCount() == 3);
    return all;
}

inline QString idOf(const std::shared_ptr<art::Component>& c)
{
    return QString::fromStdString(c->id());
}

} // namespace modeltab
