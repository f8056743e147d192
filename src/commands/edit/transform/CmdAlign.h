#pragma once
// "Align": lines the selected vectors up against the stock or against the vectors selected last,
// or spaces three or more evenly, block by block of outermost group. Every button of the form
// moves them at once from where they stood when the run began; Ok keeps the last move as one
// "Replace Geometry" entry, Cancel takes it back.

#include "commands/base/CadCommandEx.h"
#include "forms/transform/AlignTypes.h"

#include "undo/undo_action.h"

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QVector>

#include <memory>

class AlignForm;
class DocElementEx;

class CmdAlign : public CadCommandEx
{
    Q_OBJECT

public:
    using ALIGNMENT_TYPE = AlignTypes::ALIGNMENT_TYPE;
    using Group = QVector<std::shared_ptr<DocElementEx>>;

    CmdAlign();
    ~CmdAlign() override;

    // How far a group whose rectangle is g moves to meet the reference r (y up); (0, 0) for a
    // value outside the enumeration.
    static QPointF alignOffset(int mode, const QRectF& g, const QRectF& r);

    bool canRun(CommandWindow* window, CADDoc* doc, const CadCommandContext& context) override;
    std::vector<std::string> commandNames() const override { return {"Align"}; }
    void forceEnd() override;
    // Enter is the form's Ok; so is Escape, which the canvas then also takes to clear the
    // selection (a change of the selection ends the run as Ok does).
    bool onEnterPressed() override;
    bool onEscapePressed() override;

public slots:
    void onDialogDestroyed();
    void onDialogDoneButton();
    void onDialogCancelButton();
    void onAlignAction(AlignTypes::ALIGNMENT_TYPE mode, bool toStock);
    void onSpaceAction(bool horizontal, bool useLastVector);

protected:
    CommandResult doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context) override;

private:
    void takeBackPending();
    void applyPending(const Group& elements, const std::vector<QPointF>& offsets);
    void finish();

    CommandWindow* m_runWindow = nullptr;
    CADDoc* m_doc = nullptr;
    QPointer<AlignForm> m_form;
    UndoActionPtr m_pendingAction;
    QList<Group> m_groups;
    QList<QRectF> m_groupRects;
};
