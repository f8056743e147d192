#pragma once
// "Offset": new vectors at a distance outside or inside the selected ones, closed vectors as
// polygons, open ones along one side. The originals stay; the new vectors land on the active
// layer as one "New Elements" entry and become the selection. One apply ends the command, as do
// Cancel and any change of the selection. The distance and direction last applied are kept for the
// life of the process.

#include "commands/base/CadCommandEx.h"

#include "cad2d/GeometryReaders.h"

#include <QPointer>
#include <QVector>

#include <memory>
#include <vector>

class CADDoc;
class DocElementEx;
class OffsetForm;

class CmdOffset : public CadCommandEx
{
    Q_OBJECT

public:
    // The tolerance both offsets are built with, in mm.
    static constexpr double kTolerance = 0.005;
    // Until the first apply of the process: "Inside", a quarter inch in an inch document.
    static constexpr double kDefaultDistanceMM = 6.0;
    static constexpr double kDefaultDistanceInch = 6.35;

    CmdOffset();
    ~CmdOffset() override;

    // The offsets of the elements' outlines by a signed distance (positive outward, or to the left
    // of an open path), open results first, then closed ones; each result of one point or more.
    static std::vector<ElementGeometryPtr>
    offsetGeometries(const QVector<std::shared_ptr<DocElementEx>>& elements, double signedDistance);

    std::vector<std::string> commandNames() const override { return {"Offset"}; }
    void forceEnd() override;
    // Enter is the form's Apply, Escape its Cancel.
    bool onEnterPressed() override;
    bool onEscapePressed() override;

public slots:
    void onDialogDestroyed();
    void onDialogDoneButton();
    void onDialogApplyButton(OffsetForm* form);
    void cancelPressed();

protected:
    CommandResult doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context) override;

private:
    void cleanUp();

    CommandWindow* m_window = nullptr;
    CADDoc* m_document = nullptr;
    QPointer<OffsetForm> m_form;
    QVector<std::shared_ptr<DocElementEx>> m_selection;
    bool m_firstRun = true;
    double m_distance = kDefaultDistanceMM;
    int m_direction = 1;
};
