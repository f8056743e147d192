#pragma once
// "EditNode": edits the nodes of the selected vectors on the canvas. Every selected element but
// text carries a CurveEdit overlay, and the overlays follow the selection; text is offered for
// conversion to curves first. Clicks and rubber bands select nodes, drags move nodes and handles,
// keys and a right-click menu run the node operations, each one undo entry. Document undo and redo
// stay allowed, and the overlays reload after them.

#include "commands/base/CadInteractiveCommand.h"

#include "undo/undo_action.h"

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QVector>

#include <functional>
#include <memory>
#include <vector>

class CADDoc;
class CADView;
class CurveEdit;
class DocElementEx;
class DragRectSelection;
class EditNodeForm;
class QGraphicsScene;
class ShortcutFilter;

class CmdEditNodes : public CadInteractiveCommand
{
    Q_OBJECT

public:
    using ElementList = QVector<std::shared_ptr<DocElementEx>>;

    // Pick reach in screen pixels (nodes, handles, curves), and the slightly longer reach of a drag
    // start, so that a press right on the edge of the pick still grabs the node.
    static constexpr double kPickPixels = 20.0;
    static constexpr double kDragReach = 1.01;

    CmdEditNodes();
    ~CmdEditNodes() override;

    static CmdEditNodes* instance();

    bool canRun(CommandWindow* window, CADDoc* doc, const CadCommandContext& context) override;
    std::vector<std::string> commandNames() const override { return {"EditNode"}; }
    void beforeUndo() override {}
    void beforeRedo() override {}
    void afterUndo() override;
    void afterRedo() override;
    bool handleKeyPress(CADKeyEvent event) override;
    void forceEnd() override;
    bool handleRightClick(CADMouseEvent event) override;
    bool handleClick(CADMouseEvent event) override;
    std::shared_ptr<DragTarget> handleBeginDrag(CADMouseEvent event) override;

    // Offers the text elements of the list for conversion (once per run each) and takes every
    // text out of the list; true when it converted. May replace the list by the new selection.
    bool startEditing(ElementList& elements);
    // One overlay per element of the list that is not text, in list order of creation.
    void syncOverlays(const ElementList& elements);
    void endEditing();
    static void removeTextElements(ElementList& elements);
    // fn's non-null entries as one undo entry under the name; nothing when there are none.
    void applyToCurves(const QString& name, const std::function<UndoActionPtr(CurveEdit*)>& fn);

    void deleteSelected();
    void setSmooth();
    void setCusp();
    void setSharp();
    void insertAtPoint(const QPointF& at);
    void cutAtPoint(const QPointF& at);
    void nudgeSelected(double dx, double dy);

    // (overlay, node) of the nearest node strictly within reach, -1 and -1 for none.
    std::pair<int, int> nodeUnderCursor(double x, double y, double reach) const;
    void selectElementsInRect(CADView* view, bool add, bool intersect, const QRectF& rect);
    // Every overlay's drag-start difference as one "Node edit" entry.
    void finishNodeDrag();

    CADDoc* document() const { return m_doc; }
    const std::vector<std::unique_ptr<CurveEdit>>& overlays() const { return m_overlays; }
    bool owns(const CurveEdit* overlay) const;
    int editingSerial() const { return m_editingSerial; }
    // The answers to the text question, kept for the life of the process.
    bool neverConvert() const { return m_neverConvert; }
    bool alwaysConvert() const { return m_alwaysConvert; }

public slots:
    void onDialogDestroyed();
    void onDialogDoneButton();

protected:
    CommandResult doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context) override;

private:
    // Asks the text question; false for No or a closed dialog.
    bool askConvertText();
    bool convertTexts(const ElementList& texts);
    void onSelectionChanged();
    void onSelectedElementsChanged();
    // Overlays leave the scene before they go, so that scene and command never both delete one.
    void destroyOverlay(std::unique_ptr<CurveEdit>& overlay);
    // The chosen entry's operation; menus go through the replaceable menu runner.
    void popUpMenu(CADMouseEvent& event, const QStringList& entries, CurveEdit* overlay, const QPointF& at);
    double viewPixelSize() const;
    CADView* view() const;

    CommandWindow* m_runWindow = nullptr;
    CADDoc* m_doc = nullptr;
    QPointer<EditNodeForm> m_form;
    std::vector<std::unique_ptr<CurveEdit>> m_overlays;
    ElementList m_askedTexts;
    QPointer<QGraphicsScene> m_scene;
    QPointer<ShortcutFilter> m_keys;
    CadCommandContext m_context;
    std::weak_ptr<DragRectSelection> m_band;
    // Counts the ends of editing: a drag begun before the last end does nothing more.
    int m_editingSerial = 0;
    bool m_neverConvert = false;
    bool m_alwaysConvert = false;
};
