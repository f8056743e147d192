// A user's first sign from start to finish, in the real window on an X display. One session sets
// up a 600 x 300 x 18 mm board, writes a line of text inside a rectangle border, carves the text
// (a V-carve with its flat-bottom pocket), cuts the board out around the border on tabs,
// simulates, saves the G-code through the GRBL post and the design, and quits. A second program
// (another process on a settings folder of its own) opens the design: the same elements,
// toolpaths and, saved again, byte for byte the same G-code, which LinuxCNC's rs274 reads as a
// program that cuts through the board inside the stock.
//
// The first session keeps three pictures of its views (design, toolpath preview, simulation) in
// QUARVEL_SCREENSHOT_DIR; each is checked for what must show in it.

#include "../commands/toolpaths/simulatewindow.h"
#include "app/ViewActions.h"
#include "journeysupport.h"

#include "canvas/CADView.h"
#include "dialogs/job/JobSetupDialog.h"
#include "elements/DocElementEx.h"
#include "panes/LeftPane.h"
#include "simulation/SimulationManager.h"
#include "simulation/SimulationWidget.h"
#include "simulation/render/StripList.h"
#include "tools/qvTool.h"

#include "cad2d/text/TextGeometry.h"

#include "picturepath.h"
#include "testsupport.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPixmap>
#include <QScopeGuard>
#include <QSet>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <algorithm>
#include <mutex>

using cmdtests::CommandDriver;
using namespace journeys;

namespace {

constexpr double kWidth = 600, kHeight = 300, kThickness = 18;
constexpr double kToolDiameter = 3.175, kTabHeight = 4, kCarveDepth = 1;
// The border: 10 mm in from the board's edges.
const QRectF kBorder(10, 10, 580, 280);
const QString kText = QStringLiteral("Fine little joinery, est. 1911");

const char* const kStage = "QUARVEL_SIGN_JOURNEY_STAGE";
const char* const kFolder = "QUARVEL_SIGN_JOURNEY_DIR";

std::string folder()
{
    return qEnvironmentVariable(kFolder).toStdString();
}

std::string file(const char* name)
{
    return folder() + "/" + name;
}

// Elements and toolpaths as the design file keeps them, in document order.
QByteArray designJson(CADDoc* doc)
{
    QJsonArray elements;
    for (const auto& element : doc->elements())
        elements.append(element->toJson());
    QJsonArray toolpaths;
    ToolpathManager& manager = doc->toolpathManager();
    for (int i = 0; i < manager.toolpathCount(); ++i)
        toolpaths.append(manager.toolpathAt(i)->toJson());
    const JobSetup job = doc->jobSetup();
    const QJsonObject stock{{"width", job.width}, {"height", job.height}, {"thickness", job.thickness}};
    return QJsonDocument(QJsonObject{{"elements", elements}, {"toolpaths", toolpaths}, {"stock", stock}})
        .toJson(QJsonDocument::Indented);
}

template <class T> T* named(QWidget* parent, const char* name)
{
    auto* w = parent ? parent->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    REQUIRE_MESSAGE(w, name);
    return w;
}

void type(QWidget* parent, const char* field, const QString& text)
{
    auto* edit = named<QLineEdit>(parent, field);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    edit->setModified(true);
    emit edit->editingFinished();
}

// The area of the design rectangle MM in the view's own picture.
QRect pictureArea(CommandDriver& d, const QRectF& mm)
{
    const QPoint offset = d.view()->viewport()->mapTo(d.view(), QPoint(0, 0));
    const QRect area(d.pixelAt(mm.topLeft()), d.pixelAt(mm.bottomRight()));
    return area.normalized().translated(offset);
}

bool isBlue(QRgb c)
{
    return qBlue(c) > 180 && qRed(c) < 100 && qGreen(c) < 100;
}

// The outlines' black, antialiased; the grid's lines and the board are lighter.
bool isInk(QRgb c)
{
    return std::max({qRed(c), qGreen(c), qBlue(c)}) < 150;
}

// The design view: the outlines drawn inside the text's bounds, a bare patch of the board (only
// the grid on it) left bare, no toolpath drawn while the Design tab is up.
void checkDesignPicture(CommandDriver& d, const QImage& shot, const QRectF& textBounds)
{
    const QRect textArea = pictureArea(d, textBounds);
    const QRect bare = pictureArea(d, QRectF(30, 30, 60, 40));
    REQUIRE(shot.rect().contains(textArea));
    REQUIRE(shot.rect().contains(bare));
    const auto ink = isInk;
    const int inked = countPixels(shot, textArea, ink);
    const int stray = countPixels(shot, bare, ink);
    MESSAGE("design picture: ", inked, " of ", textArea.width() * textArea.height(),
            " pixels inked in the text's bounds, ", stray, " on the bare patch");
    CHECK(inked > textArea.width() * textArea.height() / 50);
    CHECK(stray == 0);
    CHECK(countPixels(shot, shot.rect(), isBlue) == 0);
}

// The toolpath preview: the toolpaths' blue along the border's cut and inside the text.
void checkToolpathPicture(CommandDriver& d, const QImage& shot, const QRectF& textBounds)
{
    const int aroundBorder = countPixels(shot, pictureArea(d, kBorder.adjusted(-8, -8, 8, 8)), isBlue) -
                             countPixels(shot, pictureArea(d, kBorder.adjusted(8, 8, -8, -8)), isBlue);
    const int inText = countPixels(shot, pictureArea(d, textBounds), isBlue);
    MESSAGE("toolpath picture: ", aroundBorder, " blue pixels along the border, ", inText, " in the text");
    // The cut runs all round: at least the border's length in pixels.
    const QRect border = pictureArea(d, kBorder);
    CHECK(aroundBorder > border.width() + border.height());
    CHECK(inText > 200);
}

// The simulation: the stock drawn shaded (many tones, not one flat colour) over most of the middle.
bool shadedStock(const QImage& shot)
{
    if (shot.isNull() || shot.width() < 200 || shot.height() < 200)
        return false;
    const QRgb corner = shot.pixel(2, 2);
    const QRect middle(shot.width() / 4, shot.height() / 4, shot.width() / 2, shot.height() / 2);
    QSet<QRgb> tones;
    countPixels(shot, middle, [&tones](QRgb c) {
        tones.insert(c & 0xFFFFFF);
        return false;
    });
    const int covered =
        countPixels(shot, middle, [corner](QRgb c) { return (c & 0xFFFFFF) != (corner & 0xFFFFFF); });
    return tones.size() > 16 && covered > middle.width() * middle.height() / 2;
}

// True once the simulation has run every move and the view holds the publication whose feed
// lines end where the program's last feed ends.
// True once the view has taken a publication whose feed lines end where the finished program
// ends (the view frees its own copy of the lines once they are uploaded, so the data set it took is
// what tells). LASTTAKEN is filled by the view's prepare observer.
bool showsTheEnd(const std::shared_ptr<const sim::StripList>& lastTaken)
{
    CadCommandEx* command = CadCommandEx::findCommand("Simulate", nullptr);
    auto* manager = command ? command->findChild<sim::SimulationManager*>() : nullptr;
    if (!manager || !manager->isFinished() || !lastTaken)
        return false;
    const std::vector<CPolyline> feeds = manager->feedStrips();
    const std::vector<CPolyline> shown = lastTaken->lines();
    if (feeds.empty() || feeds.back().Size() == 0 || shown.empty() || shown.back().Size() == 0)
        return false;
    const Point& end = feeds.back()[feeds.back().Size() - 1];
    const Point& last = shown.back()[shown.back().Size() - 1];
    return std::abs(last.x - end.x) < 1e-3 && std::abs(last.y - end.y) < 1e-3 &&
           std::abs(last.z - end.z) < 1e-3;
}

// Keeps the whole window as the user sees it; returns the picture of VIEW alone, which the checks
// read in the view's own pixels.
QImage keepPicture(QWidget* view, const std::string& fallback, const QString& name)
{
    const QImage shot = view->grab().toImage();
    CHECK(ViewActions::grabWindowPixmap(view).save(tsupport::PicturePath(fallback, name)));
    return shot;
}

void firstSession()
{
    CommandDriver d;
    d.setSnap(false, false);
    windowtests::RecordedBoxes files(d.window());
    choosePostProcessor(d.window(), QStringLiteral("grbl.post"));
    // The end mill chosen earlier from the tool library.
    useEndMill("Eighth inch end mill", kToolDiameter, 3, 1);
    REQUIRE(d.doc()->elements().isEmpty());

    // The board: typed into the job setup dialog, in millimetres.
    {
        cmdtests::DialogAnswers job([](QDialog* dialog) {
            REQUIRE(qobject_cast<JobSetupDialog*>(dialog));
            named<QComboBox>(dialog, "units")->setCurrentIndex(1);
            type(dialog, "width", "600");
            type(dialog, "height", "300");
            type(dialog, "thickness", "18");
            QTest::mouseClick(named<QPushButton>(dialog, "ok"), Qt::LeftButton);
            return dialog->result();
        });
        REQUIRE(d.run("JobSetup").status == CommandResult::Ok);
    }
    CADDoc* doc = d.doc();
    CHECK(doc->jobSetup().width == kWidth);
    CHECK(doc->jobSetup().height == kHeight);
    CHECK(doc->jobSetup().thickness == kThickness);
    CHECK(doc->displayMM());
    // New text starts on its baseline at the middle of the view: a little below the board's middle,
    // so that the letters sit about it.
    d.view()->centerOn(kWidth / 2, kHeight / 2 - 12);

    // The border and the text.
    REQUIRE(d.run("CreateRectangle", {"300", "150", "580", "280"}).status == CommandResult::Ok);
    const auto border = doc->elements().last();
    CHECK(border->geometry()->boundingRect() == kBorder);
    REQUIRE(d.run("CreateText", [&] {
                 QWidget* form = d.dockedForm();
                 REQUIRE(form);
                 type(form, "text", kText);
                 type(form, "fontHeight", "30");
                 named<QComboBox>(form, "alignCombo")->setCurrentIndex(1);
                 named<QCheckBox>(form, "bold")->setChecked(true);
                 named<QPushButton>(form, "apply")->click();
                 named<QPushButton>(form, "cancel")->click();
             }).status == CommandResult::Ok);
    REQUIRE(doc->elements().size() == 2);
    const auto text = doc->elements().last();
    const auto textGeometry = std::dynamic_pointer_cast<const TextGeometry>(text->geometry());
    REQUIRE(textGeometry);
    CHECK(textGeometry->text().size() == 30);
    const QRectF textBounds = text->geometry()->boundingRect();
    MESSAGE("text bounds ", textBounds.x(), " ", textBounds.y(), " ", textBounds.width(), " x ",
            textBounds.height());
    CHECK(kBorder.adjusted(20, 20, -20, -20).contains(textBounds));

    doc->clearSelection();
    d.window().fitViewToJob();
    QCoreApplication::processEvents();
    tsupport::TempDir pictures;
    checkDesignPicture(d, keepPicture(d.view(), pictures.path(), "sign-design.png"), textBounds);

    // Tabs on the border: one click on each long side's thirds.
    doc->setSelectedElements({border});
    REQUIRE(d.run("Tabs", [&] {
                 for (double x : {200.0, 400.0})
                     for (double y : {kBorder.top(), kBorder.bottom()})
                         d.click({x, y});
                 QTest::mouseClick(named<QPushButton>(d.dockedForm(), "okButton"), Qt::LeftButton);
             }).status == CommandResult::Ok);
    CHECK(border->geometry()->tabs().size() == 4);

    // The Toolpaths tab, as the user clicks it.
    auto* leftPane = d.window().findChild<LeftPane*>();
    REQUIRE(leftPane);
    leftPane->tabWidget()->setCurrentIndex(LeftPane::ToolpathTab);

    // The text: a V-carve 1 mm deep at most, whose flat bottoms the end mill pockets first.
    doc->setSelectedElements({text});
    CHECK(addDialogToolpathFromTab(d, "advancedVcarve", [](QDialog* dialog) {
              named<QCheckBox>(dialog, "pocketEnabled")->setChecked(true);
              named<QCheckBox>(dialog, "cutPocketsFirst")->setChecked(true);
              type(dialog, "maxDepth", QString::number(kCarveDepth));
              type(dialog, "name", "Lettering");
              named<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok)->click();
              return dialog->result();
          }) == 2);

    // The board cut out outside the border, through its thickness, on 4 mm tabs.
    doc->setSelectedElements({border});
    CHECK(addToolpathFromTab(d, "contour", [](EditToolpathPane* pane) {
              named<QComboBox>(pane, "offsetCombo")->setCurrentIndex(0);
              type(pane, "maxDepth", QString::number(kThickness));
              type(pane, "tabWidth", "12");
              type(pane, "tabHeight", QString::number(kTabHeight));
              named<QCheckBox>(pane, "ignoreTabs")->setChecked(false);
              type(pane, "name", "Cut out");
          }) == 3);
    ToolpathManager& manager = doc->toolpathManager();
    REQUIRE(allCalculated(manager));
    doc->clearSelection();
    QCoreApplication::processEvents();
    checkToolpathPicture(d, keepPicture(d.view(), pictures.path(), "sign-toolpaths.png"), textBounds);

    // Simulated to the end at full speed, without the tool's path drawn over the stock; the picture
    // once the view holds the last publication (its lines end where the program ends). Then the
    // volume each toolpath removed.
    {
        sim::SimulationWidget* simulation = d.window().simulationWidget();
        REQUIRE(simulation);
        QImage simulated;
        QPixmap simulatedWindow;
        int preparedBefore = 0;
        // The view's worker hands over each data set it takes.
        std::mutex takenMutex;
        std::shared_ptr<const sim::StripList> lastTaken;
        simulation->setPrepareObserver([&](const sim::SimulationDataPtr& data) {
            std::lock_guard<std::mutex> lock(takenMutex);
            lastTaken = data->feedLines;
        });
        auto observerOff = qScopeGuard([simulation] { simulation->setPrepareObserver({}); });
        QStringList volumes;
        cmdtests::DialogAnswers volumeRows([&volumes](QDialog* dialog) {
            if (auto* table = dialog->findChild<QTableWidget*>("table"))
                for (int i = 0; i < table->rowCount(); ++i)
                    volumes << table->item(i, 0)->text() + "=" + table->item(i, 1)->text();
            return int(QDialog::Accepted);
        });
        simcmdtests::Script script(&d.window(),
                                   {
                                       [&](SimulateForm* form) {
                                           named<QCheckBox>(form, "showToolpaths")->setChecked(false);
                                           auto* materials = named<QComboBox>(form, "materials");
                                           materials->setCurrentIndex(materials->findText("Cherry"));
                                           simcmdtests::press(form, "fast");
                                           return true;
                                       },
                                       [&](SimulateForm*) {
                                           std::shared_ptr<const sim::StripList> taken;
                                           {
                                               std::lock_guard<std::mutex> lock(takenMutex);
                                               taken = lastTaken;
                                           }
                                           if (!showsTheEnd(taken)) {
                                               preparedBefore = simulation->preparedCount();
                                               return false;
                                           }
                                           return simulation->preparedCount() > preparedBefore;
                                       },
                                       [&](SimulateForm* form) {
                                           auto* button = form->findChild<QPushButton*>("volumes");
                                           if (!button || button->isHidden())
                                               return false;
                                           simulated = simulation->grab().toImage();
                                           simulatedWindow = ViewActions::grabWindowPixmap(simulation);
                                           if (!shadedStock(simulated))
                                               return false;
                                           CHECK_FALSE(simulation->glFailed());
                                           button->click();
                                           simcmdtests::press(form, "done_");
                                           return true;
                                       },
                                   });
        CHECK(d.window().runCommand("Simulate").status == CommandResult::Ok);
        CHECK(script.finished());
        CHECK(shadedStock(simulated));
        CHECK(simulatedWindow.save(tsupport::PicturePath(pictures.path(), "sign-simulation.png")));
        // Every toolpath takes wood away: the pocket, the carve and the cut-out.
        MESSAGE("removed (cm3): ", volumes.join(", ").toStdString());
        REQUIRE(volumes.size() == 3);
        for (const QString& row : volumes)
            CHECK_MESSAGE(row.section('=', 1).toDouble() > 0, row.toStdString());
    }

    // The G-code through the post chosen now, and the design.
    saveGcodeFromTab(d, files, file("sign"));
    files.fileAnswer = QString::fromStdString(file("sign.qvd"));
    REQUIRE(d.run("SaveQvd").status == CommandResult::Ok);
    REQUIRE(QFileInfo::exists(QString::fromStdString(file("sign.qvd"))));
    tsupport::WriteBytes(file("design.json"), designJson(doc).toStdString());

    // Quit: nothing left to save, so no question.
    d.window().close();
    INFO(files.shown.join('\n').toStdString());
    CHECK_FALSE(d.window().isVisible());
    CHECK_FALSE(files.shown.join('\n').contains("save?"));
    CHECK(d.boxes().isEmpty());
}

void secondSession()
{
    CommandDriver d;
    windowtests::RecordedBoxes files(d.window());
    choosePostProcessor(d.window(), QStringLiteral("grbl.post"));
    const QString design = QString::fromStdString(file("sign.qvd"));
    amendBoxes(d.window(), [design](WindowBoxes& boxes) {
        boxes.openFileName = [design](QWidget*, const QString&, const QString&, const QString&) {
            return design;
        };
    });

    // File, Open...
    QAction* open = nullptr;
    for (QAction* action : d.window().findChildren<QAction*>())
        if (action->text() == "&Open...")
            open = action;
    REQUIRE(open);
    QElapsedTimer opening;
    opening.start();
    open->trigger();
    REQUIRE(waitUntil([&] { return d.doc()->fileName() == design && d.doc()->elements().size() == 2; }));
    ToolpathManager& manager = d.doc()->toolpathManager();
    REQUIRE(waitUntil([&] { return manager.toolpathCount() == 3 && allCalculated(manager); }));
    MESSAGE("opened and calculated in ", opening.elapsed(), " ms");
    CHECK(designJson(d.doc()).toStdString() == tsupport::ReadBytes(file("design.json")));

    saveGcodeFromTab(d, files, file("sign-again"));
    INFO(files.shown.join('\n').toStdString());
    CHECK(files.shown.filter("Error").isEmpty());
}

const char* const kJudge = R"(
import sys
feeds = []
for line in sys.stdin:
    if 'STRAIGHT_FEED' in line or 'ARC_FEED' in line:
        inner = line[line.index('(') + 1:line.rindex(')')].split(',')
        feeds.append(tuple(float(v) for v in inner[:3]))
xs = [p[0] for p in feeds]; ys = [p[1] for p in feeds]; zs = [p[2] for p in feeds]
# Tabs: the cut-out's passes below the tab's top rise to it there, and only there.
top = float(sys.argv[1])
tabs = [tuple(map(float, t.split(','))) for t in sys.argv[2].split(';')]
near = lambda p, t: ((p[0] - t[0]) ** 2 + (p[1] - t[1]) ** 2) ** 0.5 < 12
on_top = [p for p in feeds if abs(p[2] - top) < 0.005]
lifted = sum(1 for t in tabs if any(near(p, t) for p in on_top))
elsewhere = sum(1 for p in on_top if not any(near(p, t) for t in tabs))
print(len(feeds), round(min(xs), 3), round(max(xs), 3), round(min(ys), 3), round(max(ys), 3), round(min(zs), 3),
      lifted, elsewhere)
)";

} // namespace

TEST_CASE("sign journey: a board with text and a border, carved, cut out, saved, opened again" *
          doctest::test_suite("journey"))
{
    const QString stage = qEnvironmentVariable(kStage);
    if (stage == "first")
        return runOnDisplay("QUARVEL_SIGN_JOURNEY_CHILD", "sign journey*", firstSession);
    if (stage == "second")
        return runOnDisplay("QUARVEL_SIGN_JOURNEY_CHILD", "sign journey*", secondSession);

    tsupport::TempDir dir;
    qputenv(kFolder, QByteArray::fromStdString(dir.path()));
    for (const char* session : {"first", "second"}) {
        qputenv(kStage, session);
        QElapsedTimer clock;
        clock.start();
        runOnDisplay("QUARVEL_SIGN_JOURNEY_CHILD", "sign journey*", [] {});
        MESSAGE(std::string(session), " session: ", clock.elapsed(), " ms");
        REQUIRE(QFileInfo::exists(QString::fromStdString(dir.file("sign.qvd"))));
    }
    qunsetenv(kStage);
    qunsetenv(kFolder);

    const std::string first = tsupport::ReadBytes(dir.file("sign.nc"));
    const std::string again = tsupport::ReadBytes(dir.file("sign-again.nc"));
    REQUIRE(!first.empty());
    CHECK(first == again);

    tsupport::TempDir rs;
    tsupport::WriteBytes(rs.file("tools.tbl"), "T1 P1 D3.175 ;\nT509 P2 D12.7 ;\n");
    const tsupport::ProcessResult canon =
        tsupport::RunRs274({"-t", rs.file("tools.tbl"), "-g", dir.file("sign.nc")});
    REQUIRE_MESSAGE(canon.exitCode == 0, (canon.out + canon.err));
    const std::string tabs = "200,10;400,10;200,290;400,290";
    const tsupport::ProcessResult judged =
        tsupport::RunPython(kJudge, {std::to_string(kTabHeight - kThickness), tabs}, canon.out);
    REQUIRE_MESSAGE(judged.exitCode == 0, judged.err);
    std::istringstream in(judged.out);
    int feeds = 0;
    double minX = 0, maxX = 0, minY = 0, maxY = 0, minZ = 0;
    int lifted = -1, elsewhere = -1;
    in >> feeds >> minX >> maxX >> minY >> maxY >> minZ >> lifted >> elsewhere;
    MESSAGE("feeds ", feeds, ", x ", minX, "..", maxX, ", y ", minY, "..", maxY, ", deepest ", minZ,
            ", tabs ", lifted, ", tab-top points elsewhere ", elsewhere);
    CHECK(feeds > 1000);
    // The cut-out runs the tool's radius outside the border, inside the board, through it.
    const double r = kToolDiameter / 2;
    CHECK(minX == doctest::Approx(kBorder.left() - r).epsilon(1e-3));
    CHECK(maxX == doctest::Approx(kBorder.right() + r).epsilon(1e-3));
    CHECK(minY == doctest::Approx(kBorder.top() - r).epsilon(1e-3));
    CHECK(maxY == doctest::Approx(kBorder.bottom() + r).epsilon(1e-3));
    CHECK(minZ == doctest::Approx(-kThickness).epsilon(1e-3));
    CHECK(lifted == 4);
    CHECK(elsewhere == 0);
}
