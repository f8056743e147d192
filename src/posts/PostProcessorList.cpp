/*
 * Finds the posts to offer by loading every candidate script once, each in a fresh
 * CPostJavaScript, and copying out its header texts. The user's folder and the built-in resource
 * folder go through the same scan, one after the other. A script that fails stays in the list with
 * loaded false, so its texts can show the error.
 */
#include "posts/PostProcessorList.h"

#include "posts/PostBrennick.h"
#include "posts/PostJavaScript.h"
#include "shell/QuarvelApp.h"

#include <QDir>

namespace PostProcessors {

std::vector<PostProcessorEntry> listFolder(const QString& folder, const QStringList& nameFilters)
{
    std::vector<PostProcessorEntry> entries;
    const QDir dir(folder);
    if (!dir.exists())
        return entries;
    // The canonical form drops the trailing slash of ":/r/resources/posts/", so the join below
    // adds just one.
    const QString base = dir.canonicalPath();
    const QStringList names =
        nameFilters.isEmpty()
            ? dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase)
            : dir.entryList(nameFilters, QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : names) {
        PostProcessorEntry entry;
        entry.fileName = name;
        entry.path = base + "/" + name;
        CPostJavaScript post;
        post.setInputUnits(1);
        post.setOutputUnits(1);
        entry.loaded = post.loadPost(entry.path.toStdWString());
        entry.description = QString::fromStdString(post.GetDescription());
        entry.notes = QString::fromStdString(post.GetNotes());
        entry.extension = QString::fromStdString(post.GetExtension());
        entries.push_back(entry);
    }
    return entries;
}

std::vector<PostProcessorEntry> postProcessors()
{
    std::vector<PostProcessorEntry> entries =
        listFolder(QuarvelApp::instance()->postsFolder(), {QStringLiteral("*.post")});
    // A user file with the same name as a built-in post does not replace it; both appear.
    for (PostProcessorEntry& entry : listFolder(QStringLiteral(":/r/resources/posts/")))
        entries.push_back(entry);
    return entries;
}

std::shared_ptr<CPostBrennick> defaultPostProcessor(bool metric)
{
    auto post = std::make_shared<CPostBrennick>();
    post->setInputUnits(1);
    post->setOutputMetric(metric ? 1 : 0);
    return post;
}

} // namespace PostProcessors
