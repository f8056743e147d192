#pragma once
// "Duplicate": every click on the canvas drops one copy of the selection, centred on the snapped
// point, as one undo entry; the copies become the selection, so the next click copies them. The
// three options are kept for the life of the process. The copying itself also serves the linear
// array, which places its copies by offsets of its own.

#include "commands/base/CadInteractiveCommand.h"

#include "undo/undo_action.h"

#include <QPointer>
#include <QVector>

#include <memory>

class CADDoc;
class DocElementEx;
class QWidget;

class CmdDuplicate : public CadInteractiveCommand
{
    Q_OBJECT

public:
    using ElementList = QVector<std::shared_ptr<DocElementEx>>;

    CmdDuplicate();
    ~CmdDuplicate() override;

    // The entry, not yet run, that adds copies of the elements moved by (dx, dy) mm and selects
    // them ("Add Elements with Toolpaths"). newElements receives the copies in source order. Copies
    // go onto their sources' layers with keepLayers, else onto the active layer; with keepGroups
    // they mirror their sources' grouping under fresh group ids; with keepToolpathLinks each joins
    // the toolpaths of its source. Null for an empty list.
    static UndoActionPtr duplicateElements(CADDoc* doc, const ElementList& elements, bool keepLayers,
                                           bool keepToolpathLinks, bool keepGroups, double dx, double dy,
                                           ElementList& newElements);

    bool keepToolpathLinks() const { return m_keepToolpathLinks; }
    bool keepLayers() const { return m_keepLayers; }
    bool keepGroups() const { return m_keepGroups; }

    bool canRun(CommandWindow* window, CADDoc* doc, const CadCommandContext& context) override;
    std::vector<std::string> commandNames() const override { return {"Duplicate"}; }
    // Undo and redo leave the run open: the next click copies whatever is then selected.
    void beforeUndo() override {}
    void beforeRedo() override {}
    void forceEnd() override;
    bool onEnterPressed() override;
    bool onEscapePressed() override;
    bool handleRightClick(CADMouseEvent) override { return false; }
    bool handleClick(CADMouseEvent event) override;
    std::shared_ptr<DragTarget> handleBeginDrag(CADMouseEvent) override { return nullptr; }

public slots:
    void onSelectionChanged();
    void onDialogDoneButton();

protected:
    CommandResult doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context) override;

private:
    void endRun();

    CommandWindow* m_runWindow = nullptr;
    CADDoc* m_doc = nullptr;
    QPointer<QWidget> m_form;
    bool m_keepToolpathLinks = true;
    bool m_keepLayers = false;
    bool m_keepGroups = true;
};
