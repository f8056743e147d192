#pragma once
// Single-key actions (letters, digits, space, F1 to F12) for one widget and its descendants. Text
// fields keep their keys: a line edit, text edit or combo box is never watched, so typing in one
// runs nothing. While the filter watches the focused widget, an application shortcut of a
// registered key (with any modifiers) does not fire; the action gets the key instead.

#include <QObject>

#include <functional>
#include <map>

class ShortcutFilter : public QObject
{
    Q_OBJECT
public:
    using Action = std::function<void(int key, Qt::KeyboardModifiers modifiers)>;

    // parent is the widget whose keys the filter serves; nothing is watched until setActive.
    explicit ShortcutFilter(QObject* parent);

    // Installs on the parent and, with descendants, on every descendant present now that is not a
    // text field; switching off removes the filter from the parent and all its descendants.
    void setActive(bool active, bool withDescendants);
    // Under the character's key code, for both its cases: a letter fires whatever the shift state.
    // A key registered again gets the new action.
    void registerKey(char key, Action action);
    void addShortcut(char key, std::function<void()> function);
    // F1 to F12; any other n stores nothing.
    void addShortcutFunctionKey(int n, std::function<void()> function);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::map<int, Action> m_actions;
};
