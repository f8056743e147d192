#pragma once
// What the layer row and panel tests share: every signal of a row written down, and the rows'
// context menu answered by code.

#include "layerui/LayerWidget.h"
#include "scopedhook.h"

#include <QAction>
#include <QMenu>
#include <QObject>
#include <QStringList>

#include <utility>

namespace layeruitests {

// Every signal of the row as "<name> <layer name>", in order.
inline void watchRow(LayerWidget& row, QStringList& out)
{
    const QString name = row.layer().name;
    auto note = [&out, name](const char* signal) {
        return [&out, name, signal] { out << QString(signal) + " " + name; };
    };
    QObject::connect(&row, &LayerWidget::colorClicked, note("colorClicked"));
    QObject::connect(&row, &LayerWidget::deleteLayer, note("deleteLayer"));
    QObject::connect(&row, &LayerWidget::moveSelectedToLayer, note("moveSelectedToLayer"));
    QObject::connect(&row, &LayerWidget::activateLayer, note("activateLayer"));
    QObject::connect(&row, &LayerWidget::renameLayer, note("renameLayer"));
    QObject::connect(&row, &LayerWidget::selectAllOnLayer, note("selectAllOnLayer"));
    QObject::connect(&row, &LayerWidget::toggleVisible, note("toggleVisible"));
    QObject::connect(&row, &LayerWidget::toggleLock, note("toggleLock"));
    QObject::connect(&row, &LayerWidget::moveUp, note("moveUp"));
    QObject::connect(&row, &LayerWidget::moveDown, note("moveDown"));
    QObject::connect(&row, &LayerWidget::selectLayer, note("selectLayer"));
    QObject::connect(&row, &LayerWidget::newLayer, note("newLayer"));
}

// The menu's entries, "-" before a disabled one. The entry named chosen is picked when it is
// enabled, as a user could; otherwise the menu is dismissed.
struct MenuAnswer
{
    explicit MenuAnswer(QString chosen = QString())
        : chosen(std::move(chosen)), runner(LayerWidget::setMenuRunner, [this](QMenu* menu) -> QAction* {
              entries.clear();
              QAction* pick = nullptr;
              for (QAction* a : menu->actions()) {
                  entries << (a->isEnabled() ? "" : "-") + a->text();
                  if (a->text() == this->chosen && a->isEnabled())
                      pick = a;
              }
              return pick;
          })
    {}
    MenuAnswer(const MenuAnswer&) = delete;
    MenuAnswer& operator=(const MenuAnswer&) = delete;

    QString chosen;
    QStringList entries;
    tsupport::ScopedHook<LayerWidget::MenuRunner> runner;
};

} // namespace layeruitests
