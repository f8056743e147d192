#pragma once
// The actions of the main window's parts: children of the window, so that their keys reach it
// even where no menu shows them.

#include <QKeySequence>
#include <QString>

#include <functional>

class QAction;
class QWidget;

// An action of OWNER running TRIGGERED; ICON is a resource path or null.
QAction* windowAction(QWidget* owner, const QString& text, const QKeySequence& key, const QString& statusTip,
                      const char* icon, std::function<void()> triggered);
