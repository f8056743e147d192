/*
 * Offers the tool database and the post-processor choice, both through the window boxes it is
 * given. The two menu actions open them directly, while selectTool and selectPostProcessor also
 * hand a result back to their caller. The chosen post and its unit setting are kept in the program
 * object, so a later call can return that post without asking.
 */
#include "app/ToolsAndPosts.h"

#include "app/WindowAction.h"
#include "app/WindowBoxes.h"
#include "canvas/CommandWindow.h"
#include "posts/PostJavaScript.h"
#include "shell/QuarvelApp.h"
#include "tools/qvTool.h"

#include <QAction>
#include <QMenu>
#include <QObject>
#include <QWidget>

ToolsAndPosts::ToolsAndPosts(CommandWindow* window, const WindowBoxes& boxes)
    : m_window(window), m_boxes(boxes)
{
    m_toolDatabase = windowAction(window->widget(), QObject::tr("Show Tool Database..."), {}, {}, nullptr,
                                  [this] { showToolDatabase(); });
    m_postProcessor = windowAction(window->widget(), QObject::tr("Select Post Processor..."), {}, {}, nullptr,
                                   [this] { selectPostProcessor(m_window->widget(), true); });
}

void ToolsAndPosts::fillMenu(QMenu* menu) const
{
    menu->addActions({m_toolDatabase, m_postProcessor});
}

void ToolsAndPosts::showToolDatabase()
{
    m_boxes.askTool(m_window->widget(), m_window->document(), 0);
}

qvTool* ToolsAndPosts::selectTool()
{
    const std::shared_ptr<qvTool> tool = m_boxes.askTool(m_window->widget(), m_window->document(), 1);
    // The copy is a separate heap object that the caller must delete; the shared pointer gives up
    // its own hold on return.
    return tool ? new qvTool(*tool) : nullptr;
}

std::shared_ptr<CPostJavaScript> ToolsAndPosts::selectPostProcessor(QWidget* parent, bool alwaysAsk)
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
        // The stored post did not load, or the caller wants the question asked: the dialog gets
        // its index, or -1 when no path matches.
        preselected = int(i);
        break;
    }

    const int chosen = m_boxes.askPostProcessor(parent, posts, metric, preselected);
    // With three posts, 0 to 2 are choices; -1 or 3 ends here with the stored choice unchanged.
    if (chosen < 0 || chosen >= int(posts.size()))
        return nullptr;
    const PostProcessorEntry& entry = posts[std::size_t(chosen)];
    std::shared_ptr<CPostJavaScript> post = makePost(entry.path);
    if (!post)
        return nullptr;
    post->setOutputUnits(metric ? 1 : 0);
    post->setInputUnits(1);
    // Stored only after the post has loaded, so one that fails to load never replaces the
    // remembered path.
    app->setLastPostProcessor(entry.path);
    app->setLastPostProcessorMetric(metric);
    return post;
}
