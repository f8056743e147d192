// The Toolpaths tab of the real main window: its contour button makes a contour over the selected
// square, and "Save Toolpaths" with "G-code file", answered by timers, writes a program that rs274
// interprets. The tab's outlines show only while the tab does.

#include "../commands/toolpaths/toolpathwindow.h"
#include "../posts/firstmoves.h"
#include "../toolpaths/manual_countdown.h"
#include "app/CommandDispatcher.h"

#include "canvas/items/TempItem.h"
#include "panes/ToolpathPane.h"
#include "panes/ToolpathRowDelegate.h"

#include "conditionwait.h"
#include "testsupport.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImage>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTextDocument>
#include <QTreeView>

#include <memory>

using namespace tpcmdtests;

namespace {

// Answers the next "Save Location" dialog with "G-code file" once it is open (polled every 5 ms).
void answerSaveLocationLater(bool& answered)
{
    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, &answered] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal->objectName() != "SaveGcodeDialog")
            return;
        timer->stop();
        timer->deleteLater();
        auto* choice = modal->findChild<QRadioButton*>("gcodeFile");
        auto* box = modal->findChild<QDialogButtonBox*>("buttonBox");
        if (!choice || !box)
            return;
        choice->setChecked(true);
        answered = true;
        box->button(QDialogButtonBox::Ok)->click();
    });
    timer->start();
}

// A contour over a selected square, made with the tab's button and OK in its pane, calculated.
void contourFromButton(ToolpathWindow& f, ToolpathPane* pane)
{
    f.selectSquare(50.0);
    answerPrompt("Use Current Selection");
    onPane(f.window.get(), [](EditToolpathPane* docked) { clickPane(docked, "okButton"); });
    pane->findChild<QPushButton*>("contour")->click();
    REQUIRE(tsupport::WaitUntil(
        [&] { return f.manager().toolpathCount() == 1 && !f.window->commands().isCommandRunning(); }));
    REQUIRE(tsupport::WaitUntil(
        [&] { return !f.manager().updateCalculatingState() && f.manager().toolpathAt(0)->isValid(); }));
}

// Why a title or link label of the pane shows less than its whole text, or an empty text when
// it shows all of it. The picture is the pane as the window draws it.
QString clippedLabel(QWidget* pane, const QImage& picture)
{
    for (QLabel* label : pane->findChildren<QLabel*>()) {
        const QString name = label->objectName();
        if (!label->isVisibleTo(pane) || (name != "titleLabel" && !name.endsWith("Link")))
            continue;
        QTextDocument rich;
        rich.setHtml(label->text());
        const QString text = label->textFormat() == Qt::RichText ? rich.toPlainText() : label->text();
        const QFontMetrics metrics(label->font());
        const QRect box = label->contentsRect();
        if (label->wordWrap()) {
            for (const QString& word : text.split(' ', Qt::SkipEmptyParts))
                if (metrics.horizontalAdvance(word) > box.width())
                    return name + ": the word " + word + " is wider than the label";
            const QRect wrapped = metrics.boundingRect(box, Qt::TextWordWrap | label->alignment(), text);
            if (wrapped.height() > box.height())
                return name + ": the wrapped text is taller than the label";
        } else if (metrics.horizontalAdvance(text) > box.width()) {
            return name + ": " + text + " is wider than the label";
        }
        const QRect inPane(label->mapTo(pane, QPoint(0, 0)), label->size());
        // In the picture, a glyph cut by the label's edge leaves ink in its last column. Text
        // aligned to one side meets that side by design; only the other can show a cut.
        const Qt::Alignment along = label->alignment() & Qt::AlignHorizontal_Mask;
        for (const int x : {inPane.left(), inPane.right()}) {
            if (x == inPane.left() && !(along & (Qt::AlignHCenter | Qt::AlignRight)))
                continue;
            if (x == inPane.right() && (along & Qt::AlignRight))
                continue;
            const QRgb first = picture.pixel(x, inPane.top());
            for (int y = inPane.top(); y <= inPane.bottom(); ++y)
                if (picture.pixel(x, y) != first)
                    return name + ": ink at its edge column " + QString::number(x);
        }
    }
    return QString();
}

} // namespace

TEST_CASE("toolpath forms in the main window: nothing cut at the narrowest pane, never empty while waiting")
{
    const char* commands[] = {"3dFinishToolpath", "3dRoughToolpath", "ContourToolpath",
                              "PocketToolpath",   "FacingToolpath",  "TextureToolpath"};
    for (const char* command : commands) {
        CAPTURE(command);
        ToolpathWindow f;
        // The calculation starts only when the test moves this clock, which it never does.
        f.manager().setCountdown(std::make_unique<ManualCountdown>());
        f.window->show();
        // The splitter gives the left pane no more than its least width.
        auto* splitter = f.window->findChild<QSplitter*>();
        REQUIRE(splitter);
        splitter->setSizes({1, 5000});
        QCoreApplication::processEvents();
        f.selectSquare(50.0);
        answerPrompt("Use Current Selection");
        QString problem = "never docked";
        onPane(f.window.get(), [&](EditToolpathPane* pane) {
            QCoreApplication::processEvents();
            problem = clippedLabel(pane, pane->grab().toImage());
            // A name far wider than the pane's list.
            typeIntoPane(pane, "name", "Outside profile of the sign board with its rounded corners");
            clickPane(pane, "okButton");
        });
        REQUIRE(f.window->runCommand(command).status == CommandResult::Ok);
        CHECK_MESSAGE(problem.isEmpty(), problem.toStdString());

        // Before its calculation has started, the new toolpath does not read as empty.
        auto* pane = f.window->leftPane()->findChild<ToolpathPane*>();
        REQUIRE(pane);
        auto* tree = pane->findChild<QTreeView*>();
        REQUIRE(tree);
        const QModelIndex group = tree->model()->index(0, 0);
        const QModelIndex index = tree->model()->index(0, 0, group);
        const QString row = index.data(Qt::DisplayRole).toString();
        CHECK_MESSAGE(row.contains(" - Calculating "), row.toStdString());

        // In the list at the pane's width the name gives way, the percentage stays.
        f.window->leftPane()->findChild<QTabWidget*>()->setCurrentIndex(2);
        QCoreApplication::processEvents();
        auto* rows = qobject_cast<ToolpathRowDelegate*>(tree->itemDelegate());
        REQUIRE(rows);
        QStyleOptionViewItem option;
        option.initFrom(tree->viewport());
        option.rect = tree->visualRect(index);
        option.font = tree->font();
        option.widget = tree;
        option.features |= QStyleOptionViewItem::HasDisplay;
        REQUIRE(option.rect.width() > 0);
        const QString shown = rows->shownText(option, index);
        CAPTURE(shown.toStdString());
        // The name's start stays, however narrow the tab is.
        REQUIRE(shown.contains(QChar(0x2026)));
        const QString kept = shown.left(shown.indexOf(QChar(0x2026)));
        CHECK(kept.size() >= 3);
        CHECK(QStringLiteral("Outside profile of the sign board with its rounded corners").startsWith(kept));
        CHECK(shown.endsWith(" - Calculating 0.0%"));
        CHECK(QFontMetrics(tree->font()).horizontalAdvance(shown) <= option.rect.width());
    }
}

TEST_CASE("toolpaths tab in the main window: a contour from its button, saved as a G-code file")
{
    ToolpathWindow f;
    QuarvelApp* app = f.docs.folder.app();
    app->setLastPostProcessor(":/r/resources/posts/basic-gcode.post");
    app->setLastPostProcessorMetric(true);
    auto* pane = f.window->leftPane()->findChild<ToolpathPane*>();
    REQUIRE(pane);
    CHECK(pane->document() == f.doc);
    auto* tabs = f.window->leftPane()->findChild<QTabWidget*>();
    REQUIRE(tabs);
    CHECK(tabs->tabText(2) == "Toolpaths");

    // The button queues the command; the window's timer runs it.
    contourFromButton(f, pane);
    CHECK(f.manager().toolpathAt(0)->typeKey() == "contour");
    CHECK(pane->findChild<QPushButton*>("saveGcode")->isEnabled());

    tsupport::TempDir dir;
    f.boxes.fileAnswer = QString::fromStdString(dir.file("contour"));
    bool answered = false;
    answerSaveLocationLater(answered);
    pane->findChild<QPushButton*>("saveGcode")->click();
    CHECK(answered);
    const std::string written = dir.file("contour.nc");
    REQUIRE(QFileInfo::exists(QString::fromStdString(written)));
    CHECK(app->lastOutputFolder() == QString::fromStdString(written));
    CHECK(f.boxes.shown == QStringList{"file? Save GCode GCode files (*.nc *txt *tap)"});

    tsupport::TempDir rs;
    tsupport::WriteBytes(rs.file("tools.tbl"), "T1 P1 D6.35 ;\n");
    const auto result = tsupport::RunRs274({"-t", rs.file("tools.tbl"), "-g", written});
    CHECK_MESSAGE(result.exitCode == 0, (result.out + result.err));
    CHECK(result.out.find("STRAIGHT_FEED") != std::string::npos);

    // Tiling on: the outlines show on the Toolpaths tab only.
    TileSettings tiles = f.doc->tileSettings();
    tiles.enabled = true;
    f.doc->setTileSettings(tiles);
    REQUIRE(static_cast<bool>(pane->innerTileOutline()));
    CHECK_FALSE(pane->innerTileOutline()->isVisible());
    tabs->setCurrentIndex(2);
    CHECK(pane->innerTileOutline()->isVisible());
    tabs->setCurrentIndex(0);
    CHECK_FALSE(pane->outerTileOutline()->isVisible());
}

TEST_CASE("toolpaths tab in the main window: every post lifts to the safe height before its first crossing")
{
    ToolpathWindow f;
    QuarvelApp* app = f.docs.folder.app();
    auto* pane = f.window->leftPane()->findChild<ToolpathPane*>();
    REQUIRE(pane);
    f.doc->setRetract(8.0);
    contourFromButton(f, pane);
    const int number = f.manager().toolpathAt(0)->tool().number();

    const QStringList posts = QDir(":/r/resources/posts").entryList({"*.post"}, QDir::Files, QDir::Name);
    REQUIRE(posts.size() >= 4);
    tsupport::TempDir dir;
    for (const QString& post : posts) {
        for (bool metric : {true, false}) {
            CAPTURE(post.toStdString());
            CAPTURE(metric);
            app->setLastPostProcessor(":/r/resources/posts/" + post);
            app->setLastPostProcessorMetric(metric);
            const QString base =
                QString::fromStdString(dir.file(post.toStdString() + (metric ? "-mm" : "-in")));
            f.boxes.fileAnswer = base;
            bool answered = false;
            answerSaveLocationLater(answered);
            pane->findChild<QPushButton*>("saveGcode")->click();
            REQUIRE(answered);
            const QStringList written = QDir(QString::fromStdString(dir.path()))
                                            .entryList({QFileInfo(base).fileName() + ".*"}, QDir::Files);
            REQUIRE(written.size() == 1);
            const std::string gcode = tsupport::ReadBytes(dir.file(written.front().toStdString()));
            const std::string canon = firstmoves::interpret(gcode, "T" + std::to_string(number) + " P" +
                                                                       std::to_string(number) + " D6.35 ;\n");
            const double scale = metric ? 1.0 : 1.0 / 25.4;
            const std::vector<std::string> found =
                firstmoves::faults(canon, firstmoves::printedHeight(8.0 * scale), metric ? 5e-4 : 5e-5);
            CHECK_MESSAGE(found.empty(), (found.empty() ? std::string() : found.front()) << "\n" << gcode);
        }
    }
}
