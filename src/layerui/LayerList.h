#pragma once
// The layers panel: one LayerWidget row per layer of the document, first layer on top. It turns
// the rows' signals into layer actions pushed on the document's undo stack, asks for names and
// colours, and reorders layers by "Move Up"/"Move Down" (no undo entry) or by dragging a row (one
// "Set Layers" entry). The rows are snapshots, so the list rebuilds them whenever the document's
// layers differ from what they show.

#include "elements/Layer.h"

#include <QListWidget>
#include <QPointer>
#include <QString>

#include <functional>

class CADDoc;
class LayerWidget;

class LayerList : public QListWidget
{
    Q_OBJECT
public:
    explicit LayerList(QWidget* parent = nullptr);

    // Binds the list to DOC (not owned; null unbinds) and rebuilds. The list follows the document's
    // changes and undo steps.
    void setDocument(CADDoc* doc);
    CADDoc* document() const;

    // Replaces every row from the document; the current row number stays current when it exists.
    void rebuild();
    // The document's record of the layer at the selected row; false when none is selected or the
    // row is outside the document's list.
    bool selectedLayer(Layer& layer) const;
    LayerWidget* rowWidget(int row) const;

    // Asks for a layer colour as 0xRRGGBB; false when cancelled. The colour picker dialog stands
    // above this folder, so the window that holds the list puts it in; without one nothing is
    // picked.
    using ColorPicker = std::function<bool(QWidget* parent, int& rgb)>;
    void setColorPicker(ColorPicker picker) { m_colorPicker = std::move(picker); }

public slots:
    // Rebuilds when the document's layers or its active layer differ from the rows.
    void onDocChanged();

private slots:
    void deleteSelected();
    void moveElementsToLayer();
    void rename();
    void activate();
    void selectAllOnLayer();
    void toggleVisible();
    void toggleLock();
    void setColor();
    void onNewLayer();

private:
    bool rowsMatch(const std::vector<Layer>& layers, const QString& activeId) const;
    void wireRow(LayerWidget* row, QListWidgetItem* item);
    // The eye and lock of a row: the layer as the document has it now, never the active one.
    void toggleRowLayer(const QString& id, bool visibility);
    void moveLayer(const QString& id, bool up);
    void onRowsMoved(int start, int end, int row);

    QPointer<CADDoc> m_doc;
    QString m_activeLayerId;
    QMetaObject::Connection m_docConnection;
    QMetaObject::Connection m_undoConnection;
    QMetaObject::Connection m_destroyedConnection;
    ColorPicker m_colorPicker;
};
