/*
 * Builds forms from Qt widgets through small handle objects. A box pairs a widget with the layout
 * that takes its children; the builder's functions and the group controls append to it and return
 * handles for further settings. Where there is no layout the handle comes back empty, and later
 * calls on it do nothing, so a chain of calls needs no checks. Edit handlers get their value by
 * reference, and what they change is written back into the field with signals blocked, so a
 * correction does not count as another edit.
 */
#include "widgets/QuiBuilder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace {

constexpr int kMargin = 12;

// Sets the text without editingFinished or textChanged reaching anyone.
void setTextQuietly(QLineEdit* edit, const QString& text)
{
    // The earlier state is restored instead of plain false, so a block set by a caller stays in
    // force.
    const bool wasBlocked = edit->blockSignals(true);
    edit->setText(text);
    edit->blockSignals(wasBlocked);
}

// Keeps state.text equal to what the field shows, which onEditingFinished relies on to tell an
// edit from an untouched field. Only the text is rounded: 2.5 with 3 decimals shows "2.500", while
// state.value keeps its full precision.
void showValue(QuiDoubleEdit::State& state, QLineEdit* edit)
{
    // A field that has no value yet stays empty rather than reading "nan".
    state.text = std::isnan(state.value) ? QString() : QString::number(state.value, 'f', state.decimals);
    setTextQuietly(edit, state.text);
}

// The new layout sits inside the box's layout, and the returned box keeps the same widget, so
// whatever is added to it becomes a child of that widget. In a grid the new layout starts a row
// below the existing ones.
QuiBox beginBox(QuiBox& box, QBoxLayout* made)
{
    made->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    if (auto* boxLayout = qobject_cast<QBoxLayout*>(box.layout())) {
        boxLayout->addLayout(made, 0);
    } else if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        grid->addLayout(made, grid->rowCount(), 0);
    } else {
        // Not yet added to any layout, so nothing else would delete it.
        delete made;
        return QuiBox();
    }
    return QuiBox(box.widget(), made);
}

// The widget, made a child of the box's widget so that it never floats alone, at the end of the
// box's layout.
template <class Widget> Widget* appendTo(QuiBox& box, Widget* widget)
{
    // Not checked here: the callers return early when the box has no layout.
    box.layout()->addWidget(widget);
    return widget;
}

} // namespace

void QuiBox::addSpacer(int height)
{
    // Only box layouts take a spacer this way; in a grid the call does nothing.
    if (auto* boxLayout = qobject_cast<QBoxLayout*>(m_layout.data()))
        boxLayout->addSpacerItem(new QSpacerItem(0, height, QSizePolicy::Fixed, QSizePolicy::Fixed));
}

void QuiBox::addStretch()
{
    if (auto* boxLayout = qobject_cast<QBoxLayout*>(m_layout.data()))
        boxLayout->addStretch(1);
}

void QuiBox::setSpacing(int spacing)
{
    if (m_layout)
        m_layout->setSpacing(spacing);
}

// Links the widget to the one chained before it in this same box. The first has nothing to link to
// and is only remembered.
void QuiBox::chainTab(QWidget* widget)
{
    if (m_lastFocusable)
        QWidget::setTabOrder(m_lastFocusable, widget);
    m_lastFocusable = widget;
}

QuiBuilder::QuiBuilder(QWidget* pane) : QuiBox(pane, nullptr)
{
    // Without a pane the box has no layout, and everything built on it comes back empty.
    if (!pane)
        return;
    pane->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // A pane that has a layout already keeps it: Qt would refuse the second one.
    if (QLayout* existing = pane->layout()) {
        m_layout = existing;
        return;
    }
    auto* root = new QVBoxLayout(pane);
    root->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    m_layout = root;
}

// The key is fixed: Escape, while the focus is in the pane or one of its children, so separate
// panes can each have their own handler. Call it once for a pane, as two equal shortcuts in one
// context are ambiguous to Qt and neither would emit activated.
QuiBuilder& QuiBuilder::addShortcut(std::function<void()> handler)
{
    if (!m_widget || !handler)
        return *this;
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_Escape), m_widget);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    // The shortcut is a child of the pane and the context of the connection, so the handler goes
    // when the pane does.
    QObject::connect(shortcut, &QShortcut::activated, shortcut, std::move(handler));
    return *this;
}

// There is no closing call: the outer box stays usable, and the next widget added to it follows
// the nested one.
QuiBox QuiBuilder::beginVBox(QuiBox& box)
{
    return box.layout() ? beginBox(box, new QVBoxLayout) : QuiBox();
}

QuiBox QuiBuilder::beginHBox(QuiBox& box)
{
    return box.layout() ? beginBox(box, new QHBoxLayout) : QuiBox();
}

QuiHandle QuiBuilder::addTitle(QuiBox& box, const QString& text)
{
    if (!box.layout())
        return {};
    auto* title = appendTo(box, new QLabel(text, box.widget()));
    title->setAlignment(Qt::AlignHCenter);
    title->setStyleSheet("font-size: 20px; font-weight: bold;");
    return {title, box.layout()};
}

QuiHandle QuiBuilder::addLabel(QuiBox& box, const QString& text)
{
    if (!box.layout())
        return {};
    return {appendTo(box, new QLabel(text, box.widget())), box.layout()};
}

QuiHandle QuiBuilder::addButton(QuiBox& box, const QString& text)
{
    if (!box.layout())
        return {};
    auto* button = new QPushButton(text, box.widget());
    // A mouse press takes the focus too, so a field being edited finishes, and its handler runs,
    // before clicked is emitted on release.
    button->setFocusPolicy(Qt::StrongFocus);
    appendTo(box, button);
    box.chainTab(button);
    return {button, box.layout()};
}

QuiDoubleEdit QuiBuilder::addDoubleEdit(QuiBox& box)
{
    if (!box.layout())
        return QuiDoubleEdit();
    auto* edit = appendTo(box, new QLineEdit(box.widget()));
    box.chainTab(edit);
    QuiDoubleEdit field;
    field.bind(edit, box.layout());
    return field;
}

// Centres across the direction of the layout: horizontally in a vertical box, vertically in a
// horizontal one. In a grid the handle comes back unchanged.
QuiHandle QuiBuilder::setAlignment(QuiHandle handle)
{
    if (!handle.widget || !handle.layout)
        return handle;
    if (qobject_cast<QVBoxLayout*>(handle.layout.data()))
        handle.layout->setAlignment(handle.widget, Qt::AlignHCenter);
    else if (qobject_cast<QHBoxLayout*>(handle.layout.data()))
        handle.layout->setAlignment(handle.widget, Qt::AlignVCenter);
    return handle;
}

QuiHandle QuiBuilder::addLink(QuiHandle handle, std::function<void()> handler)
{
    auto* label = qobject_cast<QLabel*>(handle.widget.data());
    if (!label || !handler)
        return handle;
    label->setStyleSheet("color: blue; text-decoration: underline;");
    label->setCursor(Qt::PointingHandCursor);
    // Owned by the label, so it needs no other reference.
    new QuiClickFilter(label, std::move(handler));
    return handle;
}

// Each call adds another handler and replaces none. The lambda drops the checked flag that clicked
// carries, and the connection ends with the button.
QuiHandle QuiBuilder::onClicked(QuiHandle handle, std::function<void()> handler)
{
    auto* button = qobject_cast<QAbstractButton*>(handle.widget.data());
    if (button && handler)
        QObject::connect(button, &QAbstractButton::clicked, button,
                         [handler = std::move(handler)] { handler(); });
    return handle;
}

QuiButton QuiBuilder::onClicked(QuiButton button, std::function<void()> handler)
{
    if (button.widget && handler)
        QObject::connect(button.widget.data(), &QAbstractButton::clicked, button.widget.data(),
                         [handler = std::move(handler)] { handler(); });
    return button;
}

// NaN stands for "no value yet": showValue turns it into an empty field.
QuiDoubleEdit::State::State() : value(std::numeric_limits<double>::quiet_NaN()) {}

// The state is shared between copies of this object and the connected handlers, so a value set
// through one copy is known to all of them.
QuiDoubleEdit::QuiDoubleEdit() : m_state(std::make_shared<State>()) {}

QuiDoubleEdit::QuiDoubleEdit(QuiGroup& group) : QuiDoubleEdit()
{
    if (!group.layout())
        return;
    auto* edit = new QLineEdit(group.widget());
    group.addRow(edit);
    bind(edit, group.layout());
}

// Until an edit is bound the setters do nothing and their arguments are not remembered. Binding
// itself leaves the edit's text as it is.
QuiDoubleEdit& QuiDoubleEdit::bind(QLineEdit* edit, QLayout* layout)
{
    m_edit = edit;
    m_layout = layout;
    return *this;
}

// Formats anew from the stored value, so hidden digits come back: 2.125 shows "2" with 0 decimals
// and "2.125" with 3. Text still being typed is replaced.
QuiDoubleEdit& QuiDoubleEdit::setDecimals(int decimals)
{
    if (m_edit && decimals != m_state->decimals) {
        m_state->decimals = decimals;
        showValue(*m_state, m_edit);
    }
    return *this;
}

// Runs no handler, as the text is set with signals blocked. An equal value leaves the field alone,
// including text the user has not finished.
QuiDoubleEdit& QuiDoubleEdit::setValue(double value)
{
    // A stored NaN differs from everything: the first value is always shown.
    if (m_edit && !(value == m_state->value)) {
        m_state->value = value;
        showValue(*m_state, m_edit);
    }
    return *this;
}

// Calls the handler only for a new, finite number. If 2 is stored and "2.5" typed, the handler
// gets 2.5; when it changes that to 2.25, this is stored and, with 3 decimals, shown as "2.250".
QuiDoubleEdit& QuiDoubleEdit::onEditingFinished(std::function<void(double&)> handler)
{
    if (!m_edit || !handler)
        return *this;
    QPointer<QLineEdit> edit = m_edit;
    std::shared_ptr<State> state = m_state;
    QObject::connect(m_edit.data(), &QLineEdit::editingFinished, m_edit.data(),
                     [edit, state, handler = std::move(handler)] {
                         if (!edit)
                             return;
                         const QString text = edit->text();
                         // Leaving an untouched field must not count as an edit: 1.23456 shown as
                         // "1.235" would otherwise be read back as 1.235 and lose its digits.
                         if (text == state->text)
                             return;
                         const QString previous = state->text;
                         // Stored before the handler runs: if the handler opens a window and the
                         // field loses the focus, the second editingFinished finds the same text
                         // and returns.
                         state->text = text;
                         bool ok = false;
                         const double number = text.toDouble(&ok);
                         if (!ok || !std::isfinite(number)) {
                             // "5mm" must not become 0 in a machining field: the old value stays,
                             // and a field without one gets back its text.
                             if (std::isnan(state->value)) {
                                 state->text = previous;
                                 setTextQuietly(edit, previous);
                             } else {
                                 showValue(*state, edit);
                             }
                             return;
                         }
                         // The same number in another spelling, such as "2.0" over "2.000", keeps
                         // the typed text and calls no handler.
                         if (number == state->value)
                             return;
                         double adjusted = number;
                         state->value = number;
                         handler(adjusted);
                         // The argument wins: a setValue the handler makes on this field is
                         // overwritten here.
                         state->value = adjusted;
                         // The handler may have destroyed the edit, for example by closing the
                         // form.
                         if (edit)
                             showValue(*state, edit);
                     });
    return *this;
}

QGridLayout* QuiGrid::grid() const
{
    return qobject_cast<QGridLayout*>(m_layout.data());
}

// With 2 columns the cells are used in the order (0,0), (0,1), (1,0).
void QuiGrid::advance()
{
    if (++m_column >= m_columns) {
        m_column = 0;
        ++m_row;
    }
}

// Fills one cell, the next free one, and not a whole row.
void QuiGrid::addRow(QWidget* widget)
{
    QGridLayout* layout = grid();
    if (!layout || !widget)
        return;
    layout->addWidget(widget, m_row, m_column);
    chainTab(widget);
    advance();
}

// Leaves the next cell empty, for instance to keep a control out of the label column.
void QuiGrid::skipCell()
{
    advance();
}

// The grid belongs to a holder widget of its own, a framed one when there is a title, and the
// group's controls become children of that holder. Fewer than one column counts as one.
QuiGroup::QuiGroup(QuiBox& box, int columns, const QString& title)
{
    if (!box.layout())
        return;
    m_columns = std::max(1, columns);
    QWidget* holder = title.isEmpty() ? new QWidget(box.widget()) : new QGroupBox(title, box.widget());
    auto* layout = new QGridLayout(holder);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    holder->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    box.layout()->addWidget(holder);
    m_widget = holder;
    m_layout = layout;
}

void QuiGroup::setSpacing(int spacing)
{
    if (QGridLayout* layout = grid())
        layout->setSpacing(spacing);
}

// The pattern of the group's controls: a child of the holder, placed in the next cell, with the
// layout remembered. A group without a layout leaves the control empty.
QuiLabel::QuiLabel(QuiGroup& group, const QString& text)
{
    if (!group.layout())
        return;
    widget = new QLabel(text, group.widget());
    layout = group.layout();
    group.addRow(widget);
}

QuiCombo::QuiCombo(QuiGroup& group, const QStringList& items)
{
    if (!group.layout())
        return;
    widget = new QComboBox(group.widget());
    // Filling moves the current index from -1 to 0, which nobody hears because no handler can be
    // connected yet.
    widget->addItems(items);
    layout = group.layout();
    group.addRow(widget);
}

// Signals are not blocked here: after onChanged, a call that changes the index runs the handler.
QuiCombo& QuiCombo::setCurrentIndex(int index)
{
    if (widget)
        widget->setCurrentIndex(index);
    return *this;
}

// The handler gets the new index, or -1 when the combo box has no current item, and may replace
// it. If 2 is chosen and the handler sets 0, the box shows item 0 and the handler is not called
// again.
QuiCombo& QuiCombo::onChanged(std::function<void(int&)> handler)
{
    if (!widget || !handler)
        return *this;
    QPointer<QComboBox> combo = widget;
    QObject::connect(widget.data(), qOverload<int>(&QComboBox::currentIndexChanged), widget.data(),
                     [combo, handler = std::move(handler)](int index) {
                         if (!combo)
                             return;
                         int changed = index;
                         handler(changed);
                         if (combo && changed != index) {
                             const bool wasBlocked = combo->blockSignals(true);
                             combo->setCurrentIndex(changed);
                             combo->blockSignals(wasBlocked);
                         }
                     });
    return *this;
}

QuiLineEdit::QuiLineEdit(QuiGroup& group)
{
    if (!group.layout())
        return;
    widget = new QLineEdit(group.widget());
    layout = group.layout();
    group.addRow(widget);
}

QuiLineEdit& QuiLineEdit::setText(const QString& text)
{
    if (!widget)
        return *this;
    const bool wasBlocked = widget->blockSignals(true);
    // Recorded as the last known text, so that onEditingFinished does not take it for an edit by
    // the user. As a property of the widget it is shared by all copies of this handle.
    widget->setProperty(kLastText, text);
    widget->setText(text);
    widget->blockSignals(wasBlocked);
    return *this;
}

QuiLineEdit& QuiLineEdit::onEditingFinished(std::function<void(QString&)> handler)
{
    if (!widget || !handler)
        return *this;
    QPointer<QLineEdit> edit = widget;
    QObject::connect(widget.data(), &QLineEdit::editingFinished, widget.data(),
                     [edit, handler = std::move(handler)] {
                         if (!edit)
                             return;
                         const QString text = edit->text();
                         // A field that was never set has no such property and compares as empty,
                         // so leaving it empty is no edit.
                         if (text == edit->property(kLastText).toString())
                             return;
                         edit->setProperty(kLastText, text);
                         QString changed = text;
                         handler(changed);
                         // Compared with what the field shows now, so the argument also wins over
                         // text the handler has put there itself.
                         if (edit && changed != edit->text()) {
                             edit->setProperty(kLastText, changed);
                             setTextQuietly(edit, changed);
                         }
                     });
    return *this;
}

// Makes "=" finish the edit like Return. Nothing is calculated here: "2+3" reaches the
// onEditingFinished handler as typed, and the handler may replace it with a result.
QuiLineEdit& QuiLineEdit::enableExpressions()
{
    if (widget)
        new QuiExpressionFilter(widget);
    return *this;
}

QuiCheckBox::QuiCheckBox(QuiGroup& group, const QString& text)
{
    if (!group.layout())
        return;
    widget = new QCheckBox(text, group.widget());
    layout = group.layout();
    group.addRow(widget);
}

QuiCheckBox& QuiCheckBox::setChecked(bool checked)
{
    if (widget)
        widget->setChecked(checked);
    return *this;
}

// Listens to toggled, which also reports changes made by setChecked; set the initial state before
// connecting to keep it quiet.
QuiCheckBox& QuiCheckBox::onToggled(std::function<void(bool)> handler)
{
    if (widget && handler)
        QObject::connect(widget.data(), &QCheckBox::toggled, widget.data(), std::move(handler));
    return *this;
}

QuiButton::QuiButton(QuiGroup& group, const QString& text)
{
    if (!group.layout())
        return;
    widget = new QPushButton(text, group.widget());
    widget->setFocusPolicy(Qt::StrongFocus);
    layout = group.layout();
    group.addRow(widget);
}

QuiButton& QuiButton::setEnabled(bool enabled)
{
    if (widget)
        widget->setEnabled(enabled);
    return *this;
}

QuiClickFilter::QuiClickFilter(QObject* watched, std::function<void()> handler)
    : QObject(watched), m_handler(std::move(handler))
{
    // The filter is a child of the object it watches and is destroyed with it. The object must not
    // be null.
    watched->installEventFilter(this);
}

bool QuiClickFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        if (m_handler)
            m_handler();
        // Consumed, so the watched widget does not see the release.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

QuiExpressionFilter::QuiExpressionFilter(QLineEdit* edit) : QObject(edit), m_edit(edit)
{
    edit->installEventFilter(this);
}

bool QuiExpressionFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Equal) {
        // Queued: the edit's handling runs once the key press is over, and "=" is never typed.
        if (m_edit)
            QMetaObject::invokeMethod(m_edit, "editingFinished", Qt::QueuedConnection);
        // Consumed even when the edit is gone; other keys go on to the edit as usual.
        return true;
    }
    return QObject::eventFilter(watched, event);
}
