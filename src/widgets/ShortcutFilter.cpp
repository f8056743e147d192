/*
 * Turns key presses on watched objects into calls through one map from Qt key code to action. The
 * registering methods fill the map, setActive chooses the objects whose events come here, and
 * eventFilter looks the key up. Keys may be registered before or after switching on, but an object
 * created later stays unwatched until setActive runs again.
 */
#include "widgets/ShortcutFilter.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTextEdit>

#include <cctype>

namespace {

bool isTextField(const QObject* object)
{
    return qobject_cast<const QLineEdit*>(object) || qobject_cast<const QTextEdit*>(object) ||
           qobject_cast<const QComboBox*>(object);
}

} // namespace

ShortcutFilter::ShortcutFilter(QObject* parent) : QObject(parent) {}

void ShortcutFilter::setActive(bool active, bool withDescendants)
{
    QObject* owner = parent();
    if (!owner)
        return;
    const QList<QObject*> descendants = owner->findChildren<QObject*>();
    if (active) {
        owner->installEventFilter(this);
        if (withDescendants)
            for (QObject* child : descendants)
                if (child != this && !isTextField(child))
                    child->installEventFilter(this);
    } else {
        owner->removeEventFilter(this);
        // Runs over text fields too: Qt ignores the removal of a filter that was not installed.
        for (QObject* child : descendants)
            child->removeEventFilter(this);
    }
}

void ShortcutFilter::registerKey(char key, Action action)
{
    if (!action)
        return;
    // The cast keeps a negative char out of tolower, where it would be undefined. For 'a' the
    // codes are 97 and 65, and Qt reports the key as 65; a digit has one code for both.
    const int lower = std::tolower(static_cast<unsigned char>(key));
    const int upper = std::toupper(static_cast<unsigned char>(key));
    m_actions[lower] = action;
    if (upper != lower)
        m_actions[upper] = std::move(action);
}

void ShortcutFilter::addShortcut(char key, std::function<void()> function)
{
    if (!function)
        return;
    registerKey(key, [function = std::move(function)](int, Qt::KeyboardModifiers) { function(); });
}

void ShortcutFilter::addShortcutFunctionKey(int n, std::function<void()> function)
{
    if (n < 1 || n > 12 || !function)
        return;
    // Qt numbers the function keys consecutively, so n = 5 gives Key_F1 + 4, which is Key_F5.
    m_actions[Qt::Key_F1 + n - 1] = [function = std::move(function)](int, Qt::KeyboardModifiers) {
        function();
    };
}

bool ShortcutFilter::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
        return QObject::eventFilter(watched, event);
    // setActive installs on the parent without a type check, so a parent that is a text field is
    // let through here.
    if (isTextField(watched))
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const auto found = m_actions.find(key->key());
    if (found == m_actions.end() || !found->second)
        return false;
    // Qt sends ShortcutOverride ahead of KeyPress. Accepting the first makes the key arrive as a
    // normal press, and only that press runs the action, so it runs once.
    if (type == QEvent::KeyPress) {
        // A copy: the action may register keys again, which replaces the stored one.
        const Action action = found->second;
        action(key->key(), key->modifiers());
    } else
        key->accept();
    return true;
}
