#pragma once
// "LinearArray": copies of the selection on a grid of columns and rows, previewed live while the
// form is open and added as one "Linear Array" entry on OK or Enter. The run sits on a checkpoint:
// undo inside it stops there, and Escape, Cancel or the program's end roll back to it. The
// parameters outlive the run; the spacing comes from the selection on the first run only.

#include "commands/base/CadCommandEx.h"
#include "commands/edit/arrays/ArrayPreview.h"
#include "commands/edit/arrays/ArrayRun.h"
#include "forms/arrays/LinearArraySettings.h"

#include <QPointF>
#include <QPointer>
#include <QRectF>

class LinearArrayForm;

class CmdLinearArray : public CadCommandEx
{
    Q_OBJECT

public:
    CmdLinearArray();
    ~CmdLinearArray() override;

    // The offset of column i and row j from the selection, whose bounding rectangle is box.
    static QPointF cellOffset(const LinearArraySettings& s, const QRectF& box, int column, int row);

    LinearArraySettings parameters() const { return m_parameters; }
    const ArrayPreview& preview() const { return m_preview; }

    std::vector<std::string> commandNames() const override { return {"LinearArray"}; }
    bool handleUndo() override;
    bool handleRedo() override;
    void beforeUndo() override {}
    void beforeRedo() override {}
    void forceEnd() override;
    bool onEnterPressed() override;
    bool onEscapePressed() override;

public slots:
    void onDialogDestroyed();
    void selectionChanged();
    void updateParameters(LinearArraySettings parameters);

protected:
    CommandResult doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context) override;

private:
    // The preview of the current parameters and selection.
    void redrawPreview();
    void endRun();

    ArrayRun m_run;
    QPointer<LinearArrayForm> m_form;
    ArrayPreview m_preview;
    LinearArraySettings m_parameters;
    LinearArraySettings m_saved;
    bool m_spacingSet = false;
    bool m_previewShown = false;
};
