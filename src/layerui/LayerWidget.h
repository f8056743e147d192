#pragma once
// One row of a layer list: swatch, visibility and lock marks, name and a gear button with the
// layer's context menu. The row never changes the document; it turns gestures into signals that
// carry the layer's id and leaves the doing to its owner. It is a snapshot of the layer at
// construction: owners rebuild rows rather than update them.

#include "elements/Layer.h"

#include <QLabel>
#include <QString>
#include <QWidget>

#include <functional>

class CADDoc;
class ColorArea;
class QAction;
class QMenu;
class QPushButton;

// A label that reports left clicks and double-clicks (a double-click also gives its first click).
class ClickableLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ClickableLabel(const QString& text, QWidget* parent = nullptr);

signals:
    void clicked();
    void doubleClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

class LayerWidget : public QWidget
{
    Q_OBJECT
public:
    // visibleLayers counts the layers that are visible and unlocked; both counts only decide which
    // menu entries are offered.
    LayerWidget(QWidget* parent, const Layer& layer, bool active, int visibleLayers, int selectedCount,
                CADDoc* doc);

    const Layer& layer() const { return m_layer; }
    ColorArea* swatch() const { return m_swatch; }
    ClickableLabel* eyeLabel() const { return m_eye; }
    ClickableLabel* lockLabel() const { return m_lock; }
    ClickableLabel* nameLabel() const { return m_name; }
    QPushButton* gearButton() const { return m_gear; }

    // The menu as it would open now, entries enabled by the document's current state; the caller
    // owns it.
    QMenu* buildContextMenu();
    // Opens the menu at the cursor and emits the signal of the chosen entry.
    void showContextMenu();

    // Runs the menu and returns the chosen entry (null when dismissed); tests choose without a
    // nested loop. An empty runner brings QMenu::exec back. Returns the runner installed before.
    using MenuRunner = std::function<QAction*(QMenu*)>;
    static MenuRunner setMenuRunner(MenuRunner runner);

    // The row number its owner gives it; -1 until then.
    int rowIndex = -1;

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void colorClicked(const QString& id);
    void deleteLayer(const QString& id);
    void moveSelectedToLayer(const QString& id);
    void activateLayer(const QString& id);
    void renameLayer(const QString& id);
    void selectAllOnLayer(const QString& id);
    void toggleVisible(const QString& id);
    void toggleLock(const QString& id);
    void moveUp(const QString& id);
    void moveDown(const QString& id);
    void selectLayer(const QString& id);
    void newLayer();

private:
    void emitForEntry(const QString& entry);

    CADDoc* m_doc = nullptr;
    Layer m_layer;
    bool m_active = false;
    int m_visibleLayers = 0;
    int m_selectedCount = 0;
    ColorArea* m_swatch = nullptr;
    ClickableLabel* m_eye = nullptr;
    ClickableLabel* m_lock = nullptr;
    ClickableLabel* m_name = nullptr;
    QPushButton* m_gear = nullptr;
};
