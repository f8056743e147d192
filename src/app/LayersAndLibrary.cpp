/*
 * Supplies two menu entries with single-key shortcuts, L for the layers and E for the library. The
 * layers entry only shows a message, while the library entry runs a command through the dispatcher
 * when that is idle.
 */
#include "app/LayersAndLibrary.h"

#include "app/CommandDispatcher.h"
#include "app/WindowAction.h"
#include "app/WindowBoxes.h"
#include "canvas/CommandWindow.h"

#include <QAction>
#include <QMenu>

LayersAndLibrary::LayersAndLibrary(CommandWindow* window, CommandDispatcher& commands,
                                   const WindowBoxes& boxes)
    : m_window(window), m_boxes(boxes)
{
    QWidget* owner = window->widget();
    m_showLayers = windowAction(owner, QObject::tr("Show Layers..."), QKeySequence(Qt::Key_L),
                                QObject::tr("Show Layers"), nullptr, [this] { showLayers(); });
    // The handler refers to the dispatcher itself, which is not kept as a member, so the
    // dispatcher must outlive this action.
    m_showLibrary =
        windowAction(owner, QObject::tr("Show Library..."), QKeySequence(Qt::Key_E),
                     QObject::tr("Show Library"), nullptr, [&commands] { commands.runIfIdle("Library"); });
    // The data holds the same command name that the handler runs, and is set before followRegistry
    // receives the action; keep the two names equal.
    m_showLibrary->setData(QStringLiteral("Library"));
    commands.followRegistry(m_showLibrary);
}

void LayersAndLibrary::fillEditMenu(QMenu* menu) const
{
    menu->addAction(m_showLayers);
}

void LayersAndLibrary::fillLibraryMenu(QMenu* menu) const
{
    menu->addAction(m_showLibrary);
}

void LayersAndLibrary::showLayers()
{
    m_boxes.showMessage(m_window->widget(), QObject::tr("Layers"),
                        QObject::tr("The layer panel is now embedded on the left design panel, so you can "
                                    "access it anytime, without running the layer command."));
}
