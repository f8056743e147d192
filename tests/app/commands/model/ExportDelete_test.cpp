// "SaveModelAsImage" writes the composite as a PNG, bottom row first; "DeleteModelComponent"
// takes one component out as an undoable step, also while another model command runs.
#include "modeltests.h"

#include "shell/QuarvelApp.h"

#include <QDir>
#include <QFileInfo>

using namespace cmdtests;
using namespace modeltests;

namespace {

// Replaces the window's save dialog for the life of the object; the questions are recorded.
struct SaveDialogAnswer
{
    SaveDialogAnswer(QuarvelWindow& window, QString answer)
        : path(std::move(answer)), window(window), previous(window.boxes())
    {
        // The saved copy is taken in the initializer list, before this body installs its own hook,
        // so the destructor can put the earlier one back. The lambda captures this, which is why
        // the object must stay where it is and cannot be copied.
        WindowBoxes& boxes = window.boxes();
        boxes.saveFileName = [this](QWidget*, const QString& caption, const QString& folder,
                                    const QString& filter) {
            // One string for each question, joined with " | ", so a single comparison covers
            // caption, starting folder and filter.
            asked << caption + " | " + folder + " | " + filter;
            // An empty path is how Qt's file dialog reports a cancel, so an empty answer plays a
            // user who backs out.
            return path;
        };
    }
    // Puts back the whole set of boxes, not just saveFileName. The window is held by reference and
    // must outlive this object, so tests declare the driver first.
    ~SaveDialogAnswer() { window.boxes() = previous; }
    SaveDialogAnswer(const SaveDialogAnswer&) = delete;
    SaveDialogAnswer& operator=(const SaveDialogAnswer&) = delete;

    QString path;
    QStringList asked;
    QuarvelWindow& window;
    WindowBoxes previous;
};

} // namespace

TEST_CASE("save model as image: the file is a valid PNG whose first row is the composite's last")
{
    tsupport::TempDir dir;
    CommandDriver d;
    useTenthMillimetreCells(d.doc());
    // In the lower part of the job, so that a missing flip shows.
    addHeightmap(d.doc(), 10, 10, 60, 40);
    // A marker value: the check after the run shows that a path given as a parameter leaves the
    // remembered folder alone.
    QuarvelApp::instance()->setLastFolder("/before");
    // RGBA8888 fixes the byte order in memory as red, green, blue, alpha, the same layout PIL
    // gives for 'RGBA', so the two can be compared byte for byte.
    const QImage composite = d.doc()->artDoc()->compositeImage().convertToFormat(QImage::Format_RGBA8888);
    REQUIRE_FALSE(composite.isNull());
    // A picture equal to its own top-to-bottom mirror would pass the row check below whether or
    // not the command flips it.
    REQUIRE(composite != composite.mirrored(false, true));

    const std::string file = dir.file("model.png");
    // Answers with a cancel, so a command that wrongly asked would leave its question in asked.
    SaveDialogAnswer dialog(d.window(), QString{});
    const CommandResult r = d.run("SaveModelAsImage", {QString::fromStdString(file)});
    CHECK(r.status == CommandResult::Ok);
    CHECK(dialog.asked.isEmpty());
    CHECK(d.boxes().isEmpty());
    CHECK(QuarvelApp::instance()->lastFolder() == "/before");

    const auto check = tsupport::RunProgram("/usr/bin/pngcheck", {file});
    CHECK_MESSAGE(check.exitCode == 0, check.out);

    // PIL's rows against the model's picture, row by row from the other end.
    std::string raw;
    // Rows are copied one by one at four bytes per pixel, which leaves out any padding at the end
    // of a scan line and matches the script's row size of w * 4.
    for (int y = 0; y < composite.height(); ++y)
        raw.append(reinterpret_cast<const char*>(composite.constScanLine(y)),
                   std::size_t(composite.width()) * 4);
    tsupport::WriteBytes(dir.file("composite.rgba"), raw);
    // With three rows, saved row 0 must equal model row 2, row 1 must equal row 1, and row 2 must
    // equal row 0. The size is printed too, as the script slices the model's bytes by the saved
    // file's width and height.
    const auto py = tsupport::RunPython(R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert('RGBA')
w, h = im.size
saved = im.tobytes()
model = open(sys.argv[2], 'rb').read()
row = lambda data, i: data[i * w * 4:(i + 1) * w * 4]
print(w, h, row(saved, 0) == row(model, h - 1), all(row(saved, i) == row(model, h - 1 - i) for i in range(h)))
)",
                                        {file, dir.file("composite.rgba")});
    REQUIRE_MESSAGE(py.exitCode == 0, py.err);
    CHECK(py.out ==
          QString("%1 %2 True True\n").arg(composite.width()).arg(composite.height()).toStdString());
}

TEST_CASE("save model as image: the dialog, its cancel, and a model with nothing to write")
{
    tsupport::TempDir dir;
    CommandDriver d;
    addHeightmap(d.doc(), 10, 10, 60, 40);
    QuarvelApp::instance()->setLastFolder("/before");

    {
        SaveDialogAnswer dialog(d.window(), QString{});
        const CommandResult r = d.run("SaveModelAsImage");
        // A cancel is neither a success nor an error: the status is Ended and there is no message.
        CHECK(r.status == CommandResult::Ended);
        CHECK(r.message.empty());
        CHECK(dialog.asked == QStringList{"Save Model as PNG | /before | PNG Image (*.png)"});
        CHECK(QuarvelApp::instance()->lastFolder() == "/before");
        CHECK(QDir(QString::fromStdString(dir.path())).entryList(QDir::Files).isEmpty());
    }
    const QString chosen = QString::fromStdString(dir.file("chosen.png"));
    {
        SaveDialogAnswer dialog(d.window(), chosen);
        const CommandResult r = d.run("SaveModelAsImage");
        CHECK(r.status == CommandResult::Ok);
        CHECK(QFileInfo(chosen).size() > 0);
        // Unlike a path passed as a parameter, a file chosen in the dialog moves the remembered
        // folder to the one that holds it.
        CHECK(QuarvelApp::instance()->lastFolder() == QFileInfo(chosen).absolutePath());
    }

    // A folder that is not there, and a model without a composite: the box, and the run still done.
    struct Case
    {
        const char* name;
        QString path;
        bool emptyModel;
    };
    // The empty model has to come last, because its case reinitializes the document that the
    // missing folder case still needs with its height map.
    const Case cases[] = {
        {"missing folder", QString::fromStdString(dir.file("missing/model.png")), false},
        {"empty composite", QString::fromStdString(dir.file("empty.png")), true},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        if (c.emptyModel) {
            d.doc()->artDoc()->initializeDocument(0.0, 0.0, 0);
            REQUIRE(d.doc()->artDoc()->compositeImage().isNull());
        }
        // Messages pile up in the driver, so without this the second case would find two entries
        // where one is expected.
        d.boxes().clear();
        const CommandResult r = d.run("SaveModelAsImage", {c.path});
        CHECK(r.status == CommandResult::Ok);
        CHECK(d.boxes() == QStringList{"Error: The file could not be saved."});
        CHECK_FALSE(QFileInfo::exists(c.path));
    }
}

TEST_CASE("delete model component: refusals, and undo puts the component back at its place")
{
    CommandDriver d;
    auto a = addHeightmap(d.doc(), 0, 0, 10, 10);
    auto b = addHeightmap(d.doc(), 20, 0, 30, 10);
    auto c = addHeightmap(d.doc(), 40, 0, 50, 10);
    const QStringList ids = componentIds(d.doc());
    const QString middle = QString::fromStdString(b->id());

    // The availability check has to agree with the run: the two parameter lists refused here are
    // the ones that give errors below.
    CHECK_FALSE(d.window().commandAvailable("DeleteModelComponent", {}));
    CHECK_FALSE(d.window().commandAvailable("DeleteModelComponent", {"UUID-COMP-none"}));
    CHECK(d.window().commandAvailable("DeleteModelComponent", {middle}));

    struct Case
    {
        QStringList parameters;
        const char* message;
    };
    const Case refusals[] = {
        {{}, "No component to delete."},
        {{"UUID-COMP-none"}, "Component could not be found."},
    };
    for (const Case& r : refusals) {
        CAPTURE(r.message);
        const CommandResult result = d.run("DeleteModelComponent", r.parameters);
        CHECK(result.status == CommandResult::Error);
        CHECK(result.message == r.message);
    }
    CHECK(componentIds(d.doc()) == ids);

    const CommandResult removed = d.run("DeleteModelComponent", {middle});
    CHECK(removed.status == CommandResult::Ok);
    CHECK(componentIds(d.doc()) == QStringList{ids[0], ids[2]});
    // Exactly one entry, so neither refused run above left anything on the undo stack.
    CHECK(d.undoNames() == QStringList{"Remove Component"});
    d.doc()->undo();
    CHECK(componentIds(d.doc()) == ids);
    // Comparing pointers shows that undo puts the removed object itself back at index 1, between
    // its neighbours, and not a copy with the same id.
    CHECK(d.doc()->artDoc()->component(1).get() == b.get());
    d.doc()->redo();
    CHECK(componentIds(d.doc()) == QStringList{ids[0], ids[2]});
}

TEST_CASE("delete model component: accepted while an image import runs, refused for the component it edits")
{
    CommandDriver d;
    auto a = addHeightmap(d.doc(), 0, 0, 10, 10);
    auto b = addHeightmap(d.doc(), 20, 0, 30, 10);
    const QStringList ids = componentIds(d.doc());
    const QString edited = QString::fromStdString(a->id());
    const QString other = QString::fromStdString(b->id());

    // Filled inside the callback but checked after the outer run has returned, so they are
    // declared out here and captured by reference.
    CommandResult refused, accepted;
    const CommandResult run = d.run("TextureModel", {edited}, [&] {
        REQUIRE(importPane(d));
        // Both deletions run nested, while the import's pane is still open; only the target
        // decides which one is refused.
        refused = d.window().runCommand("DeleteModelComponent", {edited});
        accepted = d.window().runCommand("DeleteModelComponent", {other});
        clickPaneButton(importPane(d), "doneButton");
    });
    CHECK(run.status == CommandResult::Ok);
    CHECK(refused.status == CommandResult::Error);
    CHECK(refused.message == "Component is being edited.");
    CHECK(accepted.status == CommandResult::Ok);
    CHECK(componentIds(d.doc()) == QStringList{ids[0]});
    // The deletion comes first although the import started earlier, because the import records its
    // entry only when it completes.
    CHECK(d.undoNames() == QStringList{"Remove Component", "Edit Heightmap Component"});

    // Once the run has ended the component may go.
    CHECK(d.window().commandAvailable("DeleteModelComponent", {edited}));

    // The first undo takes back the edit and the second the deletion, the reverse of the order in
    // which they were recorded.
    d.doc()->undo();
    d.doc()->undo();
    CHECK(componentIds(d.doc()) == ids);
    CHECK(d.doc()->artDoc()->component(1).get() == b.get());
}
