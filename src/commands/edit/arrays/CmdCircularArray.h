#pragma once
// "CircularArray": copies of the selection around a centre, over the full circle or an arc, each
// turned with its place or only moved. The form's settings and a centre picked on the canvas drive
// a live preview; Done or Enter adds one "Circular Array" entry, Cancel or Escape rolls back to
// the run's checkpoint. The settings, the centre included, carry over to the next run.

#include "commands/base/CadInteractiveCommand.h"
#include "commands/edit/arrays/ArrayPreview.h"
#include "commands/edit/arrays/ArrayRun.h"
#include "forms/arrays/CircularArraySettings.h"

#include "cad2d/GeometryReaders.h"

#include <QPointer>
#include <QRectF>

#include <functional>

class CircularArrayForm;

class CmdCircularArray : public CadInteractiveCommand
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
    const ArrayPreview& preview() const { return m_preview; }

    std::vector<std::string> commandNames() const override { return {"CircularArray"}; }
    bool handleUndo() override;
    bool handleRedo() override;
    void beforeUndo() override {}
    void beforeRedo() override {}
    void forceEnd() override;
    bool onEnterPressed() override;
    bool onEscapePressed() override;
    bool handleRightClick(CADMouseEvent) override { return false; }
    bool handleClick(CADMouseEvent event) override;
    std::shared_ptr<DragTarget> handleBeginDrag(CADMouseEvent event) override;

signals:
    void selectionCountChanged(bool empty);
    void centerSelected(double x, double y);

public slots:
    void onDialogDestroyed();
    void selectionChanged();
    void updateParameters(CircularArraySettings settings);
    void enableSelectCenter(bool) {}

protected:
    CommandResult doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context) override;

private:
    void pickCentre(CADMouseEvent& event);
    // The preview of the current settings and selection.
    void redrawPreview();
    void endRun();

    ArrayRun m_run;
    QPointer<CircularArrayForm> m_form;
    ArrayPreview m_preview;
    CircularArraySettings m_settings;
    CircularArraySettings m_saved;
    bool m_centreInitialised = false;
    bool m_previewShown = false;
};
