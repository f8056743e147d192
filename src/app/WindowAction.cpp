/*
 * Builds one QAction from its parts and registers it with the owning widget.
 */
#include "app/WindowAction.h"

#include <QAction>
#include <QIcon>
#include <QWidget>

QAction* windowAction(QWidget* owner, const QString& text, const QKeySequence& key, const QString& statusTip,
                      const char* icon, std::function<void()> triggered)
{
    auto* action = new QAction(text, owner);
    if (icon)
        action->setIcon(QIcon(QString::fromLatin1(icon)));
    action->setShortcut(key);
    action->setStatusTip(statusTip);
    // The signal's bool is dropped because the callback takes none; the connection ends with the
    // action.
    QObject::connect(action, &QAction::triggered, action, std::move(triggered));
    owner->addAction(action);
    return action;
}
