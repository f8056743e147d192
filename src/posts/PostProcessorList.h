#pragma once
// The post-processors the user can choose: the user's own .post files first, then the built-in
// ones, each loaded once to read its description. The built-in post of the maker's machines, used
// for the G-code a document keeps, is made here too.

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class CPostBrennick;

struct PostProcessorEntry
{
    QString fileName;
    QString description;
    QString notes;
    // The folder's canonical path + "/" + the file name, or the resource path.
    QString path;
    QString extension;
    // The file evaluated without error.
    bool loaded = false;
};

namespace PostProcessors {

// Every entry of the folder (sub-folders and other files included, as failed entries), by name
// with letter case ignored. With name filters, only the files that match them.
std::vector<PostProcessorEntry> listFolder(const QString& folder, const QStringList& nameFilters = {});
// The ".post" files of the application's posts folder (nothing else there is run as a script),
// then ":/r/resources/posts/".
std::vector<PostProcessorEntry> postProcessors();
// Input in millimetres; output metric or in inches.
std::shared_ptr<CPostBrennick> defaultPostProcessor(bool metric);

} // namespace PostProcessors
