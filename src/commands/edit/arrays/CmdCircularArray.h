#pragma once
// "CircularArray": copies of the selection around a centre, over the full circle or an arc, each
// turned with its place or only moved. The form's settings and a centre picked on the canvas drive
// a live preview; Done or Enter adds one "Circular Array" entry, Cancel or Escape rolls back to
// the run's checkpoint. The settings, the centre included, carry over to the next run.

#include "commands/base/CadInteractiveCommand.h"
#include "commands/edit/arrays/ArrayCommand.h"
#include "forms/arrays/CircularArrayForm.h"
#include "forms/arrays/CircularArraySettings.h"

#include "cad2d/GeometryReaders.h"

#include <QRectF>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using CircularArrayCommand = ArrayCommand<CadInteractiveCommand, CircularArrayForm, CircularArraySettings>;

class CmdCircularArray : public CircularArrayCommand
{
    Q_OBJECT

public:
    CmdCircularArray();
    ~CmdCircularArray() override;

    // Copies besides the selection itself: count - 1, with a count of 1 or less read as 2.
    static int copyCount(const CircularArraySettings& s);
    // The angle of copy k (1 .. copyCount), degrees, counter-clockwise.
    static double copyAngle(const CircularArraySettings& s, int k);
    // What copy k does to one geometry of a selection whose bounding rectangle is box.
    static std::function<ElementGeometryPtr(ElementGeometryPtr)> copyTransform(const CircularArraySettings& s,
                                                                               const QRectF& box, int k);

    CircularArraySettings settings() const { return m_settings; }

    std::vector<std::string> commandNames() const override { return {"CircularArray"}; }
    bool handleRightClick(CADMouseEvent) override { return false; }
    bool handleClick(CADMouseEvent event) override;
    std::shared_ptr<DragTarget> handleBeginDrag(CADMouseEvent event) override;

signals:
    void selectionCountChanged(bool empty);
    void centerSelected(double x, double y);

public slots:
    void enableSelectCenter(bool) {}

protected:
    // The centre below the selection; the form reports the centre picked on the canvas and shows
    // its hint while the selection is empty.
    void firstRun(const QRectF& box) override;
    CircularArrayForm* makeForm(CommandWindow* window, CADDoc* doc) override;
    void wireForm(CircularArrayForm* form) override;
    void selectionNowEmpty(bool empty) override { emit selectionCountChanged(empty); }
    // Each copy turned about the centre, or moved along the circle as one block.
    UndoActionList copySteps(const CircularArraySettings& s, const CADDoc::ElementList& selection,
                             const QRectF& box, CADDoc::ElementList& all) override;
    void drawPreview(const CircularArraySettings& s, const CADDoc::ElementList& selection, const QRectF& box,
                     CADView* view) override;
    std::int64_t copiesOfEach(const CircularArraySettings& s) const override { return copyCount(s); }

private:
    void pickCentre(CADMouseEvent& event);
};
