/*
 * Reads a list of drawings from a text file, downloads them one at a time and stores those that
 * are SVG in the library. Everything happens inside doRunCommand, which enters a local event loop
 * once per record. A reply, the timer, the Cancel button or the program's end quits that loop, and
 * flags set on the way tell the code after it what happened. Failures are collected for a single
 * message at the end.
 */
#include "commands/files/import/CmdImportFromUrl.h"

#include "commands/files/CmdLibrary.h"
#include "commands/files/import/FileDownloader.h"
#include "commands/files/import/ImportSupport.h"
#include "commands/files/import/UrlList.h"

#include "canvas/CommandWindow.h"
#include "library/Library.h"
#include "svg/XmlLoad.h"

#include <QEventLoop>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>
#include <QUrl>

#include <string_view>

namespace {

CmdImportFromUrl theCmdImportFromUrl;

// The static is created on first use and starts out empty, in which case the download timer is
// started in the ordinary way.
CmdImportFromUrl::TimeoutStarter& timeoutStarter()
{
    static CmdImportFromUrl::TimeoutStarter starter;
    return starter;
}

// Every line gets a newline in front, so a head that itself ends in one is set off by a blank
// line.
QString joinedLines(const QString& head, const QStringList& lines)
{
    QString text = head;
    for (const QString& line : lines)
        text += QLatin1Char('\n') + line;
    return text;
}

// The body as text up to its first NUL, when it is an SVG document; empty otherwise.
QString svgBody(QByteArray bytes)
{
    // The cut comes before the root test, so only the text that will be stored is judged.
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    if (bytes.isEmpty() || !svg::hasSvgRoot(std::string_view(bytes.constData(), std::size_t(bytes.size()))))
        return QString();
    return QString::fromUtf8(bytes);
}

bool isPlainHttp(const QString& url)
{
    // Parsed in the same tolerant mode as for the download, so that the scheme tested is the one
    // that will be used.
    return QUrl(url, QUrl::TolerantMode).scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0;
}

} // namespace

CmdImportFromUrl::CmdImportFromUrl() : CadCommandEx(UndoBlocked) {}

void CmdImportFromUrl::forceEnd()
{
    if (isRunning())
        m_doc = nullptr;
}

// Returns the starter that was in place, so a caller can put it back afterwards.
CmdImportFromUrl::TimeoutStarter CmdImportFromUrl::setTimeoutStarter(TimeoutStarter starter)
{
    TimeoutStarter previous = std::move(timeoutStarter());
    timeoutStarter() = std::move(starter);
    return previous;
}

QString CmdImportFromUrl::httpQuestion(const QStringList& entries)
{
    return joinedLines(QStringLiteral("These drawings would be downloaded over plain http, which anyone on "
                                      "the way can read and change:\n"),
                       entries) +
           QStringLiteral("\n\nDownload them anyway?");
}

CommandResult CmdImportFromUrl::doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext)
{
    m_window = window;
    m_doc = doc;
    CmdLibrary::InitializeLibrary(window);
    // This shared pointer keeps the library alive through the nested event loops below.
    const std::shared_ptr<Library> library = CmdLibrary::library();

    const QString path = importsupport::chooseImportFile(window, QStringLiteral("Text files (*.txt *csv)"));
    if (path.isEmpty())
        return CommandResult::error("No URL given.");
    const QStringList lines = urllist::readLines(path);
    if (lines.isEmpty())
        return CommandResult::error("File was empty.");
    urllist::ParsedList parsed = urllist::parse(lines);
    // A single faulty line stops the whole list before anything is downloaded.
    if (!parsed.errors.isEmpty()) {
        const QString text = joinedLines(QStringLiteral("The following lines had errors:\n"), parsed.errors);
        window->messageBox(QStringLiteral("Error reading file"), text);
        return CommandResult::failure(text.toStdString());
    }
    if (parsed.records.empty())
        return CommandResult::error("The file contained no URLs");

    // Plain http can be read and changed on the way: asked once for all such entries.
    QStringList httpEntries;
    for (const urllist::UrlRecord& record : parsed.records)
        if (isPlainHttp(record.url))
            httpEntries << record.name + QStringLiteral(": ") + record.url;
    // Refusing drops only the plain http entries; the others are still fetched, in their order in
    // the file.
    std::vector<urllist::UrlRecord> records;
    const bool httpAllowed =
        httpEntries.isEmpty() ||
        window->messageBoxQuestion(QStringLiteral("Unencrypted downloads"), httpQuestion(httpEntries));
    for (const urllist::UrlRecord& record : parsed.records)
        if (httpAllowed || !isPlainHttp(record.url))
            records.push_back(record);

    QEventLoop loop;
    // Guarded because the dialog is a child of the window and may be deleted with it while a loop
    // runs, hence the tests before each later use.
    QPointer<QProgressDialog> progress = new QProgressDialog(window ? window->widget() : nullptr);
    progress->setLabelText(tr("Downloading Files..."));
    progress->setMinimumDuration(0);
    progress->setMaximum(int(records.size()));
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    progress->show();
    bool cancelled = false;
    bool timedOut = false;
    // The lambda refers to local variables. With loop as its context, the connection ends when
    // loop is destroyed, even if the dialog lives on until its deferred deletion.
    connect(progress, &QProgressDialog::canceled, &loop, [&cancelled, &loop] {
        cancelled = true;
        loop.quit();
    });
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, [&timedOut, &loop] {
        timedOut = true;
        loop.quit();
    });
    connect(this, &CadCommandEx::programEnding, &loop, &QEventLoop::quit);

    QStringList failed;
    int stored = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const urllist::UrlRecord& record = records[i];
        if (progress)
            progress->setValue(int(i));
        // Reset for each record, since one timeout must not spoil the next download; cancelled is
        // not reset because it ends the run.
        timedOut = false;
        bool arrived = false;
        // Each download keeps its own body, and is cut off when its wait ends: a late reply can
        // never be taken for a later record's.
        auto* downloader = new FileDownloader(QUrl(record.url, QUrl::TolerantMode), this);
        connect(
            downloader, &FileDownloader::downloaded, &loop,
            [&arrived, &loop] {
                arrived = true;
                loop.quit();
            },
            Qt::DirectConnection);
        // Set before the starter is called, so a replacement receives a timer that already has its
        // interval.
        timer.setInterval(kDownloadTimeoutMs);
        if (timeoutStarter())
            timeoutStarter()(&timer);
        else
            timer.start();
        loop.exec();
        timer.stop();

        QString body;
        // Should the reply and the timeout both come in before the loop returns, the timeout wins
        // and the body is dropped.
        if (arrived && !timedOut && downloader->succeeded())
            body = svgBody(downloader->downloadedData());
        downloader->abort();
        delete downloader;

        // An empty body covers a failed download as well as a reply that is not SVG. A download
        // cut off by Cancel also lands in the failed list, while the records after it are not
        // listed.
        if (!body.isEmpty() && library && library->importSvg(body, record.category, record.name))
            ++stored;
        else
            failed << record.url;
        // Tested after storing, so a drawing that had arrived in full is still kept when the user
        // cancels.
        if (cancelled || isProgramClosing() || (progress && progress->wasCanceled()))
            break;
    }
    // Leaves before the library is sorted or the window used, as neither is needed once the
    // program is closing.
    if (isProgramClosing()) {
        if (progress)
            progress->deleteLater();
        m_doc = nullptr;
        return CommandResult::ended();
    }

    // Sorted once after the last record, not after every import.
    if (library)
        library->sort();
    if (progress) {
        progress->hide();
        progress->deleteLater();
    }
    if (!failed.isEmpty())
        window->messageBox(
            QStringLiteral("Error downloading files"),
            joinedLines(QStringLiteral("The following URLs could not be downloaded:\n"), failed));
    if (stored > 0)
        window->enqueueCommand(QStringLiteral("Library"), {});
    m_doc = nullptr;
    return CommandResult::success();
}
