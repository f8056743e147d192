/*
 * Builds the array from folders of CSV files. load starts from nothing, lets each ToolLibrary2
 * parse its own file, and gathers the materials and machines that the libraries name, without
 * repeats and in the order met. removeLibrary leaves the file work to the library and touches the
 * array only after that succeeded; materials and machines keep their names until the next load.
 */
#include "tools/ToolDatabase.h"

#include "base/logging.h"

#include <QDir>
#include <QFileInfo>

void ToolDatabase::load(const QStringList& folders)
{
    clear();
    machines.clear();
    materials.clear();
    for (const QString& folderPath : folders) {
        const QDir dir(folderPath);
        if (!dir.exists())
            continue;
        QString canonical = dir.canonicalPath();
        if (canonical.isEmpty())
            canonical = dir.absolutePath();
        // AllEntries lists directories too; one whose name ends in csv gets as far as readCsv,
        // which refuses it.
        const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                                  QDir::Name | QDir::IgnoreCase);
        for (const QString& entry : entries) {
            const QString base = QFileInfo(entry).completeBaseName();
            // The "~" copies that ToolLibrary2::remove leaves behind are kept out here.
            if (base.startsWith(QLatin1Char('!')) || base.startsWith(QLatin1Char('~')))
                continue;
            if (!entry.endsWith(QStringLiteral("csv"), Qt::CaseInsensitive))
                continue;
            auto library = std::make_shared<ToolLibrary2>();
            library->folder = canonical + QLatin1Char('/');
            if (!library->readCsv(entry))
                continue;
            for (const QString& warning : library->warnings)
                vx::LogWarning((entry + QStringLiteral(": ") + warning).toStdString());
            append(library);
            if (!library->material.isEmpty() && !materials.contains(library->material))
                materials.append(library->material);
            for (const QString& m : library->machines)
                if (!m.isEmpty() && !machines.contains(m))
                    machines.append(m);
        }
    }
}

bool ToolDatabase::removeLibrary(const std::shared_ptr<ToolLibrary2>& library)
{
    if (!library || !library->remove())
        return false;
    removeAll(library);
    return true;
}
