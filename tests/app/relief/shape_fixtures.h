#pragma once
// A model document on a small grid, and an owner whose undo stack the placement tests use.

#include "relief/qvArtDoc.h"
#include "undo/UndoStack.h"

#include <doctest/doctest.h>

#include <QImage>

#include <cmath>
#include <memory>
#include <string>

class ShapeTestOwner : public ArtDocOwner
{
public:
    ShapeTestOwner() : stack(nullptr) {}
    void pushUndo(UndoActionPtr entry) override { stack.push(entry); }
    void markNeedsSave() override { ++marks; }
    void onCompositeModelChanged() override { ++compositeChanges; }

    UndoStack stack;
    int marks = 0;
    int compositeChanges = 0;
};

struct ModelFixture
{
    ShapeTestOwner owner;
    std::shared_ptr<qvArtDoc> model;

    explicit ModelFixture(double cell = 1.0, int columns = 60, int rows = 40)
    {
        model.reset(qvArtDoc::create(nullptr, &owner));
        REQUIRE(model->reliefDoc()->setGrid(art::GridFrame{cell, 1.0, 0.0, 0.0, columns, rows}));
    }
    const art::Doc& doc() const { return *model->reliefDoc(); }
    std::shared_ptr<art::relief> composite() const { return model->reliefDoc()->composite(); }
};

inline CPolyline2d squareOutline(double x0, double y0, double x1, double y1)
{
    CPolyline2d p;
    p.Add(x0, y0).Add(x1, y0).Add(x1, y1).Add(x0, y1).Add(x0, y0);
    return p;
}

// The component's height at a document point through its placement, nearest cell; empty
// outside its grid.
inline float componentHeightAt(const art::Component& c, double x, double y)
{
    const auto inv = inverse(c.transform());
    REQUIRE(inv.has_value());
    const Point2d cell = inv->Apply(x, y);
    return c.reliefGrid()->GetOr(std::llround(cell.x), std::llround(cell.y), art::kEmptyCell);
}
