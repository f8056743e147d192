#pragma once
// Panes built in code: a builder on an empty widget adds titles, labels, buttons, number fields
// and groups with grids of cells, each interactive one with its handler. The builder values own
// nothing and may die right after set-up: they refer to widgets and layouts through guarded
// pointers, every widget belongs to the pane, and each connection keeps what its handler needs.
// An operation on a value whose widget or layout is gone creates nothing and gives an empty value;
// an empty handler is not connected. GUI thread only.

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QuiButton;
class QuiGroup;

// A place to add widgets, with its own tab chain.
class QuiBox
{
public:
    QuiBox() = default;
    QuiBox(QWidget* widget, QLayout* layout) : m_widget(widget), m_layout(layout) {}

    QWidget* widget() const { return m_widget; }
    QLayout* layout() const { return m_layout; }

    // In a box layout only: a fixed gap of the height, and a stretch of factor 1.
    void addSpacer(int height);
    void addStretch();
    void setSpacing(int spacing);

    // The widget follows the box's last focusable widget in the tab order.
    void chainTab(QWidget* widget);

protected:
    QPointer<QWidget> m_widget;
    QPointer<QLayout> m_layout;
    QPointer<QWidget> m_lastFocusable;
};

// A label or push button added to a box.
struct QuiHandle
{
    QPointer<QWidget> widget;
    QPointer<QLayout> layout;
};

// A number field: copies share one State with the edit's connection, so a kept copy can still set
// the value later. The text is always formatted with a decimal point.
class QuiDoubleEdit
{
public:
    struct State
    {
        int decimals = 2;
        double value;
        QString text; // last shown or typed
        State();
    };

    QuiDoubleEdit();
    // An empty edit placed in the group's next cell.
    explicit QuiDoubleEdit(QuiGroup& group);

    QuiDoubleEdit& bind(QLineEdit* edit, QLayout* layout);
    QuiDoubleEdit& setDecimals(int decimals);
    QuiDoubleEdit& setValue(double value);
    // On editingFinished with a changed number: the handler may adjust the value, which the field
    // then shows. Text that is no number keeps the old value and shows it again.
    QuiDoubleEdit& onEditingFinished(std::function<void(double&)> handler);

    QLineEdit* edit() const { return m_edit; }
    QLayout* layout() const { return m_layout; }
    double value() const { return m_state->value; }
    int decimals() const { return m_state->decimals; }

private:
    QPointer<QLineEdit> m_edit;
    QPointer<QLayout> m_layout;
    std::shared_ptr<State> m_state;
};

// A box whose layout is a grid filled left to right, row after row.
class QuiGrid : public QuiBox
{
public:
    QuiGrid() = default;

    int columns() const { return m_columns; }
    int nextRow() const { return m_row; }
    int nextColumn() const { return m_column; }

    // Places the widget in the next cell and chains it into the tab order.
    void addRow(QWidget* widget);
    // Leaves the next cell empty.
    void skipCell();

protected:
    QGridLayout* grid() const;
    void advance();

    int m_columns = 1;
    int m_row = 0;
    int m_column = 0;
};

// A group box with a title (a plain widget without one) holding a grid of the column count.
class QuiGroup : public QuiGrid
{
public:
    QuiGroup(QuiBox& box, int columns, const QString& title);

    void setSpacing(int spacing);
};

// The pane itself: its root layout is the builder's box.
class QuiBuilder : public QuiBox
{
public:
    explicit QuiBuilder(QWidget* pane);

    // Escape, while the focus is inside the pane.
    QuiBuilder& addShortcut(std::function<void()> handler);

    static QuiBox beginVBox(QuiBox& box);
    static QuiBox beginHBox(QuiBox& box);
    static QuiHandle addTitle(QuiBox& box, const QString& text);
    static QuiHandle addLabel(QuiBox& box, const QString& text);
    static QuiHandle addButton(QuiBox& box, const QString& text);
    static QuiDoubleEdit addDoubleEdit(QuiBox& box);

    // Centres the widget across its box (horizontally in a column, vertically in a row).
    static QuiHandle setAlignment(QuiHandle handle);
    // The label looks and acts as a link: a mouse release on it calls the handler.
    static QuiHandle addLink(QuiHandle handle, std::function<void()> handler);
    static QuiHandle onClicked(QuiHandle handle, std::function<void()> handler);
    static QuiButton onClicked(QuiButton button, std::function<void()> handler);
};

// Cells of a group: each places its widget in the group's next cell.
template <class Widget> struct QuiCell
{
    QPointer<Widget> widget;
    QPointer<QLayout> layout;
};

class QuiLabel : public QuiCell<QLabel>
{
public:
    QuiLabel(QuiGroup& group, const QString& text);
};

class QuiCombo : public QuiCell<QComboBox>
{
public:
    QuiCombo(QuiGroup& group, const QStringList& items);

    // Without blocking the combo box's signals.
    QuiCombo& setCurrentIndex(int index);
    // The handler may change the index; the combo box then shows it without telling again.
    QuiCombo& onChanged(std::function<void(int&)> handler);
};

class QuiLineEdit : public QuiCell<QLineEdit>
{
public:
    // The property holding the last accepted text of the edit.
    static constexpr const char* kLastText = "_quiLastText";

    explicit QuiLineEdit(QuiGroup& group);

    // Shows the text without telling anyone.
    QuiLineEdit& setText(const QString& text);
    // On editingFinished with a changed text; the handler may replace the text, which the edit
    // then shows.
    QuiLineEdit& onEditingFinished(std::function<void(QString&)> handler);
    // "=" finishes the edit instead of being typed.
    QuiLineEdit& enableExpressions();
};

class QuiCheckBox : public QuiCell<QCheckBox>
{
public:
    QuiCheckBox(QuiGroup& group, const QString& text);

    QuiCheckBox& setChecked(bool checked);
    QuiCheckBox& onToggled(std::function<void(bool)> handler);
};

class QuiButton : public QuiCell<QPushButton>
{
public:
    QuiButton(QuiGroup& group, const QString& text);

    QuiButton& setEnabled(bool enabled);
};

// Calls its handler on a mouse-button release of the widget it watches, and consumes it.
class QuiClickFilter : public QObject
{
public:
    QuiClickFilter(QObject* watched, std::function<void()> handler);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> m_handler;
};

// Turns "=" in its line edit into a queued editingFinished.
class QuiExpressionFilter : public QObject
{
public:
    explicit QuiExpressionFilter(QLineEdit* edit);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QLineEdit> m_edit;
};
