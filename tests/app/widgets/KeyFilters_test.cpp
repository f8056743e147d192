/*
 * Exercises ShortcutFilter, KeyInterceptor and ShortcutPopup with simulated key presses and mouse
 * clicks. KeyDialog supplies a shown, active dialog; the handlers append to local vectors or raise
 * counters, and the checks compare those with what the focused widget did with the key. A filter
 * has to be given its keys and be switched on with setActive before it takes anything. An
 * interceptor works from construction until its parent is destroyed.
 */
#include "widgets/KeyInterceptor.h"
#include "widgets/ShortcutFilter.h"
#include "widgets/ShortcutPopup.h"

#include "conditionwait.h"

#include <doctest/doctest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <utility>
#include <vector>

namespace {

using Press = std::pair<int, Qt::KeyboardModifiers>;

// A dialog with a line edit, a combo box, a button and a list, and a window shortcut Ctrl+K.
struct KeyDialog
{
    // The member initialisers have already created the widgets when this body runs, without a
    // parent. Adding them to the layout hands them to the dialog, which deletes them.
    KeyDialog()
    {
        auto* layout = new QVBoxLayout(&dialog);
        for (QWidget* w : std::initializer_list<QWidget*>{edit, combo, button, list})
            layout->addWidget(w);
        // Editable, so that the combo box takes typed text and serves as a second text field next
        // to the line edit.
        combo->setEditable(true);
        list->addItems({"one", "two"});
        auto* action = new QAction(&dialog);
        action->setShortcut(QKeySequence("Ctrl+K"));
        action->setShortcutContext(Qt::WindowShortcut);
        dialog.addAction(action);
        QObject::connect(action, &QAction::triggered, [this] { ++windowShortcuts; });
        dialog.show();
        // Focus and window shortcuts depend on an active window, so the constructor waits for
        // activation and ends the test if it does not come.
        QApplication::setActiveWindow(&dialog);
        REQUIRE(QTest::qWaitForWindowActive(&dialog, tsupport::kConditionWaitMs));
    }
    // Pressed while the widget has the focus.
    void press(QWidget* w, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        w->setFocus();
        QTest::keyClick(w, key, modifiers);
    }

    // A value member while the widgets are raw pointers: destroying the dialog destroys them too,
    // so nothing here deletes them by hand.
    QDialog dialog;
    QLineEdit* edit = new QLineEdit;
    QComboBox* combo = new QComboBox;
    QPushButton* button = new QPushButton("OK");
    QListWidget* list = new QListWidget;
    int windowShortcuts = 0;
};

} // namespace

TEST_CASE(
    "ShortcutFilter: a registered letter types in text fields and runs everywhere else, with any modifiers")
{
    KeyDialog d;
    std::vector<Press> presses;
    auto* filter = new ShortcutFilter(&d.dialog);
    // Registered as a lowercase 'k', yet the handler is handed Qt::Key_K, whose code is that of
    // the capital letter. The case of the registered letter therefore makes no difference to the
    // match.
    filter->registerKey('k', [&](int key, Qt::KeyboardModifiers m) { presses.emplace_back(key, m); });
    filter->setActive(true, true);

    d.edit->setFocus();
    QTest::keyClicks(d.edit, "kK");
    CHECK(d.edit->text() == "kK");
    d.combo->setFocus();
    QTest::keyClicks(d.combo, "k");
    CHECK(d.combo->currentText() == "k");
    CHECK(presses.empty());

    // These three presses differ only in widget and modifiers. One registration has to catch them
    // all and pass the modifiers on unchanged.
    d.press(d.button, Qt::Key_K);
    d.press(d.list, Qt::Key_K, Qt::ShiftModifier);
    d.press(d.button, Qt::Key_K, Qt::ControlModifier);
    CHECK(presses == std::vector<Press>{{Qt::Key_K, Qt::NoModifier},
                                        {Qt::Key_K, Qt::ShiftModifier},
                                        {Qt::Key_K, Qt::ControlModifier}});
    // The filter took the key from the window's own Ctrl+K.
    CHECK(d.windowShortcuts == 0);
    // An unregistered key goes on: the list moves its current row.
    d.list->setCurrentRow(0);
    d.press(d.list, Qt::Key_Down);
    CHECK(d.list->currentRow() == 1);

    // Switched off, the window's shortcut works again and the action is quiet.
    filter->setActive(false, true);
    d.press(d.button, Qt::Key_K, Qt::ControlModifier);
    CHECK(d.windowShortcuts == 1);
    // Still the three presses recorded before the filter was switched off.
    CHECK(presses.size() == 3);

    // Without descendants only the dialog itself is watched; the button ignores K, so the press
    // travels up to the dialog, where the filter takes it.
    filter->setActive(true, false);
    d.press(d.button, Qt::Key_K);
    CHECK(presses.size() == 4);
    CHECK(presses.back().first == Qt::Key_K);
}

TEST_CASE("ShortcutFilter: digits reach one action with their own key codes; a new registration replaces")
{
    KeyDialog d;
    std::vector<int> keys;
    auto* filter = new ShortcutFilter(&d.dialog);
    // Qt::Key_0 to Qt::Key_9 have the character codes of '0' to '9', so ten registrations can
    // share one handler and be told apart by the key argument alone.
    for (char c = '0'; c <= '9'; ++c)
        filter->registerKey(c, [&](int key, Qt::KeyboardModifiers) { keys.push_back(key); });
    int spaces = 0;
    filter->addShortcut(' ', [&] { ++spaces; });
    filter->setActive(true, true);

    for (int k = Qt::Key_0; k <= Qt::Key_9; ++k)
        d.press(d.button, Qt::Key(k));
    // A focused button normally answers Space with a click of its own; here the action registered
    // for ' ' has to run.
    d.press(d.button, Qt::Key_Space);
    std::vector<int> expected;
    for (int k = Qt::Key_0; k <= Qt::Key_9; ++k)
        expected.push_back(k);
    CHECK(keys == expected);
    CHECK(spaces == 1);

    int replaced = 0;
    // '5' already belongs to the digit handler. After this call only the new action runs, so keys
    // stays at ten entries while replaced goes to 1.
    filter->addShortcut('5', [&] { ++replaced; });
    d.press(d.button, Qt::Key_5);
    CHECK(replaced == 1);
    CHECK(keys.size() == 10);
}

TEST_CASE("ShortcutFilter: function keys F1 to F12 only")
{
    KeyDialog d;
    auto* filter = new ShortcutFilter(&d.dialog);
    std::vector<int> fired;
    // Only 1 and 12 of these lie in the accepted range; -1, 0 and 13 must register nothing.
    for (int n : {-1, 0, 1, 12, 13})
        filter->addShortcutFunctionKey(n, [&fired, n] { fired.push_back(n); });
    filter->setActive(true, true);

    // The keys an unchecked number would have stored under: F1 - 2, F1 - 1, F13.
    for (int key : {int(Qt::Key_F1) - 2, int(Qt::Key_F1) - 1, int(Qt::Key_F1), int(Qt::Key_F2),
                    int(Qt::Key_F12), int(Qt::Key_F13)}) {
        // Built by hand because some of these codes are no function keys. sendEvent delivers at
        // once, so fired is complete when the loop ends. F2 is in range but has no action, which
        // shows that keys are matched one by one.
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(d.button, &event);
    }
    CHECK(fired == std::vector<int>{1, 12});
}

TEST_CASE("ShortcutFilter on a text field itself leaves its keys alone")
{
    QLineEdit edit;
    int runs = 0;
    // Here the watched object is itself the text field, not the parent of one, so the exemption
    // for text fields must cover the filter's own target as well.
    auto* filter = new ShortcutFilter(&edit);
    filter->addShortcut('x', [&] { ++runs; });
    filter->setActive(true, true);
    QTest::keyClicks(&edit, "x");
    CHECK(edit.text() == "x");
    CHECK(runs == 0);
}

TEST_CASE("KeyInterceptor: sees every key press while it lives; true consumes it")
{
    KeyDialog d;
    std::vector<int> seen;
    // Captured by reference, so the test can change the handler's answer between two presses
    // without a new interceptor.
    bool consume = false;
    {
        // This object is no ancestor of the dialog: it only sets how long the interceptor lives.
        // That presses in the dialog still reach the handler shows that the interceptor is not
        // bound to its parent's widgets.
        QObject form;
        new KeyInterceptor(&form, [&](QKeyEvent* e) {
            seen.push_back(e->key());
            return consume;
        });
        d.edit->setFocus();
        QTest::keyClicks(d.edit, "a");
        CHECK(d.edit->text() == "a");
        consume = true;
        QTest::keyClicks(d.edit, "b");
        CHECK(d.edit->text() == "a");
        // Key releases are not offered.
        CHECK(seen == std::vector<int>{Qt::Key_A, Qt::Key_B});
    }
    // Gone with its parent: nothing is intercepted any more.
    QTest::keyClicks(d.edit, "c");
    // The 'b' is missing because it was consumed, while 'a' and 'c' went through.
    CHECK(d.edit->text() == "ac");
    CHECK(seen.size() == 2);
}

TEST_CASE("KeyInterceptor: the receiver form of the handler is told each object a press goes to")
{
    KeyDialog d;
    QObject form;
    std::vector<QObject*> receivers;
    new KeyInterceptor(&form, [&](QObject* receiver, QKeyEvent* e) {
        if (e->key() == Qt::Key_Escape)
            receivers.push_back(receiver);
        // False lets each press travel on; true would stop it at the first receiver and the parent
        // would not be offered it.
        return false;
    });
    // Escape is not the line edit's: it goes on to the parent, and each stop is offered.
    QTest::keyClick(d.edit, Qt::Key_Escape);
    // Ends the test before the indexing below if fewer arrived. More than two are allowed, since
    // only the first two stops matter here.
    REQUIRE(receivers.size() >= 2);
    CHECK(receivers[0] == d.edit);
    CHECK(receivers[1] == &d.dialog);
}

TEST_CASE("ShortcutPopup lists its rows and closes on its keys and its button")
{
    const struct
    {
        Qt::Key key;
        bool closes;
    } cases[] = {
        {Qt::Key_Space, true},  {Qt::Key_Escape, true}, {Qt::Key_Backspace, true},
        {Qt::Key_Delete, true}, {Qt::Key_A, false},     {Qt::Key_F1, false},
    };
    for (const auto& c : cases) {
        CAPTURE(c.key);
        // A fresh popup for each key, because a closing key hides the one it was sent to.
        ShortcutPopup popup(nullptr, "Keys");
        popup.addShortcut("A", "Add a layer");
        popup.show();
        QTest::keyClick(&popup, c.key);
        // Visible must be the opposite of closes. For Qt::Key_A closes is false, so the popup has
        // to stay visible, even though "A" is the text of one of its rows.
        CHECK(popup.isVisible() != c.closes);
    }

    ShortcutPopup popup(nullptr, "Keys");
    popup.addShortcut("A", "Add a layer");
    popup.addShortcut("Del", "Delete the layer");
    QStringList texts;
    // The comparison is ordered: the title comes first, then key and description of each row as
    // added.
    for (QLabel* label : popup.findChildren<QLabel*>())
        texts << label->text();
    CHECK(texts == QStringList{"Keys", "A", "Add a layer", "Del", "Delete the layer"});
    popup.show();
    CHECK(popup.closeButton()->text() == "Close");
    QTest::mouseClick(popup.closeButton(), Qt::LeftButton);
    CHECK_FALSE(popup.isVisible());
}
