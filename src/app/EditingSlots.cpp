/*
 * Connects the window's editing actions to the open document and the command dispatcher. The slots
 * that need the document ask the window for it at each call, so no stale pointer is kept here.
 * copyChanged and undoChanged set the enabled state of the actions given through setActions, which
 * must come first because those pointers start out null. Deletion goes straight to the document's
 * undo history, while duplication and named commands go through the dispatcher.
 */
#include "app/EditingSlots.h"

#include "actions/ElementActions.h"
#include "app/CommandDispatcher.h"
#include "app/DocumentSlots.h"
#include "app/WindowBoxes.h"
#include "app/WindowFrame.h"
#include "base/logging.h"
#include "canvas/CADView.h"
#include "canvas/CommandWindow.h"
#include "document/CADDoc.h"
#include "posts/PostJavaScript.h"
#include "shell/QuarvelApp.h"
#include "tools/qvTool.h"

#include <QAction>
#include <QApplication>

EditingSlots::EditingSlots(CommandWindow* window, CommandDispatcher& commands, DocumentSlots& pages,
                           WindowFrame& frame, const WindowBoxes& boxes)
    : m_window(window), m_commands(commands), m_pages(pages), m_frame(frame), m_boxes(boxes)
{}

void EditingSlots::duplicate()
{
    m_commands.enqueue(QStringLiteral("Duplicate"), QStringList());
}

void EditingSlots::copyChanged()
{
    CADDoc* document = m_window->document();
    // A missing document counts as an empty selection, so all three actions are switched off
    // together.
    const bool any = document && document->selectionCount() > 0;
    m_actions.duplicate->setEnabled(any);
    m_actions.copy->setEnabled(any);
    m_actions.cut->setEnabled(any);
}

void EditingSlots::undoChanged()
{
    CADDoc* document = m_window->document();
    m_actions.undo->setEnabled(document && document->canUndo());
    m_actions.redo->setEnabled(document && document->canRedo());
}

void EditingSlots::deleteSelected()
{
    CADDoc* document = m_window->document();
    CADView* view = m_window->view();
    // A running command blocks the deletion, so elements are not removed while it works; so do the
    // simulation and any interaction mode other than 0.
    if (m_pages.simulationVisible() || !view || view->interactionMode() != 0 ||
        m_commands.isCommandRunning() || !document)
        return;
    const CADDoc::ElementList selection = document->selectedElements();
    // Stops before pushUndo, so Delete with nothing selected adds no entry to the undo history.
    if (selection.isEmpty())
        return;
    document->pushUndo(DocActions::deleteElements(selection, document));
}

void EditingSlots::runIfIdle(const char* name)
{
    if (CadCommandEx::runningCommand())
        return;
    m_commands.run(QString::fromLatin1(name), QStringList());
}

void EditingSlots::onLayerCommand()
{
    m_boxes.showMessage(m_window->widget(), QObject::tr("Layers"),
                        QObject::tr("The layer panel is now embedded on the left design panel, so you can "
                                    "access it anytime, without running the layer command."));
}

void EditingSlots::onToolDatabaseAction()
{
    m_boxes.askTool(m_window->widget(), m_window->document(), 0);
}

qvTool* EditingSlots::selectTool()
{
    vx::LogInfo("QuarvelWindow::selectTool()");
    const std::shared_ptr<qvTool> tool = m_boxes.askTool(m_window->widget(), m_window->document(), 1);
    // The caller owns this copy and has to delete it; null means askTool gave no tool.
    return tool ? new qvTool(*tool) : nullptr;
}

// Unless alwaysAsk is set, a stored post that is still listed and still loads is returned without
// a dialog. A choice from the dialog is remembered only once it has loaded, so a post that fails
// to load does not replace the stored one.
std::shared_ptr<CPostJavaScript> EditingSlots::selectPostProcessor(QWidget* parent, bool alwaysAsk)
{
    QuarvelApp* app = QuarvelApp::instance();
    const QString stored = app->lastPostProcessor();
    bool metric = app->lastPostProcessorMetric();
    const std::vector<PostProcessorEntry> posts = PostProcessors::postProcessors();
    if (posts.empty())
        return nullptr;
    auto makePost = [](const QString& path) {
        auto post = std::make_shared<CPostJavaScript>();
        return post->loadPost(path.toStdWString()) ? post : nullptr;
    };

    int preselected = -1;
    for (std::size_t i = 0; i < posts.size(); ++i) {
        if (posts[i].path != stored)
            continue;
        std::shared_ptr<CPostJavaScript> post = makePost(stored);
        if (post && !alwaysAsk) {
            post->setOutputUnits(metric ? 1 : 0);
            return post;
        }
        // Reached when the stored post did not load or the dialog is wanted anyway. If it is the
        // third entry, i is 2 and the dialog gets 2; -1 means no entry matched.
        preselected = int(i);
        break;
    }

    const int chosen = m_boxes.askPostProcessor(parent, posts, metric, preselected);
    if (chosen < 0 || chosen >= int(posts.size()))
        return nullptr;
    const PostProcessorEntry& entry = posts[std::size_t(chosen)];
    std::shared_ptr<CPostJavaScript> post = makePost(entry.path);
    if (!post)
        return nullptr;
    post->setOutputUnits(metric ? 1 : 0);
    post->setInputUnits(1);
    app->setLastPostProcessor(entry.path);
    app->setLastPostProcessorMetric(metric);
    return post;
}

void EditingSlots::onExit()
{
    m_frame.saveSizeAndPos();
    QApplication::closeAllWindows();
}
