#pragma once
// The main window's undo and redo, enabled by the document's history (the running command has its
// say first), and the design view's drags and nudges as undo entries.

#include "cad2d/GeometryReaders.h"

#include <QVector>

#include <memory>
#include <vector>

class CommandWindow;
class DocElementEx;
class QAction;
class QMenu;

class UndoActions
{
public:
    // WINDOW shows the document and owns the actions.
    explicit UndoActions(CommandWindow* window);

    // Undo and Redo, in the Edit menu's order.
    void fillMenu(QMenu* menu) const;

    // An UndoBlocked command stops both.
    void undo() { step(true); }
    void redo() { step(false); }
    // Both follow the document's history.
    void historyChanged();
    void commitCanvasEdit(const QVector<std::shared_ptr<DocElementEx>>& elements,
                          const std::vector<ElementGeometryPtr>& geometries);
    void nudgeSelection(double dx, double dy);

private:
    void step(bool isUndo);

    CommandWindow* m_window;
    QAction* m_undo = nullptr;
    QAction* m_redo = nullptr;
};
