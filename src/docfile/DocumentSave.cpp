/*
 * Copies a document into a plain snapshot on the calling thread, then writes that snapshot into a
 * database-like document file while worker threads make the G-code and two SVG texts from the live
 * document. The path saves share one route: snapshot, temporary file beside the target, write,
 * close, sync, rename. A Writer collects the result of the writes and keeps the first failure, so
 * one flag decides whether the temporary file replaces the target. Progress nodes report to the
 * dialog and carry a cancel, which drops the G-code and leaves the document marked as changed
 * while the file is still written.
 */
#include "docfile/DocumentSave.h"

#include "docfile/ApplicationFile.h"
#include "docfile/DocWriters.h"
#include "docfile/GcodeSeal.h"
#include "document/CADDoc.h"
#include "elements/Layer.h"
#include "posts/PostBrennick.h"
#include "relief/ModelArchive.h"
#include "relief/qvArtDoc.h"
#include "shell/QuarvelApp.h"
#include "toolpaths/IToolpath.h"
#include "toolpaths/ToolpathGroup.h"
#include "toolpaths/ToolpathManager.h"
#include "widgets/BackgroundWait.h"

#include "base/logging.h"
#include "base/threads/progress.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProgressDialog>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

const char* const kGcodeNotSavedMessage = "Toolpaths are still calculating.  No G-code was saved in file.";
const char* const kSaveFailedMessage = "The file could not be saved.";

namespace {

using Item = db::ApplicationFile::Item;
// These four go into the file as parameters; the build number is repeated in debug.txt.
constexpr int kVersion = 100;
constexpr int kBuildNumber = 842;
constexpr int kMinimumBuildNumber = 810;
constexpr int kMinimumSendrelVersion = 565;

std::string utf8(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The item's data is the JSON text itself as bytes, tagged "J1"; the type string tells a reader
// which kind of object it holds.
Item makeItem(const QString& uuid, const char* type, const QJsonObject& json, const QString& name)
{
    Item item;
    item.uuid = utf8(uuid);
    item.type = type;
    item.version = "J1";
    const std::string text = jsonObjectToString(json);
    item.data.assign(text.begin(), text.end());
    item.name = utf8(name);
    return item;
}

// Everything the file receives that the document holds, copied on the GUI thread.
struct Snapshot
{
    std::vector<Item> layers;
    std::string activeLayer;
    std::vector<Item> elements;
    // Each group item followed by its toolpaths' items, in the manager's order.
    std::vector<Item> groupsAndToolpaths;
    // Counts toolpaths only, not the group items stored beside them: one group with three
    // toolpaths gives four items and a count of 3.
    int toolpathCount = 0;
    bool calculating = false;
    // Only decides whether the model gets its own share of the progress bar; the model item is
    // written either way.
    bool hasModelComponents = false;
    // Serialization happens during the snapshot, where nothing can be reported yet, so the result
    // is kept here and writeSnapshot turns a false into a failed save.
    bool modelSaved = false;
    std::string modelBlock;
    JobSetup job;
    TileSettings tiles;
    BackgroundSettings background;
    std::string notes;
    bool showNotes = false;
};

// Must finish before writeSnapshot starts its workers, as everything it gathers has to describe
// one moment of the document.
Snapshot takeSnapshot(CADDoc* document)
{
    Snapshot s;
    for (const Layer& layer : document->layers())
        s.layers.push_back(makeItem(layer.uuid, "layer", layerToJson(layer), layer.name));
    s.activeLayer = utf8(document->activeLayerId());

    const CADDoc::ElementList elements = document->elements();
    s.elements.reserve(static_cast<std::size_t>(elements.size()));
    for (const CADDoc::ElementPtr& element : elements) {
        // An element without geometry has no type name to store, so it is left out of the file and
        // the save goes on.
        if (!element || !element->geometry())
            continue;
        s.elements.push_back(makeItem(element->id(), "element", element->toJson(),
                                      QString::fromUtf8(element->geometry()->typeName())));
    }

    ToolpathManager& manager = document->toolpathManager();
    for (int g = 0; g < manager.groupCount(); ++g) {
        const ToolpathGroup::Ptr group = manager.groupAt(g);
        if (!group)
            continue;
        QJsonObject groupJson;
        groupJson["name"] = group->name();
        groupJson["uuid"] = group->uuid();
        groupJson["enabled"] = group->isEnabled();
        groupJson["expanded"] = group->isExpanded();
        s.groupsAndToolpaths.push_back(makeItem(group->uuid(), "toolpath_group", groupJson, QString()));
        for (const IToolpath::Ptr& toolpath : group->toolpaths()) {
            if (!toolpath)
                continue;
            QJsonObject json = toolpath->toJson();
            // The link from toolpath to group lives only in this member; the group's own JSON does
            // not list its toolpaths.
            json["toolpath_group"] = group->uuid();
            s.groupsAndToolpaths.push_back(
                makeItem(toolpath->uuid(), "toolpath", json, QString::fromStdString(toolpath->typeKey())));
            ++s.toolpathCount;
        }
    }
    // The state is fixed at this moment: if the calculation ends while the file is being written,
    // this save still goes without G-code.
    s.calculating = manager.updateCalculatingState();

    const std::shared_ptr<qvArtDoc> model = document->artDoc();
    s.hasModelComponents = model && model->componentCount() > 0;
    s.modelSaved = model && saveModelBlock(*model, s.modelBlock);

    s.job = document->jobSetup();
    s.tiles = document->tileSettings();
    s.background = document->backgroundSettings();
    s.notes = utf8(document->notes());
    s.showNotes = document->showNotes();
    return s;
}

// A null image and a failed encoding both give an empty string, so background.png is then stored
// with no bytes and the save does not fail over it.
std::string pngBytes(const QImage& image)
{
    if (image.isNull())
        return std::string();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return std::string();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

double seconds(const QElapsedTimer& timer)
{
    return static_cast<double>(timer.elapsed()) / 1000.0;
}

// The G-code task's outcome; read by the save thread only after waiting for the task.
struct GcodeResult
{
    std::string sealed;
    QString errors;
};

// Runs on its own thread: posts the toolpaths to text, then compresses and seals that text. An
// empty sealed string covers a cancel, a refusal, a failed seal and make being false, so the
// caller needs just one test.
GcodeResult makeGcode(CADDoc* document, bool make, std::shared_ptr<vx::progress> postNode,
                      std::shared_ptr<vx::progress> compressNode)
{
    QElapsedTimer total;
    total.start();
    GcodeResult result;
    if (make) {
        // The built-in post stands below the application object, so the save makes its own.
        CPostBrennick post;
        // The post gets its units from the document's display setting: 1 for millimetres, 0
        // otherwise.
        post.setOutputMetric(document->displayMM() ? 1 : 0);
        QElapsedTimer stage;
        stage.start();
        const std::string text = DocWriters::gcodeText(document, &post, postNode, result.errors);
        vx::LogInfo(fmt::format("QVD_SaveV2 post-process completed in {:03f} seconds", seconds(stage)));
        postNode->MarkComplete();
        stage.restart();
        // A cancelled save keeps no G-code, and the cancel is the user's own: nothing to report.
        if (postNode->IsKilled())
            result.errors.clear();
        else if (DocWriters::gcodeRefusal(document).isEmpty())
            result.sealed = sealGcode(text, kGcodePassPhrase, compressNode);
        vx::LogInfo(fmt::format("QVD_SaveV2 G-code compress completed in {:03f} seconds", seconds(stage)));
    }
    // Both nodes are completed on each branch, also when nothing was made; a node left open would
    // keep the progress tree below 100 percent.
    postNode->MarkComplete();
    compressNode->MarkComplete();
    vx::LogInfo(fmt::format("QVD_SaveV2 G-code thread completed in {:03f} seconds", seconds(total)));
    return result;
}

class Writer
{
public:
    Writer(db::ApplicationFile& file, QString& failure) : m_file(file), m_failure(failure) {}

    // Each returns false once any write failed, naming the first failed stage.
    bool check(bool ok, const char* stage)
    {
        // The write has already run when its result arrives here, so later writes are still
        // attempted after a failure. If the layers and then the notes fail, the message names the
        // layers.
        if (!ok && m_ok) {
            m_ok = false;
            m_failure = QStringLiteral("Writing %1 failed: the disk may be full or the folder not writable.")
                            .arg(QLatin1String(stage));
        }
        return m_ok;
    }
    // Parameters differ in type, so the template passes each value on unchanged to the matching
    // setParam.
    template <class T> bool param(const char* key, const T& value, const char* stage)
    {
        return check(m_file.setParam(key, value), stage);
    }
    bool ok() const { return m_ok; }

private:
    db::ApplicationFile& m_file;
    QString& m_failure;
    bool m_ok = true;
};

// Starts the G-code and SVG tasks first, writes the copied items meanwhile, and collects the task
// results near the end. All database calls stay on the calling thread; the tasks only return text.
bool writeSnapshot(CADDoc* document, const Snapshot& s, db::ApplicationFile& file, bool storeGcode,
                   const std::shared_ptr<vx::progress>& root, QString& message, QString& failure)
{
    // The tree gets a child only for work that exists: a design with a model and toolpaths has
    // four children, an empty one has just the first. The stand-alone nodes let the code below
    // report progress without testing for them, and they do not weigh on the bar.
    root->SetChildCount(1);
    const std::shared_ptr<vx::progress> itemNode = root->GetChild(0);
    const std::shared_ptr<vx::progress> modelNode =
        s.hasModelComponents ? root->AddChild() : std::make_shared<vx::progress>();
    message.clear();
    const int n = s.toolpathCount;
    const std::shared_ptr<vx::progress> postNode =
        n > 0 ? root->AddChild() : std::make_shared<vx::progress>();
    const std::shared_ptr<vx::progress> compressNode =
        n > 0 ? root->AddChild() : std::make_shared<vx::progress>();

    Writer w(file, failure);
    // Items and parameters go in as few transactions as possible: one commit per stage.
    w.check(file.beginTransaction(), "the parameters");
    w.param("num_toolpaths", n, "the parameters");
    w.param("minimum_sendrel_version", kMinimumSendrelVersion, "the parameters");

    // Toolpaths still being calculated would give incomplete G-code, so the task is started with
    // false and only completes its progress nodes.
    const bool makeGcode = n > 0 && !s.calculating;
    // Threads of our own, not Qt's pool: the hand-over of the copies is then plain to the thread
    // checker, which does not see inside Qt.
    std::future<GcodeResult> gcodeTask = std::async(
        std::launch::async, [=] { return ::makeGcode(document, makeGcode, postNode, compressNode); });
    if (n > 0 && s.calculating)
        message = QString::fromLatin1(kGcodeNotSavedMessage);
    // Only the second argument differs between the two SVG tasks: 1 gives the text for
    // preview.svg, 0 the one for all.svg. The count that comes back is not used.
    std::future<QString> previewTask = std::async(std::launch::async, [document] {
        int count = 0;
        return DocWriters::toSvg(document, 1, count);
    });
    std::future<QString> allTask = std::async(std::launch::async, [document] {
        int count = 0;
        return DocWriters::toSvg(document, 0, count);
    });

    QElapsedTimer timerA;
    timerA.start();
    for (const Item& layer : s.layers)
        w.check(file.putItem(layer.uuid, layer.type, layer.version, layer.data, layer.name), "the layers");
    w.param("active_layer", s.activeLayer, "the parameters");

    QElapsedTimer timerB;
    timerB.start();
    vx::LogInfo("QVD_SaveV2 START");
    // The elements go in with one call, as do the groups with their toolpaths, in the order the
    // snapshot took them.
    w.check(file.putItems(s.elements), "the elements");
    vx::LogInfo(fmt::format("QVD_SaveV2 Elements completed in {:03f} seconds", seconds(timerB)));
    w.check(file.putItems(s.groupsAndToolpaths), "the toolpaths");
    vx::LogInfo(fmt::format("QVD_SaveV2 Toolpaths completed in {:03f} seconds", seconds(timerB)));

    const char* p = "the parameters";
    w.param("version", kVersion, p);
    w.param("build_num", kBuildNumber, p);
    w.param("minimum_build_num", kMinimumBuildNumber, p);
    const JobSetup& job = s.job;
    w.param("width", job.width, p);
    w.param("height", job.height, p);
    w.param("thickness", job.thickness, p);
    w.param("display_mm", job.displayMM, p);
    w.param("grid_enabled", job.gridEnabled, p);
    w.param("grid_spacing", job.gridSpacing, p);
    w.param("zero_z", job.zeroZ, p);
    w.param("zero_x", job.zeroX, p);
    w.param("zero_y", job.zeroY, p);
    w.param("material", utf8(job.material), p);
    w.param("machine", utf8(job.machine), p);
    w.param("machine_type", utf8(job.machineType), p);
    w.param("retract", job.retract, p);
    const TileSettings& tiles = s.tiles;
    w.param("tiling_enabled", tiles.enabled, p);
    w.param("tile_margin_x", tiles.marginX, p);
    w.param("tile_overlap_y", tiles.overlapY, p);
    w.param("tile_height", tiles.tileHeight, p);
    w.param("tile_current_index", tiles.currentIndex, p);
    const BackgroundSettings& background = s.background;
    w.param("background_visible", background.visible, p);
    w.param("background_rotation", background.rotation, p);
    w.param("background_scale", background.scale, p);
    w.param("background_position_x", background.position.x(), p);
    w.param("background_position_y", background.position.y(), p);
    w.param("background_opacity", background.opacity, p);
    w.check(file.putFile("background.png", pngBytes(background.image)), "the background image");
    itemNode->MarkComplete();

    // Checked before the write below, so a model that could not be serialized fails the save even
    // if its item is stored without error.
    w.check(s.modelSaved, "the 3D model");
    // The fixed identifier means a file has one model item.
    w.check(file.putItem("MODEL", "model", "model_2", s.modelBlock, std::string()), "the 3D model");
    modelNode->MarkComplete();
    vx::LogInfo(fmt::format("QVD_SaveV2 Art Doc completed in {:03f} seconds", seconds(timerB)));

    // get() blocks until the task is done and rethrows an exception from it here. By now the items
    // are stored, so the SVG work has overlapped with those writes.
    const QString all = allTask.get();
    const QString preview = previewTask.get();
    w.check(file.putFile("all.svg", utf8(all)), "the SVG renditions");
    w.check(file.putFile("preview.svg", utf8(preview)), "the SVG renditions");
    vx::LogInfo(fmt::format("QVD_SaveV2 Save SVG completed in {:03f} seconds", seconds(timerB)));

    w.check(file.putFile("notes.txt", s.notes), "the notes");
    w.param("show_notes", s.showNotes, p);
    w.check(file.putFile("debug.txt", fmt::format("OS: Linux\nQV Build: {}\n", kBuildNumber)), "the notes");
    vx::LogInfo(fmt::format("QVD_SaveV2 Document save completed in {:03f} seconds", seconds(timerA)));

    // Waiting here, before the commit, puts the G-code into the same transaction as the rest of
    // the document.
    const GcodeResult gcode = gcodeTask.get();
    if (makeGcode && message.isEmpty())
        message = gcode.errors;
    // storeGcode governs only the storing: without it the G-code is still made, and the errors of
    // the post still reach the message.
    if (storeGcode && !gcode.sealed.empty())
        w.check(file.putRawFile("gcode.egc", gcode.sealed), "the G-code");
    // The commit can fail although each single write went well, so it is checked like them and can
    // still turn the save into a failure.
    w.check(file.commitTransaction(), "the document");
    postNode->MarkComplete();
    compressNode->MarkComplete();
    // Compacting comes after the commit, outside the transaction, and is skipped for a file that
    // has already failed.
    if (w.ok())
        w.check(file.vacuum(), "the compacted file");
    return w.ok();
}

// For /home/u/sign.x this gives /home/u/.sign.x.saving-XXXXXX. The same folder keeps the later
// rename within one file system, where it replaces the target in one step. isLeftoverOf recognizes
// this pattern, so the two must change together.
std::string temporaryTemplate(const QString& path)
{
    const QFileInfo info(path);
    return utf8(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                QStringLiteral(".saving-XXXXXX"));
}

// Reads errno, so it has to be called right after the failed system call, before anything else can
// overwrite the value.
QString systemReason(const char* what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

bool syncPath(const std::string& path, int flags)
{
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0)
        return false;
    // EINVAL means that this kind of file does not support syncing, which is no write error, so it
    // counts as success.
    bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    // close() stands on the left so that it runs even when the sync failed; the other way round
    // the descriptor would leak.
    ok = ::close(fd) == 0 && ok;
    return ok;
}

// The last three names are those a database keeps beside its file. Most saves will not have them,
// so results of unlink are ignored.
void removeTemporary(const std::string& temp)
{
    ::unlink(temp.c_str());
    ::unlink((temp + "-journal").c_str());
    ::unlink((temp + "-wal").c_str());
    ::unlink((temp + "-shm").c_str());
}

// Whether name is a temporary file (or its journal) of a save of the design called fileName:
// "." fileName ".saving-" and six letters or digits, as mkstemp makes them, and nothing else.
bool isLeftoverOf(const QString& name, const QString& fileName)
{
    const QString prefix = QStringLiteral(".") + fileName + QStringLiteral(".saving-");
    if (!name.startsWith(prefix))
        return false;
    // For a design called sign.x, ".sign.x.saving-a1B2c3-wal" leaves "a1B2c3-wal" here, then
    // "a1B2c3", and is accepted. A remainder of seven characters is refused, which protects a
    // user's file that merely has a similar name.
    QString rest = name.mid(prefix.size());
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        if (rest.endsWith(QLatin1String(suffix))) {
            rest.chop(static_cast<int>(std::strlen(suffix)));
            break;
        }
    if (rest.size() != 6)
        return false;
    for (const QChar c : rest)
        if (!(c.isDigit() || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return false;
    return true;
}

// Removes what saves of this design that were cut short left beside it: only files of that exact
// pattern, last written before this save began, so that a save running beside this one keeps its
// own.
void removeLeftovers(const QString& path, const struct timespec& started)
{
    const QFileInfo target(path);
    const std::string folder = utf8(target.absolutePath());
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    // Names are collected first and removed after the folder is closed, so the listing does not
    // change while it is being read.
    std::vector<std::string> old;
    while (const dirent* entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (!isLeftoverOf(name, target.fileName()))
            continue;
        const std::string full = folder + "/" + entry->d_name;
        struct stat st;
        // lstat looks at the entry itself: a symbolic link or a folder that happens to match the
        // pattern is left alone.
        if (::lstat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        // Nanoseconds decide only within the same second: 100 s 5 ns is earlier than 100 s 9 ns,
        // while 101 s 0 ns is not.
        const bool earlier = st.st_mtim.tv_sec < started.tv_sec ||
                             (st.st_mtim.tv_sec == started.tv_sec && st.st_mtim.tv_nsec < started.tv_nsec);
        if (earlier)
            old.push_back(full);
    }
    ::closedir(dir);
    for (const std::string& file : old)
        if (::unlink(file.c_str()) == 0)
            vx::LogInfo("Removed the leftover of an earlier save: " + file);
}

// Writes into a new file beside path and renames it over path only once it is complete and synced.
bool saveAtomically(CADDoc* document, const Snapshot& snapshot, const QString& path, bool storeGcode,
                    const std::shared_ptr<vx::progress>& root, QString& message, QString& failure)
{
    struct timespec started
    {};
    ::clock_gettime(CLOCK_REALTIME, &started);
    // First, so that a save into a nearly full disk has their room.
    removeLeftovers(path, started);
    std::string temp = temporaryTemplate(path);
    // mkstemp replaces the six X in place, so temp holds the real name from here on. Its
    // descriptor only reserves that name and is closed, since the database opens the file by path.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        failure = systemReason("Cannot create a file in the folder");
        return false;
    }
    ::close(fd);

    // The block makes sure the database is closed and destroyed before the file is synced, renamed
    // or removed.
    bool ok = false;
    {
        db::ApplicationFile file;
        if (!file.create(temp))
            failure = QStringLiteral("The new file could not be prepared.");
        else
            ok = writeSnapshot(document, snapshot, file, storeGcode, root, message, failure);
        file.close();
    }
    // Syncing before the rename matters: otherwise a power cut could leave the target's name
    // pointing at data that never reached the disk.
    if (ok && !syncPath(temp, O_RDONLY)) {
        failure = systemReason("Writing the file to disk failed");
        ok = false;
    }
    if (ok) {
        // The new file takes the old one's permissions; a new document gets rw-r--r--.
        struct stat old;
        // mkstemp creates files only their owner can use, so the mode must be set before the
        // rename. The mask strips the file type: 0100664 becomes 0664.
        const mode_t mode = ::stat(utf8(path).c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
        ::chmod(temp.c_str(), mode);
        if (::rename(temp.c_str(), utf8(path).c_str()) != 0) {
            failure = systemReason("Replacing the file failed");
            ok = false;
        }
    }
    if (!ok) {
        removeTemporary(temp);
        return false;
    }
    // Syncs the folder so that the rename itself lasts. The result is not used, because the target
    // has already been replaced and the save can no longer be undone.
    syncPath(utf8(QFileInfo(path).absolutePath()), O_RDONLY | O_DIRECTORY);
    return true;
}

QString failedText(const QString& reason)
{
    return QString::fromLatin1(kSaveFailedMessage) + QLatin1Char('\n') + reason;
}

} // namespace

std::string jsonObjectToString(const QJsonObject& object)
{
    const QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Indented);
    return std::string(text.constData(), static_cast<std::size_t>(text.size()));
}

// Writes into a file the caller opened and will close, so there is no temporary file, no rename
// and no change to the document's saved state here.
bool QVD_SaveV2(CADDoc* document, db::ApplicationFile& file, bool storeGcode,
                std::shared_ptr<vx::progress> progress, QString& message, QString* failure)
{
    // writeSnapshot uses the node without testing it, so a caller without progress gets a private
    // one.
    if (!progress)
        progress = std::make_shared<vx::progress>();
    QString reason;
    const Snapshot snapshot = takeSnapshot(document);
    const bool ok = writeSnapshot(document, snapshot, file, storeGcode, progress, message, reason);
    progress->MarkComplete();
    // Also set on success, to an empty text, so the caller never sees a reason from an earlier
    // call.
    if (failure)
        *failure = reason;
    return ok;
}

namespace DocWriters {

// Takes its snapshot on the calling thread and blocks until the file is in place. On failure the
// reason replaces whatever the message held about the G-code.
bool saveDocumentQuietly(CADDoc* document, const QString& path, bool storeGcode, QString& message,
                         std::shared_ptr<vx::progress> progress)
{
    message.clear();
    if (!progress)
        progress = std::make_shared<vx::progress>();
    const Snapshot snapshot = takeSnapshot(document);
    QString failure;
    const bool ok = saveAtomically(document, snapshot, path, storeGcode, progress, message, failure);
    progress->MarkComplete();
    if (!ok) {
        message = failedText(failure);
        return false;
    }
    // A killed save lacks its G-code, so the document keeps its changed mark and its old name
    // although the result is true.
    if (!progress->IsKilled()) {
        document->markSaved();
        if (path != document->fileName())
            document->setFileName(path);
    }
    return true;
}

bool saveDocument(QWidget* parent, CADDoc* document, QString path, bool storeGcode, QString& message)
{
    message.clear();
    const std::shared_ptr<vx::progress> root = std::make_shared<vx::progress>();
    // Copied here, on the GUI thread, before any worker starts.
    const Snapshot snapshot = takeSnapshot(document);

    // The worker fills this; it is read only after rethrowFailure, so an exception from the worker
    // is not mistaken for an ordinary failed save.
    struct Outcome
    {
        bool ok = false;
        QString message;
        QString failure;
    };
    Outcome outcome;
    BackgroundWait wait(root);
    wait.makeBox(BackgroundWait::Box::Progress, parent, QObject::tr("Saving File..."));
    QProgressDialog* dialog = wait.progressBox();
    dialog->setObjectName(QStringLiteral("savingFileDialog"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setMinimumWidth(300);
    // Qt would otherwise wait four seconds before showing the box.
    dialog->setMinimumDuration(0);
    // By default Qt resets and hides the box once the value reaches the maximum; with both off, it
    // stays until the wait itself is over.
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    // Ten looks a second move the bar smoothly enough, and each walks the whole progress tree.
    // Once the tree reads complete a cancel is no longer heard: the rest of the work is waited for.
    wait.setTick(100, [dialog](vx::progress& tree) {
        const double fraction = tree.GetPercentComplete();
        // Written as a negation so that a value that is not a number also ends the ticking instead
        // of reaching the cast below. A fraction of 0.25 shows as 250.
        if (!(fraction < 1.0))
            return false;
        dialog->setValue(static_cast<int>(fraction * 1000.0));
        return true;
    });
    wait.run([&](const std::shared_ptr<vx::progress>& tree) {
        outcome.ok =
            saveAtomically(document, snapshot, path, storeGcode, tree, outcome.message, outcome.failure);
        // Needed after a failure too, where writeSnapshot may not have run and its nodes would
        // leave the tree incomplete.
        tree->MarkComplete();
    });
    // After a cancel the save still writes everything but the G-code.
    wait.rethrowFailure();

    if (!outcome.ok) {
        message = failedText(outcome.failure);
        return false;
    }
    message = outcome.message;
    if (!root->IsKilled()) {
        document->markSaved();
        if (path != document->fileName())
            document->setFileName(path);
    }
    return true;
}

} // namespace DocWriters
