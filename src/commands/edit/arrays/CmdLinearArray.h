#pragma once
// "LinearArray": copies of the selection on a grid of columns and rows, previewed live while the
// form is open and added as one "Linear Array" entry on OK or Enter. The run sits on a checkpoint:
// undo inside it stops there, and Escape, Cancel or the program's end roll back to it. The
// parameters outlive the run; the spacing comes from the selection on the first run only.

#include "commands/base/CadCommandEx.h"
#include "commands/edit/arrays/ArrayCommand.h"
#include "forms/arrays/LinearArrayForm.h"
#include "forms/arrays/LinearArraySettings.h"

#include <QPointF>
#include <QRectF>

#include <string>
#include <vector>

using LinearArrayCommand = ArrayCommand<CadCommandEx, LinearArrayForm, LinearArraySettings>;

class CmdLinearArray : public LinearArrayCommand
{
    Q_OBJECT

public:
    CmdLinearArray();
    ~CmdLinearArray() override;

    // The offset of column i and row j from the selection, whose bounding rectangle is box.
    static QPointF cellOffset(const LinearArraySettings& s, const QRectF& box, int column, int row);

    LinearArraySettings parameters() const { return m_settings; }

    std::vector<std::string> commandNames() const override { return {"LinearArray"}; }

protected:
    void firstRun(const QRectF& box) override;
    LinearArrayForm* makeForm(CommandWindow* window, CADDoc* doc) override;
    std::int64_t copiesOfEach(const LinearArraySettings& s) const override;
    UndoActionList copySteps(const LinearArraySettings& s, const CADDoc::ElementList& selection,
                             const QRectF& box, CADDoc::ElementList& all) override;
    void drawPreview(const LinearArraySettings& s, const CADDoc::ElementList& selection, const QRectF& box,
                     CADView* view) override;
};
