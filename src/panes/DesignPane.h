#pragma once
// The Design tab: a button for every drawing, editing and job command, each shown while its
// command can run, read-outs of the selection, a menu for open vectors, the cutter-access link,
// the layers, and typed sizes for one selected circle, rectangle or regular polygon. Commands run
// by name through the window; the pane itself changes the document only by the typed sizes and
// the corner type, one "Change Geometry" entry each.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class CADDoc;
class CommandWindow;
class DocElementEx;
class ExpressionEventFilter;
class LayerList;
class QLineEdit;
class QPushButton;

namespace Ui {
class DesignPane;
}

class DesignPane : public QWidget
{
    Q_OBJECT

public:
    // Whether Join has something to do in the selection; the join command answers it, and stands
    // above the panes. Unset answers false.
    using OpenVectorTest = std::function<bool(CommandWindow* window, CADDoc* doc)>;

    struct CommandButton
    {
        QString command;
        QPushButton* button;
    };

    // Typed sizes: millimetres, or inches in an inch document.
    static constexpr double kMinLengthMM = 0.001;
    static constexpr double kMaxLengthMM = 10000.0;
    static constexpr double kMinLengthIn = 0.001;
    static constexpr double kMaxLengthIn = 1000.0;
    static constexpr int kMinSides = 3;
    static constexpr int kMaxSides = 50;

    // WINDOW is never null and outlives the pane.
    DesignPane(QWidget* parent, CommandWindow* window);
    ~DesignPane() override;

    void setOpenVectorTest(OpenVectorTest test) { m_openVectorTest = std::move(test); }
    CADDoc* document() const { return m_doc; }
    LayerList* layerList() const;
    // In the order the buttons were made.
    const std::vector<CommandButton>& commandButtons() const { return m_buttons; }
    // Open vectors in the selection, as last shown.
    int openCount() const { return m_openCount; }

public slots:
    // Follows the window's current document.
    void onNewDocument();
    // Buttons, boxes, fields and read-outs from the selection.
    void onSelectionChanged();
    void onUnitsChanged();
    void onSelectedElementDestroyed();
    void onSelectedElementChanged();

private slots:
    void onSizeFieldEdited();
    void on_cornerType_currentIndexChanged(int index);
    void on_openSelected_linkActivated(const QString& link);

private:
    void followDocument(CADDoc* doc);
    void addCommandButton(QPushButton* button, const QString& iconPath, const QString& command);
    void updateParameterFields();
    // Selection count, open count and size.
    void updateReadouts();
    void applyParameters();
    void setRadiusRowEnabled(bool enabled);
    void releaseSelected();
    // The one selected element, or null.
    std::shared_ptr<DocElementEx> singleSelected() const;

    Ui::DesignPane* ui;
    CommandWindow* m_window;
    CADDoc* m_doc = nullptr;
    std::shared_ptr<DocElementEx> m_selected;
    std::vector<CommandButton> m_buttons;
    int m_openCount = 0;
    OpenVectorTest m_openVectorTest;
    // A box of a bad value takes the focus and may finish the editing of another field.
    bool m_applying = false;
    QList<QMetaObject::Connection> m_docConnections;
    std::vector<QPointer<ExpressionEventFilter>> m_filters;
};
