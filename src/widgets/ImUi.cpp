/*
 * Keeps a dialog's widgets in step with a build function that is run again from start to end after
 * a widget interaction. A signal ends in interact, which notes the source's key, lets the stored
 * write-back copy the widget's state into the caller's variable and starts a pass. In the pass the
 * build function opens layouts and calls the widget operations, which look up or create widgets by
 * key, place them and mark them seen; what stays unmarked is destroyed afterwards. Pointers passed
 * to the operations are kept between passes, so the variables behind them must stay alive as long
 * as the widgets can signal.
 */
#include "widgets/ImUi.h"

#include "base/require.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDoubleValidator>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcImUi, "quarvel.imui")

namespace {

const char* const kNoLayout =
    "ImUi: No layout context. You must call beginVertical() or beginHorizontal() before adding widgets.";
// Dynamic property set on a container that the current pass has used. Containers have no entry
// struct to hold such a flag, so it lives on the widget itself.
const char* const kSeen = "seen";
// The object name of a radio container's current button group; the groups of earlier passes
// lose it when they are scheduled for deletion.
const char* const kRadioGroup = "imuiRadioGroup";

// Used where a pass writes to a field: an unblocked textChanged would count as an interaction and
// cause a further pass.
void setTextQuietly(QLineEdit* edit, const QString& text)
{
    // setText moves the cursor to the end and drops the selection and undo history, so rewriting
    // an equal text would disturb the user while typing.
    if (edit->text() == text)
        return;
    const QSignalBlocker blocker(edit);
    edit->setText(text);
}

// Lets combo skip a refill. Order counts: "a", "b" against "b", "a" is a difference.
bool hasItems(const QComboBox* box, const QStringList& items)
{
    if (box->count() != items.size())
        return false;
    for (int i = 0; i < items.size(); ++i)
        if (box->itemText(i) != items[i])
            return false;
    return true;
}

// Shared by the pass and the slider's write-back so that both show the same form: "Volume" and 40
// give "Volume: 40".
QString sliderCaption(const QString& display, int value)
{
    return display + ": " + QString::number(value);
}

} // namespace

// The first pass runs inside the constructor, so the build function is called before the caller
// holds a pointer to this object; it must use the one passed to it. As a child of the dialog, the
// object is also destroyed with it.
ImUi::ImUi(QWidget* dialog, BuildFunction buildFunction)
    : QObject(dialog), m_dialog(dialog), m_buildFunction(std::move(buildFunction))
{
    VX_REQUIRE(dialog != nullptr, "ImUi needs a dialog");
    dialog->installEventFilter(this);
    try {
        runPass();
    } catch (...) {
        // The caller gets the error and no ImUi: the widgets of the failed pass go now, not with
        // the dialog.
        m_tearingDown = true;
        // A throwing constructor means ~ImUi does not run, so its two loops are repeated here.
        // Deleting a widget also deletes its children; their guarded pointers then read null and
        // are skipped.
        for (auto& [key, entry] : m_entries)
            if (entry.widget)
                destroyWidget(entry.widget);
        for (auto& [key, box] : m_containers)
            if (box)
                destroyWidget(box);
        throw;
    }
}

ImUi::~ImUi()
{
    // Widgets that lose the focus while they go may still signal: nobody listens any more.
    m_tearingDown = true;
    if (m_closed)
        return; // the dialog keeps them and destroys them with itself
    for (auto& [key, entry] : m_entries)
        if (entry.widget)
            destroyWidget(entry.widget);
    for (auto& [key, box] : m_containers)
        if (box)
            destroyWidget(box);
}

// --- passes -------------------------------------------------------------------------------------

void ImUi::runPass()
{
    // A call made while a pass is running returns at once, but the interaction is not lost:
    // interact has already stored its key, which makes runOnePass return true and the outer loop
    // go round again.
    if (m_passRunning || m_closed)
        return;
    // A pass that recorded an interaction is followed by another; a loop rather than the nested
    // call keeps the stack flat.
    for (int followUps = 0; runOnePass() && !m_closed; ++followUps) {
        // The test follows the pass it counts. Were the limit 3, four passes would run, the first
        // and three follow-ups, before the loop gives up.
        if (followUps == kMaxFollowUps) {
            qCWarning(lcImUi) << "ImUi: every pass records an interaction; stopped after" << followUps
                              << "follow-up passes";
            break;
        }
    }
}

// Runs the build function once and sweeps what it did not use. Returns true if an interaction key
// was set before or during the pass, which asks runPass for another one.
bool ImUi::runOnePass()
{
    m_passRunning = true;
    // An error of the build function leaves the pass here: the next interaction runs one again.
    struct PassGuard
    {
        ImUi* ui;
        bool finished = false;
        ~PassGuard()
        {
            if (finished)
                return;
            // Reached only when an exception leaves the pass. With the running flag still set,
            // runPass would return at its first test from then on. The sweep is skipped in this
            // case, so widgets the failed pass did not reach stay until a later pass completes.
            ui->m_passRunning = false;
            ui->m_activeKey.clear();
            ui->m_layoutStack.clear();
            ui->m_depth = 0;
        }
    } guard{this};

    // Depth, counter and last key go into the keys. They start from the same values in each pass,
    // so the same sequence of calls yields the same keys and finds its widgets again.
    m_depth = 0;
    m_layoutCounter = 0;
    m_lastKey.clear();
    m_tabOrder.clear();
    // Layouts a failed or careless pass left open do not receive the next pass's containers.
    m_layoutStack.clear();
    // Each layout is filled from its first position again; place compares from there with what the
    // last pass left.
    m_cursors.clear();
    for (auto& [key, entry] : m_entries)
        entry.seen = false;
    for (auto& [key, box] : m_containers)
        if (box)
            box->setProperty(kSeen, false);

    if (m_buildFunction)
        m_buildFunction(this);

    // Erased first and destroyed after: a widget that signals while it goes finds a whole map.
    std::vector<QPointer<QWidget>> unseen;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->second.seen) {
            ++it;
            continue;
        }
        unseen.push_back(it->second.widget);
        it = m_entries.erase(it);
    }
    for (auto it = m_containers.begin(); it != m_containers.end();) {
        if (it->second && it->second->property(kSeen).toBool()) {
            ++it;
            continue;
        }
        unseen.push_back(it->second);
        it = m_containers.erase(it);
    }
    // Widgets used in this pass have already been moved by place into their current container, so
    // an old container takes only leftovers with it. Those may also be in this list, hence the
    // null test.
    for (const QPointer<QWidget>& widget : unseen)
        if (widget)
            destroyWidget(widget);

    // After a click on a button the first pass has the key set and button returns true; this then
    // gives true and clears the key, and the second pass runs with no active key. That second pass
    // also shows state which the click's handling changed after its widgets had been laid out.
    const bool again = !m_activeKey.empty();
    m_activeKey.clear();
    m_passRunning = false;
    guard.finished = true;
    return again;
}

// sender() is valid only while a slot is running for a signal, so it is read here and passed on.
void ImUi::onWidgetInteraction()
{
    interact(sender());
}

// Turns a widget's signal into a pass. If no entry matches the source, no key is stored but the
// pass still runs.
void ImUi::interact(QObject* source)
{
    if (m_closed || m_tearingDown)
        return;
    for (auto& [key, entry] : m_entries) {
        QWidget* widget = entry.widget;
        if (!widget || !source)
            continue;
        // A radio button speaks for its group's container.
        const bool isGroupButton = qobject_cast<QRadioButton*>(source) && source->parent() == widget;
        if (widget != source && !isGroupButton)
            continue;
        // The write-back must come before the pass: the operations set each widget from its
        // variable, so with the old value still there the pass would undo what the user has just
        // done.
        m_activeKey = key;
        if (entry.writeBack)
            entry.writeBack();
        break;
    }

    // Tells destroyWidget that this object is still emitting, so the pass must not delete it on
    // the spot. It is a stack because a signal may arrive while another is being handled; the
    // guard below pops it on every way out.
    m_delivering.emplace_back(source);
    struct Delivered
    {
        std::vector<QPointer<QObject>>& stack;
        ~Delivered() { stack.pop_back(); }
    } delivered{m_delivering};
    // Qt cannot carry an exception through its signal delivery: the error ends here, in the log.
    try {
        runPass();
    } catch (const std::exception& error) {
        qCCritical(lcImUi) << "ImUi: the build function failed:" << error.what();
    } catch (...) {
        qCCritical(lcImUi) << "ImUi: the build function failed";
    }
}

// --- layouts ------------------------------------------------------------------------------------

void ImUi::beginVertical(bool enabled, int margin)
{
    beginLayout(true, enabled, margin);
}

void ImUi::beginHorizontal(bool enabled, int margin)
{
    beginLayout(false, enabled, margin);
}

void ImUi::beginLayout(bool vertical, bool enabled, int margin)
{
    // The counter keeps keys apart within a pass, and the last key ties them to what came before.
    // A first vertical layout gets "layout_v_0_"; a horizontal one opened in it after text("Name")
    // gets "layout_h_1_text_1_Name".
    const std::string key =
        std::string(vertical ? "layout_v_" : "layout_h_") + std::to_string(m_layoutCounter) + "_" + m_lastKey;
    ++m_layoutCounter;

    // operator[] adds an empty slot for a new key. A slot whose container has been deleted
    // elsewhere reads null as well, and both cases build a new box below.
    QPointer<QWidget>& slot = m_containers[key];
    if (slot) {
        slot->setEnabled(enabled);
        if (QLayout* layout = slot->layout())
            layout->setContentsMargins(margin, margin, margin, margin);
    } else {
        auto* box = new QWidget(m_dialog);
        QBoxLayout* layout = vertical ? static_cast<QBoxLayout*>(new QVBoxLayout(box)) : new QHBoxLayout(box);
        layout->setContentsMargins(margin, margin, margin, margin);
        box->setEnabled(enabled);
        box->setFocusPolicy(Qt::NoFocus);
        slot = box;
    }
    QWidget* box = slot;
    box->setProperty(kSeen, true);

    QLayout* target = nullptr;
    // The outermost container goes into the dialog's own layout, which is made here if the dialog
    // has none; nested ones go into the innermost open layout.
    if (m_layoutStack.empty()) {
        target = m_dialog->layout();
        if (!target) {
            auto* top = new QVBoxLayout(m_dialog);
            top->setContentsMargins(0, 0, 0, 0);
            target = top;
        }
    } else {
        target = m_layoutStack.back();
    }
    if (!target)
        throw std::runtime_error(kNoLayout);
    place(target, box);

    m_layoutStack.emplace_back(box->layout());
    // Kept in step with the layout stack, since makeKey puts the depth into the widget keys.
    ++m_depth;
    m_lastKey = key;
}

// Closes the innermost open layout. The last key is left as it is, so the next container's key
// still follows from the last thing laid out.
void ImUi::endVertical()
{
    if (m_layoutStack.empty())
        throw std::runtime_error("ImUi: endVertical() called without matching beginVertical()");
    m_layoutStack.pop_back();
    --m_depth;
}

void ImUi::endHorizontal()
{
    if (m_layoutStack.empty())
        throw std::runtime_error("ImUi: endHorizontal() called without matching beginHorizontal()");
    m_layoutStack.pop_back();
    --m_depth;
}

// Ends the work of this object for good: once the flag is set, runPass, interact and resetLayouts
// return at once and the destructor leaves the widgets to the dialog. The flag comes first so that
// signals caused by closing start no pass. Called from the build function, it lets the current
// pass finish but no further one begin.
void ImUi::beginUpdate()
{
    m_closed = true;
    for (auto& [key, entry] : m_entries)
        if (entry.widget)
            entry.widget->blockSignals(true);
    if (m_dialog)
        m_dialog->close();
}

// Throws away the containers and the dialog's layout but keeps the entries' widgets with their
// state, for the next pass to place in new containers. It does not start that pass itself.
void ImUi::resetLayouts()
{
    if (!m_dialog || m_closed)
        return;
    // Must precede the deletion of the containers, which would otherwise take these widgets along
    // as their children.
    for (auto& [key, entry] : m_entries)
        if (entry.widget)
            entry.widget->setParent(m_dialog);
    for (auto& [key, box] : m_containers)
        if (box)
            destroyWidget(box);
    m_containers.clear();
    m_layoutStack.clear();
    // The cursors hold plain layout pointers, which have just become invalid.
    m_cursors.clear();
    if (QLayout* layout = m_dialog->layout()) {
        // A widget takes no second layout while it has one. The temporary takes over the layout
        // together with the widgets still in it and destroys them at the end of the block, so
        // beginLayout can make a new one.
        QWidget discard;
        discard.setLayout(layout);
    }
    // Makes place count the items that are already there afresh; a new layout could even have the
    // old one's address and be taken for it.
    m_dialogLayout = nullptr;
}

// --- keys, entries and placement ----------------------------------------------------------------

std::pair<QString, std::string> ImUi::parseLabel(const QString& label)
{
    // Splits a label at the first "##": "Save##file" shows "Save" and has the id "file", "##name"
    // shows nothing, and a label without the mark serves as both. With a separate id the shown
    // text can change while the widget stays the same.
    const int mark = label.indexOf(QLatin1String("##"));
    if (mark < 0)
        return {label, label.toStdString()};
    return {label.left(mark), label.mid(mark + 2).toStdString()};
}

// makeKey("button", "ok") inside one open layout gives "button_1_ok". Equal prefix, depth and id
// mean the same widget, even in neighbouring layouts, so a later call in the pass moves it;
// different ids after "##" keep such widgets apart.
std::string ImUi::makeKey(const std::string& prefix, const std::string& id) const
{
    return prefix + "_" + std::to_string(m_depth) + "_" + id;
}

// The factory runs for a new key and also when the entry's widget has been deleted meanwhile; the
// rest of such an entry is kept.
QWidget* ImUi::getOrCreate(const std::string& key, const std::function<QWidget*()>& factory)
{
    WidgetEntry& entry = m_entries[key];
    if (!entry.widget)
        entry.widget = factory();
    return entry.widget;
}

// Typed lookup on top of getOrCreate. Keys of different operations can meet: the caption of a
// combo with id "a" and a combo with id "a_label" both get "combo_1_a_label" at depth 1, one a
// QLabel and the other a QComboBox.
template <class Widget> Widget* ImUi::obtain(const std::string& key, const std::function<Widget*()>& factory)
{
    auto found = m_entries.find(key);
    if (found != m_entries.end() && found->second.widget) {
        if (auto* widget = qobject_cast<Widget*>(found->second.widget.data()))
            return widget;
        // Another kind of operation owns the key: the later one replaces its widget.
        QPointer<QWidget> other = found->second.widget;
        // A fresh entry also drops the write-back and text state that belonged to the replaced
        // widget. The pointer was copied first because this assignment clears it.
        found->second = WidgetEntry();
        destroyWidget(other);
    }
    return static_cast<Widget*>(getOrCreate(key, [&factory]() -> QWidget* { return factory(); }));
}

// Needs an open layout. Recording the key here makes it part of the next container's key.
void ImUi::addToLayout(QWidget* widget, const std::string& key)
{
    if (m_layoutStack.empty() || !m_layoutStack.back())
        throw std::runtime_error(kNoLayout);
    place(m_layoutStack.back(), widget);
    m_lastKey = key;
}

// Uses find rather than operator[], so marking an unknown key adds no empty entry.
void ImUi::markSeen(const std::string& key)
{
    auto found = m_entries.find(key);
    if (found != m_entries.end())
        found->second.seen = true;
}

// The order of the calls in a pass is the tab order that eventFilter follows.
void ImUi::registerTabWidget(QWidget* widget)
{
    if (!widget)
        return;
    qCDebug(lcImUi) << "ImUi: Registering widget for tab order:" << widget
                    << widget->metaObject()->className() << "FocusPolicy:" << widget->focusPolicy();
    m_tabOrder.emplace_back(widget);
}

void ImUi::place(QLayout* layout, QWidget* widget)
{
    // A cursor is the index at which a layout expects its next widget. With A, B, C in place and a
    // pass that uses A and C, A matches at 0, C is not at 1 and is moved there, giving A, C, B; an
    // unused B is removed by the sweep.
    auto cursor = std::find_if(m_cursors.begin(), m_cursors.end(),
                               [layout](const std::pair<QLayout*, int>& c) { return c.first == layout; });
    if (cursor == m_cursors.end()) {
        int first = 0;
        // Items the caller put into the dialog's own layout stay ahead of ours.
        if (m_dialog && layout == m_dialog->layout()) {
            // Counted once per layout, before any container of ours is in it. With two items of
            // the caller ours start at index 2; a new count in a later pass would include our own
            // containers.
            if (m_dialogLayout != layout) {
                m_dialogLayout = layout;
                m_dialogLayoutBase = layout->count();
            }
            first = m_dialogLayoutBase;
        }
        m_cursors.emplace_back(layout, first);
        cursor = m_cursors.end() - 1;
    }
    // Already in place from the pass before: nothing moves and the layout stays valid.
    QLayoutItem* item = layout->itemAt(cursor->second);
    if (item && item->widget() == widget) {
        ++cursor->second;
        return;
    }
    const std::ptrdiff_t slot = cursor - m_cursors.begin();
    // Has to come before the cursor is read, because it may lower it. In a layout A, B with the
    // cursor at 2, placing A again takes it from index 0, lowers the cursor to 1 and inserts
    // there: B, A, with the cursor back at 2.
    takeOut(widget);
    int& next = m_cursors[static_cast<size_t>(slot)].second;
    // The layout may have lost items since the cursor was set, so the index is held within its
    // count.
    next = std::min(next, layout->count());
    // Only a box layout can insert at an index. Another kind, such as a grid the caller gave the
    // dialog, gets the widget through plain addWidget.
    if (auto* box = qobject_cast<QBoxLayout*>(layout))
        box->insertWidget(next, widget);
    else
        layout->addWidget(widget);
    ++next;
}

// Removes the widget from its parent's layout and does nothing if it is not in it. The widget
// keeps its parent.
void ImUi::takeOut(QWidget* widget)
{
    QWidget* parent = widget->parentWidget();
    QLayout* layout = parent ? parent->layout() : nullptr;
    const int index = layout ? layout->indexOf(widget) : -1;
    if (index < 0)
        return;
    // takeAt hands over the layout item, which is ours to delete; the widget it refers to lives
    // on.
    delete layout->takeAt(index);
    // Items behind the removed one move up by one, so a cursor beyond it must follow or it would
    // skip a widget.
    for (auto& [touched, next] : m_cursors)
        if (touched == layout && index < next)
            --next;
}

// Ancestors count too: deleting a row or a radio box would delete the child whose signal is still
// on the call stack.
bool ImUi::isDelivering(QWidget* widget) const
{
    for (const QPointer<QObject>& source : m_delivering) {
        if (source == widget)
            return true;
        auto* sourceWidget = qobject_cast<QWidget*>(source.data());
        if (sourceWidget && widget->isAncestorOf(sourceWidget))
            return true;
    }
    return false;
}

void ImUi::destroyWidget(QWidget* widget)
{
    if (!isDelivering(widget)) {
        delete widget;
        return;
    }
    // Its own signal is still being delivered: out of sight now, gone on return to the event loop.
    takeOut(widget);
    // Until it is deleted the widget could signal again and start a pass on behalf of something no
    // longer in use.
    disconnect(widget, nullptr, this, nullptr);
    widget->hide();
    widget->deleteLater();
}

// --- what the passes left -----------------------------------------------------------------------

QWidget* ImUi::widget(const std::string& key) const
{
    // Null for an unknown key as well as for a widget that has been deleted.
    auto found = m_entries.find(key);
    return found == m_entries.end() ? nullptr : found->second.widget.data();
}

QWidget* ImUi::container(const std::string& key) const
{
    auto found = m_containers.find(key);
    return found == m_containers.end() ? nullptr : found->second.data();
}

// Captions and rows are entries of their own: a combo with the key "combo_1_a" also lists
// "combo_1_a_label" and "combo_1_a_container".
std::vector<std::string> ImUi::widgetKeys() const
{
    std::vector<std::string> keys;
    for (const auto& [key, entry] : m_entries)
        keys.push_back(key);
    return keys;
}

std::vector<std::string> ImUi::containerKeys() const
{
    std::vector<std::string> keys;
    for (const auto& [key, box] : m_containers)
        keys.push_back(key);
    return keys;
}

// Gives the registrations of the last pass in order; a widget deleted since then appears as null.
std::vector<QWidget*> ImUi::tabOrder() const
{
    std::vector<QWidget*> widgets;
    for (const QPointer<QWidget>& widget : m_tabOrder)
        widgets.push_back(widget);
    return widgets;
}

// --- the dialog's events ------------------------------------------------------------------------

bool ImUi::eventFilter(QObject* watched, QEvent* event)
{
    // The size is adjusted once, after the first show. The zero timer puts it off until control is
    // back in the event loop, and with this object as its context it does not fire if the object
    // is gone by then.
    if (event->type() == QEvent::Show && !m_adjustScheduled) {
        qCDebug(lcImUi) << "ImUi: Dialog shown, scheduling layout adjustment";
        m_adjustScheduled = true;
        QTimer::singleShot(0, Qt::PreciseTimer, this, [this] {
            qCDebug(lcImUi) << "ImUi: Performing deferred layout adjustment";
            if (m_dialog) {
                m_dialog->updateGeometry();
                m_dialog->adjustSize();
            }
        });
        return QObject::eventFilter(watched, event);
    }
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Tab && key != Qt::Key_Backtab)
        return QObject::eventFilter(watched, event);

    qCDebug(lcImUi) << "ImUi: Tab key pressed, handling manually";
    QWidget* focused = QApplication::focusWidget();
    qCDebug(lcImUi) << "ImUi: Currently focused:" << focused;
    // The mask is compared as a whole, so a widget that takes focus only by click is left out.
    // isEnabled also covers the parents, which excludes everything in a container opened with
    // enabled set to false.
    const auto focusable = [](QWidget* w) {
        return w && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
    };

    if (!focused) {
        for (const QPointer<QWidget>& widget : m_tabOrder) {
            if (!focusable(widget))
                continue;
            qCDebug(lcImUi) << "ImUi: Setting initial focus to" << widget->metaObject()->className();
            widget->setFocus(Qt::OtherFocusReason);
            break;
        }
        // Returning true consumes the key, so Qt does not move the focus a second time along its
        // own chain.
        return true;
    }

    std::vector<QWidget*> candidates;
    for (const QPointer<QWidget>& widget : m_tabOrder)
        if (focusable(widget))
            candidates.push_back(widget);
    qCDebug(lcImUi) << "ImUi: Found" << candidates.size() << "focusable widgets";
    if (candidates.empty())
        return true;
    const auto found = std::find(candidates.begin(), candidates.end(), focused);
    // -1 stands for a focused widget outside the list, for instance one the caller added to the
    // dialog.
    const int current = found == candidates.end() ? -1 : static_cast<int>(found - candidates.begin());
    qCDebug(lcImUi) << "ImUi: Current widget index:" << current;
    const int last = static_cast<int>(candidates.size()) - 1;
    // Both directions wrap around. With three candidates Tab goes from 2 to 0 and Backtab from 0
    // to 2; from -1, Tab goes to 0 and Backtab to 2.
    int next = 0;
    if (key == Qt::Key_Backtab)
        next = current > 0 ? current - 1 : last;
    else
        next = current >= 0 && current < last ? current + 1 : 0;
    QWidget* target = candidates[static_cast<size_t>(next)];
    qCDebug(lcImUi) << "ImUi: Next widget index:" << next << "widget:" << target->metaObject()->className();
    target->setFocus(Qt::OtherFocusReason);
    return true;
}

// --- widget operations --------------------------------------------------------------------------

void ImUi::title(const QString& label)
{
    const auto [display, id] = parseLabel(label);
    const std::string key = makeKey("title", id);
    // The font is enlarged only when the label is created; done in each pass, it would grow by 2
    // every time.
    QLabel* widget = obtain<QLabel>(key, [this] {
        auto* made = new QLabel(m_dialog);
        QFont font = made->font();
        font.setWeight(QFont::Bold);
        // pointSize is -1 for a font whose size was set in pixels, so the increase is made in the
        // unit the font uses.
        if (font.pointSize() > 0)
            font.setPointSize(font.pointSize() + 2);
        else
            font.setPixelSize(font.pixelSize() + 2);
        made->setFont(font);
        return made;
    });
    widget->setText(display);
    addToLayout(widget, key);
    markSeen(key);
}

void ImUi::text(const QString& label)
{
    // Without "##" the text itself is the id, so a changed text means a new label. "3
    // files##count" keeps one label whatever the number.
    const auto [display, id] = parseLabel(label);
    const std::string key = makeKey("text", id);
    QLabel* widget = obtain<QLabel>(key, [this] { return new QLabel(m_dialog); });
    widget->setText(display);
    addToLayout(widget, key);
    markSeen(key);
}

void ImUi::image(const QImage& image)
{
    const std::string key = makeKey("image", "image");
    QLabel* widget = obtain<QLabel>(key, [this] { return new QLabel(m_dialog); });
    widget->setPixmap(QPixmap::fromImage(image));
    addToLayout(widget, key);
    markSeen(key);
}

void ImUi::spacer(int height)
{
    const std::string key = makeKey("spacer", "spacer_" + std::to_string(height));
    QWidget* widget = obtain<QWidget>(key, [this, height] {
        auto* made = new QWidget(m_dialog);
        made->setFixedHeight(height);
        return made;
    });
    widget->setFixedHeight(height);
    addToLayout(widget, key);
    markSeen(key);
}

void ImUi::expandingSpacer(bool vertical, int size)
{
    // Size and direction are part of the key, so a change of either yields a new widget that
    // carries no size policy or minimum from the old one.
    const std::string key =
        makeKey("expandingspacer", "expanding_spacer_" + std::to_string(size) + "_" + (vertical ? "v" : "h"));
    QWidget* widget = obtain<QWidget>(key, [this] { return new QWidget(m_dialog); });
    if (vertical) {
        widget->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
        widget->setMinimumHeight(size);
    } else {
        widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
        widget->setMinimumWidth(size);
    }
    addToLayout(widget, key);
    markSeen(key);
}

bool ImUi::button(const QString& label)
{
    const auto [display, id] = parseLabel(label);
    const std::string key = makeKey("button", id);
    QPushButton* widget = obtain<QPushButton>(key, [this] {
        auto* made = new QPushButton(m_dialog);
        // Connected in the factory, which runs once per widget; connecting in each pass would make
        // one click arrive several times.
        connect(made, &QPushButton::clicked, this, &ImUi::onWidgetInteraction);
        return made;
    });
    widget->setText(display);
    addToLayout(widget, key);
    registerTabWidget(widget);
    markSeen(key);
    // True in the pass started by this button's click and false in the follow-up, so the caller's
    // action runs once per click.
    return key == m_activeKey;
}

void ImUi::checkbox(const QString& label, bool* value)
{
    const auto [display, id] = parseLabel(label);
    const std::string key = makeKey("checkbox", id);
    QCheckBox* widget = obtain<QCheckBox>(key, [this] {
        auto* made = new QCheckBox(m_dialog);
        connect(made, &QCheckBox::stateChanged, this, &ImUi::onWidgetInteraction);
        return made;
    });
    widget->setText(display);
    if (value) {
        {
            // An unblocked change would reach interact during the pass and replace the active key,
            // so a button further down would miss its click.
            const QSignalBlocker blocker(widget);
            widget->setChecked(*value);
        }
        // Set anew in each pass because the caller may hand over a different variable. The guarded
        // pointer covers the widget's deletion, but nothing covers that of the variable.
        m_entries[key].writeBack = [guarded = QPointer<QCheckBox>(widget), value] {
            if (guarded)
                *value = guarded->isChecked();
        };
    }
    addToLayout(widget, key);
    registerTabWidget(widget);
    markSeen(key);
}

void ImUi::radio(const QStringList& options, int* index)
{
    const std::string key = makeKey("radio", "radiogroup");
    QWidget* box = obtain<QWidget>(key, [this] {
        auto* made = new QWidget(m_dialog);
        auto* layout = new QVBoxLayout(made);
        layout->setContentsMargins(0, 0, 0, 0);
        return made;
    });
    QLayout* layout = box->layout();
    if (!layout) {
        layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
    }

    // The buttons of the last pass may be delivering the signal that started this one: they
    // leave the layout now and are deleted on return to the event loop.
    if (auto* previous = box->findChild<QButtonGroup*>(kRadioGroup, Qt::FindDirectChildrenOnly)) {
        for (QAbstractButton* old : previous->buttons()) {
            layout->removeWidget(old);
            // A change of choice toggles two buttons, the old and the new one. Once the first
            // signal's pass has replaced them, this keeps the second from starting another.
            disconnect(old, nullptr, this, nullptr);
            old->hide();
            old->deleteLater();
        }
        // A follow-up pass comes before the event loop deletes this group, and findChild must then
        // find the new group instead.
        previous->setObjectName(QString());
        previous->deleteLater();
    }

    auto* group = new QButtonGroup(box);
    group->setObjectName(kRadioGroup);
    group->setExclusive(true);
    for (int i = 0; i < options.size(); ++i) {
        auto* option = new QRadioButton(options[i], box);
        layout->addWidget(option);
        // The id is the option's position, so checkedId gives the index directly, or -1 when
        // nothing is checked.
        group->addButton(option, i);
        if (index && *index == i)
            option->setChecked(true);
        // Connected after setChecked, so the initial choice does not count as an interaction.
        connect(option, &QRadioButton::toggled, this, &ImUi::onWidgetInteraction);
        registerTabWidget(option);
    }
    if (index) {
        m_entries[key].writeBack = [guarded = QPointer<QButtonGroup>(group), index] {
            *index = guarded ? guarded->checkedId() : -1;
        };
    }
    addToLayout(box, key);
    markSeen(key);
}

// Creates the row for a caption and its control, or returns the existing one; layOutRow calls it
// again and gets the same widget.
QWidget* ImUi::rowContainer(const std::string& key)
{
    return obtain<QWidget>(key + "_container", [this] {
        auto* made = new QWidget(m_dialog);
        auto* layout = new QHBoxLayout(made);
        layout->setContentsMargins(0, 0, 0, 0);
        return made;
    });
}

// Final step of the captioned operations. Only the control joins the tab order, but row, caption
// and control are three entries and each must be marked, or the sweep would destroy it.
void ImUi::layOutRow(const std::string& key, QWidget* label, QWidget* control)
{
    const std::string containerKey = key + "_container";
    QWidget* row = rowContainer(key);
    QLayout* layout = row->layout();
    if (!layout) {
        layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    // The row is laid out whole every time, also when a shared key lays it out twice in a pass.
    auto cursor = std::find_if(m_cursors.begin(), m_cursors.end(),
                               [layout](const std::pair<QLayout*, int>& c) { return c.first == layout; });
    if (cursor != m_cursors.end())
        cursor->second = 0;
    place(layout, label);
    place(layout, control);
    addToLayout(row, containerKey);
    registerTabWidget(control);
    markSeen(containerKey);
    markSeen(key + "_label");
    markSeen(key);
}

void ImUi::combo(const QString& label, const QStringList& items, int* index)
{
    const auto [display, id] = parseLabel(label);
    const std::string key = makeKey("combo", id);
    rowContainer(key);
    QLabel* caption = obtain<QLabel>(key + "_label", [this] { return new QLabel(m_dialog); });
    QComboBox* box = obtain<QComboBox>(key, [this] {
        auto* made = new QComboBox(m_dialog);
        connect(made, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &ImUi::onWidgetInteraction);
        return made;
    });
    caption->setText(display);
    {
        // Refilling and reselecting are the pass's own doing, not the user's choice.
        const QSignalBlocker blocker(box);
        // Refilled only on a difference, because clear() also drops the current selection.
        if (!hasItems(box, items)) {
            const int kept = box->currentIndex();
            box->clear();
            box->addItems(items);
            // Without a variable the box itself holds the choice. The position is kept, not the
            // text: with index 1 selected, the second item of the new list is selected.
            if (!index && kept >= 0 && kept < items.size())
                box->setCurrentIndex(kept);
        }
        if (index)
            box->setCurrentIndex(*index);
    }
    if (index) {
        m_entries[key].writeBack = [guarded = QPointer<QComboBox>(box), index] {
            if (guarded)
                *index = guarded->currentIndex();
        };
    }
    layOutRow(key, caption, box);
}

void ImUi::slider(const QString& label, int* value, int minimum, int maximum)
{
    const auto [display, id] = parseLabel(label);
    const std::string key = makeKey("slider", id);
    rowContainer(key);
    QLabel* caption = obtain<QLabel>(key + "_label", [this] { return new QLabel(m_dialog); });
    QSlider* widget = obtain<QSlider>(key, [this] {
        auto* made = new QSlider(Qt::Horizontal, m_dialog);
        connect(made, &QSlider::valueChanged, this, &ImUi::onWidgetInteraction);
        return made;
    });
    {
        // The range has to be set before the value, which the slider clamps: with an old range of
        // 0 to 100, a value of 150 for a new range up to 200 would end at 100.
        const QSignalBlocker blocker(widget);
        widget->setMinimum(minimum);
        widget->setMaximum(maximum);
        if (value)
            widget->setValue(*value);
    }
    if (value) {
        caption->setText(sliderCaption(display, *value));
        // The caption is updated along with the variable, so it is right even if the pass that
        // follows fails.
        m_entries[key].writeBack = [guarded = QPointer<QSlider>(widget), shown = QPointer<QLabel>(caption),
                                    value, text = display] {
            if (!guarded)
                return;
            *value = guarded->value();
            if (shown)
                shown->setText(sliderCaption(text, *value));
        };
    } else {
        caption->setText(display);
    }
    layOutRow(key, caption, widget);
}

// Runs a pass on each change of the text, not on Enter. The prefix keeps this field apart from a
// double or string field with the same label.
void ImUi::textInput(const QString& label, int* value, int minimum, int maximum)
{
    const auto [display, id] = parseLabel(label);
    const std::string key = makeKey("textinput_int", id);
    rowContainer(key);
    QLabel* caption = obtain<QLabel>(key + "_label", [this] { return new QLabel(m_dialog); });
    QLineEdit* edit = obtain<QLineEdit>(key, [this] {
        auto* made = new QLineEdit(m_dialog);
        connect(made, &QLineEdit::textChanged, this, &ImUi::onWidgetInteraction);
        return made;
    });
    caption->setText(display);
    // One validator per field, its range brought up to date.
    auto* validator = qobject_cast<QIntValidator*>(const_cast<QValidator*>(edit->validator()));
    if (!validator || validator->parent() != edit) {
        validator = new QIntValidator(edit);
        validator->setLocale(QLocale::c());
        edit->setValidator(validator);
    }
    validator->setRange(minimum, maximum);
    if (value) {
        setTextQuietly(edit, QString::number(*value));
        m_entries[key].writeBack = [guarded = QPointer<QLineEdit>(edit), value] {
            // Text that is no number, such as a lone "-", leaves the variable unchanged.
            bool ok = false;
            const int read = guarded ? guarded->text().toInt(&ok, 10) : 0;
            if (ok)
                *value = read;
        };
    }
    layOutRow(key, caption, edit);
}

void ImUi::textInput(const QString& label, double* value, double minimum, double maximum)
{
    const auto [display, id] = parseLabel(label);
    const std::string key = makeKey("textinput_double", id);
    rowContainer(key);
    QLabel* caption = obtain<QLabel>(key + "_label", [this] { return new QLabel(m_dialog); });
    QLineEdit* edit = obtain<QLineEdit>(key, [this] {
        auto* made = new QLineEdit(m_dialog);
        connect(made, &QLineEdit::textChanged, this, &ImUi::onWidgetInteraction);
        return made;
    });
    caption->setText(display);
    auto* validator = qobject_cast<QDoubleValidator*>(const_cast<QValidator*>(edit->validator()));
    if (!validator || validator->parent() != edit) {
        validator = new QDoubleValidator(edit);
        // Numbers never follow the user's locale.
        validator->setLocale(QLocale::c());
        edit->setValidator(validator);
    }
    validator->setRange(minimum, maximum, 10);
    if (value) {
        // Shows 0.1234567 as "0.123457" and 1234567 as "1.23457e+06".
        setTextQuietly(edit, QString::number(*value, 'g', 6));
        // The field shows six significant digits; the value keeps no more than it shows.
        m_entries[key].writeBack = [guarded = QPointer<QLineEdit>(edit), value] {
            bool ok = false;
            const double read = guarded ? guarded->text().toDouble(&ok) : 0.0;
            // Goes through the same format as the display: a typed 3.14159265 is stored as
            // 3.14159.
            if (ok)
                *value = QString::number(read, 'g', 6).toDouble();
        };
    }
    layOutRow(key, caption, edit);
}

// With commitOnFinish, returns true in the pass that follows a commit or takes over typed text.
// Without it, the variable follows each change and the result is always false.
bool ImUi::textInput(const QString& label, QString* value, bool commitOnFinish)
{
    const auto [display, id] = parseLabel(label);
    const std::string key = makeKey("textinput_string", id);
    QLabel* caption = nullptr;
    if (!display.isEmpty()) {
        rowContainer(key);
        caption = obtain<QLabel>(key + "_label", [this] { return new QLabel(m_dialog); });
        caption->setText(display);
    }
    QLineEdit* edit = obtain<QLineEdit>(key, [this] { return new QLineEdit(m_dialog); });

    bool result = false;
    if (value) {
        WidgetEntry& entry = m_entries[key];
        // An unchanged variable means the field may hold newer text, and that text wins. If the
        // caller has changed the variable since the last pass, its value goes into the field
        // instead.
        if (*value == entry.lastText && commitOnFinish) {
            if (edit->text() == *value) {
                result = entry.committed;
            } else {
                // Typed but not committed: taken over all the same.
                *value = edit->text();
                entry.lastText = *value;
                result = true;
            }
        } else {
            setTextQuietly(edit, *value);
            entry.lastText = *value;
        }
        // Cleared once reported, so the follow-up pass does not report the same commit again.
        entry.committed = false;

        // The lambdas capture the caller's pointer, so the previous pass's connection is replaced
        // each time; otherwise one edit would also write to an earlier variable.
        disconnect(edit, nullptr, this, nullptr);
        const QPointer<QLineEdit> guarded(edit);
        if (commitOnFinish) {
            connect(edit, &QLineEdit::editingFinished, this, [this, guarded, value, key = key] {
                if (m_tearingDown || !guarded)
                    return;
                *value = guarded->text();
                // Looked up again when the signal arrives, since the entry may have been erased or
                // given another widget meanwhile.
                auto found = m_entries.find(key);
                if (found != m_entries.end() && found->second.widget == guarded) {
                    found->second.lastText = *value;
                    found->second.committed = true;
                }
                // Comes last: the pass started here reads the text and the committed flag set
                // above, and replaces this very connection.
                interact(guarded);
            });
        } else {
            connect(edit, &QLineEdit::textChanged, this, [this, guarded, value] {
                if (m_tearingDown || !guarded)
                    return;
                *value = guarded->text();
                interact(guarded);
            });
        }
    }

    // A label such as "##name" has no caption, so the field is placed directly without a row. If a
    // caption disappears between passes, the field moves out of its old row and the sweep removes
    // that row.
    if (caption) {
        layOutRow(key, caption, edit);
    } else {
        addToLayout(edit, key);
        registerTabWidget(edit);
        markSeen(key);
    }
    return result;
}
