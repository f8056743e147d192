/*
 * Turns a design into G-code or SVG text and saves it. One loop, writeFileReporting, streams the
 * toolpaths into a COutput; the built-in post runs it on the calling thread, the script post on a
 * worker behind a progress box. Both routes reset the post, refuse an unusable safe height,
 * configure the post, then call Begin, the loop and Close before reading errors and text.
 * RunOutcome gathers what went wrong and describe turns it into lines, so an empty errors string
 * is what marks a program complete. saveGcodeFile relies on that before it touches the target
 * file.
 */
#include "docfile/DocWriters.h"

#include "document/CADDoc.h"
#include "document/ElementHelpers.h"
#include "forms/FormFields.h"
#include "posts/PostBrennick.h"
#include "posts/PostJavaScript.h"
#include "posts/PostProcessorList.h"
#include "shell/QuarvelApp.h"
#include "toolpaths/IToolpath.h"
#include "widgets/BackgroundWait.h"
#include "widgets/ExecWithProgress.h"

#include "base/logging.h"
#include "base/require.h"
#include "base/threads/progress.h"
#include "machining/Output.h"

#include <QPointer>
#include <QProgressDialog>
#include <QSaveFile>
#include <QTransform>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <map>

namespace DocWriters {

namespace {

// The moves of every writer are millimetres.
constexpr int kInputMillimetres = 1;
constexpr double kFeedRate = 100.0;
// How often the G-code writing thread is looked at, and how long before its box shows.
constexpr int kGcodePollMs = 100;
constexpr int kGcodeBoxDelayMs = 500;

// The retract height measured from the program zero: a retract of 25 with a zero Z of 19 gives 6.
// It serves as the home height, the post's retract height and the height handed to each toolpath.
double safeHeight(const JobSetup& job)
{
    return job.retract - job.zeroZ;
}

// The refusal, or empty, told the same way however the program was to be made.
QString refusalOf(const JobSetup& job)
{
    // Testing the difference is enough, since a NaN or an infinity in either operand carries
    // through the subtraction.
    if (std::isfinite(safeHeight(job)))
        return QString();
    return QStringLiteral("The job's safe height (retract height less zero Z) is not a number.");
}

void comment(COutput* output, const QString& text)
{
    output->Comment(text.toUtf8().toStdString());
}

// Marks the node complete however the scope is left.
class CompleteOnExit
{
public:
    // The node must not be null: the destructor uses it unchecked.
    explicit CompleteOnExit(std::shared_ptr<vx::progress> node) : m_node(std::move(node)) {}
    ~CompleteOnExit() { m_node->SetComplete(); }
    // A copy would mark the node complete when the first of the two went away, while the work was
    // still running.
    CompleteOnExit(const CompleteOnExit&) = delete;
    CompleteOnExit& operator=(const CompleteOnExit&) = delete;

private:
    std::shared_ptr<vx::progress> m_node;
};

// What went wrong in one run, one line each; empty when the program is complete.
struct RunOutcome
{
    // The flags start out as a successful run, so the steps need only record what failed.
    bool begun = true;
    bool written = true;
    bool closed = true;
    std::string thrown;
    // Kept apart from the text, because an exception's message may be empty.
    bool threw = false;
    WriteReport report;
};

// Builds the errors text in a fixed order: the post's own words, a failed start, failed toolpaths,
// an exception, a cancel. The general sentence at the end is used only when none of these gave a
// line.
QString describe(const std::string& postError, const RunOutcome& outcome)
{
    QStringList lines;
    const QString post = QString::fromUtf8(postError.c_str()).trimmed();
    if (!post.isEmpty())
        lines << post;
    // Said only when the post gave no reason itself, so one failure is not told twice.
    if (!outcome.begun && post.isEmpty())
        lines << QStringLiteral("The post processor could not start the program.");
    for (const QString& name : outcome.report.failedToolpaths)
        lines << QStringLiteral("Toolpath \"%1\" could not be written.").arg(name);
    // currentToolpath still holds a name here because an exception skips the line of
    // writeFileReporting that clears it. Both texts go into one arg call, so a "%2" inside a
    // toolpath's name is not taken for a placeholder.
    if (outcome.threw)
        lines << QStringLiteral("Toolpath \"%1\" stopped the G-code: %2")
                     .arg(outcome.report.currentToolpath, QString::fromStdString(outcome.thrown));
    if (outcome.report.cancelled)
        lines << QStringLiteral("G-code writing was cancelled.");
    // A failed run without a reason of its own still must not pass as a complete program.
    if (lines.isEmpty() && (!outcome.written || !outcome.closed))
        lines << QStringLiteral("The post processor could not finish the program.");
    return lines.join('\n');
}

// Turns an exception into fields of outcome, so that the caller still gets to close the post and
// describe the run, and nothing thrown leaves the worker's function.
template <class Run> void runGuarded(RunOutcome& outcome, Run&& run)
{
    try {
        outcome.written = run();
    } catch (const std::exception& e) {
        outcome.written = false;
        outcome.threw = true;
        outcome.thrown = e.what();
    } catch (...) {
        outcome.written = false;
        outcome.threw = true;
        outcome.thrown = "unknown error";
    }
}

} // namespace

bool writeFile(CADDoc* document, bool ignoreTileOffset, COutput* output,
               std::shared_ptr<vx::progress>& progress)
{
    WriteReport report;
    return writeFileReporting(document, ignoreTileOffset, output, progress, report);
}

bool writeFileReporting(CADDoc* document, bool ignoreTileOffset, COutput* output,
                        std::shared_ptr<vx::progress>& progress, WriteReport& report)
{
    VX_REQUIRE(document && output, "DocWriters::writeFile needs a document and an output");
    // progress is a reference, so a caller that passed null gets the node made here.
    if (!progress)
        progress = std::make_shared<vx::progress>();
    // A report used for an earlier run must not bring its failures into this one.
    report = WriteReport();

    // One snapshot: the list must not change under the loop.
    const QVector<IToolpath::Ptr> toolpaths = document->toolpathManager().allToolpaths();
    const int n = toolpaths.size();
    progress->SetChildCount(n);

    const JobSetup job = document->jobSetup();
    const TileSettings tiles = document->tileSettings();
    Point origin(job.zeroX, job.zeroY, job.zeroZ);
    // Moves the origin up by whole tiles: index 2 with a tile height of 508 adds 1016 to y, which
    // makes the third strip the one written.
    if (tiles.enabled && !ignoreTileOffset)
        origin.y += tiles.currentIndex * tiles.tileHeight;
    // Written whenever tiling is on, even if the offset is ignored. The index counts from 0, the
    // comment from 1.
    if (tiles.enabled)
        comment(output,
                QStringLiteral("Tile: %1 of %2").arg(tiles.currentIndex + 1).arg(document->tileCount()));

    // Keyed by tool number, so the comments come out in ascending order with one line per tool.
    // When two toolpaths share a number, the later one's description stays. Disabled toolpaths are
    // listed too.
    std::map<int, QString> toolTable;
    for (const IToolpath::Ptr& toolpath : toolpaths)
        if (toolpath) {
            const qvTool tool = toolpath->tool();
            toolTable[tool.number()] = tool.description();
        }
    for (const auto& [number, text] : toolTable)
        comment(output, QStringLiteral("TOOL %1: %2").arg(number).arg(text));

    const double safe = safeHeight(job);
    bool result = true;
    for (int j = 0; j < n; ++j) {
        const IToolpath::Ptr& toolpath = toolpaths[j];
        // An empty slot is skipped without renumbering: j stays the list position for both the
        // toolpath index and the progress child.
        if (!toolpath)
            continue;
        const auto started = std::chrono::steady_clock::now();
        const QString name = toolpath->name();
        // Set before the output call, so that a toolpath that throws is named in the report.
        report.currentToolpath = name;
        output->SetToolpathIndex(j);
        comment(output, QStringLiteral("Toolpath: ") + name);
        // A disabled toolpath writes nothing, and some kinds answer false for that: only an
        // enabled toolpath's answer says whether its moves are in the program.
        const bool enabled = toolpath->isEnabled();
        const bool ok = toolpath->output(origin, output, progress->GetChild(j), false, safe);
        // Looked at before the answer is judged, so a toolpath cut short by a cancel is not also
        // listed as failed. A kill during the last toolpath still counts as a cancel.
        if (progress->IsKilled()) {
            report.cancelled = true;
            result = false;
            break;
        }
        progress->GetChild(j)->MarkComplete();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        vx::LogInfo(fmt::format("DocWriters::writeFile Operation {} completed in {:03f} seconds",
                                name.toStdString(), seconds));
        // The loop goes on after a failure, so one run names every toolpath that failed.
        if (enabled && !ok) {
            report.failedToolpaths << name;
            result = false;
        }
    }
    report.currentToolpath.clear();
    // Reached after failures and after a cancel too, but not when a toolpath throws.
    output->Retract();
    progress->SetComplete();
    return result;
}

// A null document gives no refusal; the writers check for that themselves.
QString gcodeRefusal(const CADDoc* document)
{
    return document ? refusalOf(document->jobSetup()) : QString();
}

std::string gcodeText(CADDoc* document, CPostBrennick* post, std::shared_ptr<vx::progress> progress,
                      QString& errors)
{
    VX_REQUIRE(document && post, "DocWriters::gcodeText needs a document and a post");
    errors.clear();
    post->Reset();
    const JobSetup job = document->jobSetup();
    errors = refusalOf(job);
    if (!errors.isEmpty()) {
        // Completed on refusal as well, so that anyone following the node sees the run end.
        if (progress)
            progress->SetComplete();
        return std::string();
    }
    const vx::Bounds stock = document->stockBox();
    post->setStockBox(stock.min, stock.max);
    post->setSourceFilename(document->fileName().toUtf8().toStdString());
    post->setInputUnits(kInputMillimetres);
    const double safe = safeHeight(job);
    // Home lies over the program zero, at the safe height.
    post->SetHome(Point(0, 0, safe));
    post->SetRetractHeight(safe);
    post->SetFeedrate(kFeedRate);

    RunOutcome outcome;
    // A failed start does not stop the run; it is remembered and reaches errors through describe.
    outcome.begun = post->Begin();
    if (!progress)
        progress = std::make_shared<vx::progress>();
    runGuarded(outcome, [&] { return writeFileReporting(document, false, post, progress, outcome.report); });
    // Closed even after an exception, and before the error text is read, so that errors raised
    // while closing are included.
    outcome.closed = post->Close();
    errors = describe(post->GetErrorText(), outcome);
    // An exception skips the completion inside writeFileReporting, so it is made sure of here.
    progress->SetComplete();
    // The text comes back even when errors is not empty; the caller must look at errors before
    // using it.
    return post->GetOutputText();
}

namespace {

// The script's program, streamed on a worker behind a progress box with Cancel, polled every
// 100 ms while the window goes on being served. cancelled tells whether the user stopped it; the
// program is then incomplete and errors says so too.
QString writeThroughScript(CADDoc* document, const std::shared_ptr<CPostJavaScript>& post, QString& errors,
                           QWidget* parent, bool& cancelled)
{
    VX_REQUIRE(document, "DocWriters::writeGcodeFile needs a document");
    errors.clear();
    cancelled = false;
    if (!post) {
        errors = QStringLiteral("No post processor.");
        return QString();
    }
    post->Reset();
    const JobSetup job = document->jobSetup();
    errors = refusalOf(job);
    if (!errors.isEmpty())
        return QString();
    const vx::Bounds stock = document->stockBox();
    post->setStockGlobals(stock.min, stock.max);
    std::string source = document->fileName().toUtf8().toStdString();
    post->setSourceFilename(source);
    post->setInputUnits(kInputMillimetres);
    const double safe = safeHeight(job);
    post->SetHome(Point(0, 0, safe));
    post->SetRetractHeight(safe);
    post->SetFeedrate(kFeedRate);

    RunOutcome outcome;
    // Begin runs on this thread before the worker starts, and Close after the wait has returned,
    // so the two threads do not use the post at once.
    outcome.begun = post->Begin();
    BackgroundWait wait;
    wait.makeBox(BackgroundWait::Box::Progress, parent, QObject::tr("Writing G-code..."));
    QProgressDialog* dialog = wait.progressBox();
    dialog->setObjectName(QStringLiteral("writingGcodeDialog"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setMinimumWidth(300);
    // A short program is written before the box would be read; a long one shows it soon.
    wait.setShowDelay(kGcodeBoxDelayMs);
    wait.followTree(&qtutils::progressDialogValue);
    wait.setTick(kGcodePollMs);
    // The post is the worker's alone until the wait has returned.
    const BackgroundWait::Ending ending = wait.run([&](const std::shared_ptr<vx::progress>& tree) {
        // Declared first in the worker's function, so the node is completed last, also when a
        // toolpath threw.
        CompleteOnExit complete(tree);
        // writeFileReporting takes a changeable reference, which the const tree cannot give; the
        // copy points to the same node.
        std::shared_ptr<vx::progress> progress = tree;
        runGuarded(outcome,
                   [&] { return writeFileReporting(document, false, post.get(), progress, outcome.report); });
    });
    // A cancel that came after the last toolpath still stops the save: the user asked for no file.
    cancelled = ending == BackgroundWait::Ending::Cancelled || wait.tree()->IsKilled();
    // The loop may have finished without seeing the kill; setting the flag here makes describe add
    // the cancel line anyway.
    if (cancelled)
        outcome.report.cancelled = true;
    outcome.closed = post->Close();
    errors = describe(post->GetErrorText(), outcome);
    return QString::fromUtf8(post->GetOutputText().c_str(), int(post->GetOutputText().size()));
}

} // namespace

QString writeGcodeFile(CADDoc* document, std::shared_ptr<CPostJavaScript> post, QString& errors,
                       QWidget* parent)
{
    // The flag is dropped because errors already carries a line for a cancel.
    bool cancelled = false;
    return writeThroughScript(document, post, errors, parent, cancelled);
}

bool saveGcodeFile(QWidget* parent, CADDoc* document, QString path, const PostSelector& select)
{
    if (!document)
        return false;
    // Asked before a post is chosen, so the user does not pick one for a save that will be
    // refused.
    if (document->toolpathManager().updateCalculatingState()) {
        showErrorMessage(parent, QStringLiteral("Toolpaths are still calculating.  No G-code was saved."),
                         QStringLiteral("Error"));
        return false;
    }
    std::shared_ptr<CPostJavaScript> post = select ? select(parent) : lastUsedPostProcessor();
    if (!post) {
        showErrorMessage(parent, QStringLiteral("The selected post processor could not be initialized"),
                         QStringLiteral("Error"));
        return false;
    }

    // The window is served while the program is written; its boxes go to the widget only while
    // it lives.
    const QPointer<QWidget> owner(parent);
    QString errors;
    bool cancelled = false;
    const QString text = writeThroughScript(document, post, errors, parent, cancelled);
    // Must come before the errors test: a cancel fills errors too and would otherwise show as a
    // post error.
    if (cancelled) {
        showErrorMessage(owner, QStringLiteral("G-code writing was cancelled.  No G-code was saved."),
                         QStringLiteral("Save GCode"));
        return false;
    }
    if (!errors.isEmpty()) {
        showErrorMessage(owner, errors + QStringLiteral("\n\nNo G-code was saved."),
                         QStringLiteral("Post Error"));
        return false;
    }

    // Written beside the target and renamed over it: a failure leaves the earlier file whole.
    QSaveFile file(path);
    const QByteArray bytes = text.toUtf8();
    // The size is compared in bytes, so a short write counts as a failure. commit, which does the
    // renaming, is reached only when all bytes were accepted.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        // Taken before cancelWriting, so the message gives the reason of the step that failed.
        const QString reason = file.errorString();
        file.cancelWriting();
        showErrorMessage(owner,
                         QStringLiteral("The G-code file %1 could not be written: %2").arg(path, reason),
                         QStringLiteral("Error"));
        return false;
    }
    return true;
}

// Null when no post was used before, when its path is no longer in the list, or when the script
// does not load.
std::shared_ptr<CPostJavaScript> lastUsedPostProcessor()
{
    QuarvelApp* app = QuarvelApp::instance();
    const QString wanted = app->lastPostProcessor();
    if (wanted.isEmpty())
        return nullptr;
    for (const PostProcessorEntry& entry : PostProcessors::postProcessors()) {
        if (entry.path != wanted)
            continue;
        auto post = std::make_shared<CPostJavaScript>();
        post->setInputUnits(kInputMillimetres);
        // Only the output unit follows the user's setting, 1 for metric and 0 otherwise; the input
        // stays in millimetres.
        post->setOutputUnits(app->lastPostProcessorMetric() ? 1 : 0);
        if (!post->loadPost(entry.path.toStdWString()))
            return nullptr;
        return post;
    }
    return nullptr;
}

QString toSvg(CADDoc* document, int mode, int& count)
{
    VX_REQUIRE(document, "DocWriters::toSvg needs a document");
    const CADDoc::ElementList elements = document->elements();

    // The page reaches from the origin (or further left and down, where the drawing does) to the
    // drawing's far corner; y points down on the page.
    const QRectF bounds = boundingRectOf(elements);
    // Pixels per millimetre at 96 to the inch: 25.4 mm becomes 96 px.
    const double s = 96.0 / 25.4;
    // A drawing from x 10 to 60 and y 20 to 45 gives left 0, bottom 0, right 60 and top 45, a page
    // of about 226.8 by 170.1 px.
    const double left = std::min(0.0, bounds.x());
    const double bottom = std::min(0.0, bounds.y());
    const double right = bounds.x() + bounds.width();
    const double top = bounds.y() + bounds.height();
    const double width = (right - left) * s;
    const double height = (top - bottom) * s;
    // Maps x to s * (x - left) and y to s * (top - y). With top 45, a point at y 45 lands on the
    // page's upper edge and one at y 0 about 170.1 px below it.
    const QTransform toPage(s, 0, 0, -s, -s * left, s * top);

    count = 0;
    QString text;
    text += QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n");
    text += QStringLiteral("<svg  version=\"1.1\" xmlns=\"http://www.w3.org/2000/svg\" "
                           "width=\"%1px\" height=\"%2px\">\n")
                .arg(width)
                .arg(height);
    for (const CADDoc::ElementPtr& element : elements) {
        if (mode == 1 && !element->layer().visible)
            continue;
        if (mode == 2 && !document->isSelected(element))
            continue;
        // Counted after both filters, so count may be 0 although the design has elements.
        ++count;
        text += element->geometry()->toSvg(toPage);
        text += QStringLiteral("\n\n");
    }
    text += QStringLiteral("</svg>\n");
    return text;
}

// On false, count tells the cases apart: 0 means there was nothing to write, anything else that
// the file failed.
bool saveSvgFile(CADDoc* document, QString path, int mode, int& count)
{
    const QString text = toSvg(document, mode, count);
    if (count == 0)
        return false;
    QSaveFile file(path);
    const QByteArray bytes = text.toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        file.cancelWriting();
        return false;
    }
    return true;
}

} // namespace DocWriters
