// The window's menus, keys and shortcuts, the cursor read-out, the two views and their commands,
// the three switches, graphics errors, screenshots and the help menu's web links.
#include "app/CommandDispatcher.h"
#include "app/FileActions.h"
#include "app/HelpActions.h"
#include "app/ViewActions.h"
#include "windowfixture.h"

#include "canvas/CADView.h"
#include "conditionwait.h"
#include "document/CADDoc.h"
#include "relief/ReliefDoc.h"
#include "relief/qvArtDoc.h"
#include "scopedhook.h"
#include "shell/QuarvelApp.h"
#include "simulation/SimulationWidget.h"
#include "testsupport.h"
#include "widgets/DialogRunner.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <map>
#include <utility>

using cmdtests::ScriptedCommand;
using windowtests::WindowFixture;

namespace {

// "Menu/entry" lines in menu-bar order; submenus as "Menu/Sub/entry", separators as "-".
QStringList walk(QMenu* menu, const QString& prefix)
{
    // A submenu gives its own line first, ending in a slash, and then its entries under the longer
    // prefix. A submenu without entries therefore still leaves a trace: "&File/Recent Files.../"
    // stands in the expected list with nothing below it.
    QStringList out;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            out << prefix + "-";
        else if (action->menu())
            out << prefix + action->text() + "/" << walk(action->menu(), prefix + action->text() + "/");
        else
            out << prefix + action->text();
    }
    return out;
}

// Flattens the bar by handing each menu to walk(). An entry of the bar that is no separator must
// own a menu, since walk() follows the pointer unchecked. A separator in the bar itself has no
// prefix, so it reads "-" and not "&Edit/-".
QStringList walkBar(QMenuBar* bar)
{
    QStringList out;
    for (QAction* action : bar->actions()) {
        if (action->isSeparator())
            out << "-";
        else
            out << walk(action->menu(), action->text() + "/");
    }
    return out;
}

// Collects the leaf entries depth first. The action that opens a submenu is replaced by that
// submenu's entries and separators are dropped, so callers can trigger or inspect each result
// without asking what kind it is.
QList<QAction*> allMenuActions(QMenu* menu)
{
    QList<QAction*> out;
    for (QAction* action : menu->actions()) {
        if (action->menu())
            out << allMenuActions(action->menu());
        else if (!action->isSeparator())
            out << action;
    }
    return out;
}

// Commands that other families of the program register when they are built, by family.
const std::map<QString, QString>& pendingCommands()
{
    // The tests look up the keys only; the family is there for the reader. An unregistered command
    // missing from this table fails the tests, while a listed name that has since been registered
    // does no harm.
    static const std::map<QString, QString> pending = {
        {"Group", "edit commands"},
        {"Ungroup", "edit commands"},
        {"MirrorHorizontal", "edit commands"},
        {"MirrorVertical", "edit commands"},
        {"CreateCircle", "drawing commands"},
        {"CreateRectangle", "drawing commands"},
        {"CreatePolygon", "drawing commands"},
    };
    return pending;
}

// Simulated keys reach shortcuts and the canvas only when the window is active and has the focus,
// so a window that does not become active in time ends the test here instead of failing later on a
// key that went nowhere. The tests that call this hide the window again at their end.
void activate(QuarvelWindow& window)
{
    window.show();
    QApplication::setActiveWindow(&window);
    REQUIRE(QTest::qWaitForWindowActive(&window, tsupport::kConditionWaitMs));
    window.view()->setFocus();
}

// Collects the addresses the program asks the desktop to open, so that no browser starts. Qt calls
// the handler by its name through the meta-object, which is why open() must be a slot, the struct
// needs Q_OBJECT and the .moc file is included at the end of the source.
struct UrlCatcher : QObject
{
    Q_OBJECT
public:
    UrlCatcher() { QDesktopServices::setUrlHandler("https", this, "open"); }
    // URL handlers are registered for the whole process, so one left behind would point at a
    // destroyed object when a later test opens an https address.
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler("https"); }
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

} // namespace

TEST_CASE("menus hold their entries in order; two actions stand in none")
{
    WindowFixture f;
    QuarvelWindow& window = f.window;
    // The texts are compared exactly, mnemonic ampersands and dots included, and so is the order.
    // Renaming, moving or adding an entry means changing this list. The lone "-" is the separator
    // of the bar between Edit and Library.
    const QStringList expected{
        "&File/&New",
        "&File/New &Window",
        "&File/&Open...",
        "&File/&Save",
        "&File/Save &As...",
        "&File/Export SVG...",
        "&File/-",
        "&File/Export PNG...",
        "&File/-",
        "&File/Print",
        "&File/Recent Files.../",
        "&File/E&xit",
        "&Edit/Cut",
        "&Edit/Copy",
        "&Edit/Duplicate Selected",
        "&Edit/Paste",
        "&Edit/Select All",
        "&Edit/Select/",
        "&Edit/Select/Select Circles",
        "&Edit/Select/Select Open Vectors",
        "&Edit/Select/Select Small Regions",
        "&Edit/&Undo",
        "&Edit/Redo",
        "&Edit/Show Layers...",
        "&Edit/Show Tool Database...",
        "&Edit/Select Post Processor...",
        "-",
        "Library/Show Library...",
        "View/Reset View",
        "View/Fit View to Job",
        "View/Fit View to Stock",
        "View/Fit View to Selection",
        "View/Snap to Grid",
        "View/High Resolution Simulation",
        "&Help/&About",
        "&Help/Help",
        "&Help/Go to my.brennick.com",
        "&Help/Check For Updates",
    };
    CHECK(walkBar(window.menuBar()) == expected);

    QStringList inMenus;
    for (QAction* barEntry : window.menuBar()->actions()) {
        if (barEntry->menu()) {
            for (QAction* a : allMenuActions(barEntry->menu()))
                inMenus << a->text();
        }
    }
    QStringList elsewhere;
    // Looks only at actions that are direct children of the window and compares them by text with
    // those found in the menus. A new action of the window that is put into no menu turns up here
    // and has to be added to the expected pair.
    for (QAction* a : window.findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!inMenus.contains(a->text()))
            elsewhere << a->text();
    }
    // Sorting makes the comparison independent of the order in which the actions were created; "&"
    // sorts before "U".
    elsewhere.sort();
    CHECK(elsewhere == QStringList{"&Unselect All", "Use ANGLE Rendering"});

    // Keys and status tips of the table.
    struct Row
    {
        const char* text;
        QKeySequence key;
        const char* tip;
    };
    // An empty key or tip is a check too: "Export PNG..." must have no shortcut, and the two fits
    // and the grid switch no status tip. The standard keys such as QKeySequence::New are resolved
    // by Qt for the running platform, so they are not spelled out as key combinations.
    const Row rows[] = {
        {"&New", QKeySequence::New, "Create a new file"},
        {"&Open...", QKeySequence::Open, "Open an existing file"},
        {"&Save", QKeySequence::Save, "Save the document to disk"},
        {"Print", QKeySequence::Print, "Print Design"},
        {"Export PNG...", QKeySequence(), "Save the document as an PNG"},
        {"E&xit", QKeySequence::Quit, "Exit the application"},
        {"Duplicate Selected", QKeySequence(Qt::CTRL + Qt::Key_D), "Duplicate the current selection"},
        {"Show Layers...", QKeySequence(Qt::Key_L), "Show Layers"},
        {"Show Library...", QKeySequence(Qt::Key_E), "Show Library"},
        {"Fit View to Job", QKeySequence(Qt::Key_F), ""},
        {"Fit View to Selection", QKeySequence(Qt::CTRL + Qt::Key_F), ""},
        {"Snap to Grid", QKeySequence(Qt::Key_F4), ""},
    };
    for (const Row& row : rows) {
        CAPTURE(row.text);
        QAction* found = nullptr;
        // Searches all descendants by exact text and keeps the last match, so a text used in this
        // table should belong to one action only.
        for (QAction* a : window.findChildren<QAction*>()) {
            if (a->text() == row.text)
                found = a;
        }
        REQUIRE(found);
        CHECK(found->shortcut() == row.key);
        CHECK(found->statusTip() == row.tip);
    }
}

TEST_CASE("menu entries of commands not yet registered wait disabled, naming the command")
{
    WindowFixture f;
    QuarvelWindow& window = f.window;
    QStringList unresolved;
    for (QAction* barEntry : window.menuBar()->actions()) {
        if (!barEntry->menu())
            continue;
        for (QAction* a : allMenuActions(barEntry->menu())) {
            const QString name = a->data().toString();
            if (name.isEmpty() || a->menu() == window.files().recentFilesMenu())
                continue;
            // A registered command must have its entry enabled. For any other name all of the
            // following must hold: it is listed as pending, its entry is disabled, and the tool
            // tip gives the command's name.
            if (CadCommandEx::findCommand(name.toStdString(), nullptr)) {
                CHECK(a->isEnabled());
                continue;
            }
            CAPTURE(name.toStdString());
            CHECK(pendingCommands().count(name) == 1);
            CHECK_FALSE(a->isEnabled());
            CHECK(a->toolTip() == name);
            unresolved << name;
        }
    }
    // Every command key is known here or pending.
    for (const CommandDispatcher::CommandKey& key : CommandDispatcher::commandKeys()) {
        const QString name = QString::fromLatin1(key.command);
        CHECK((CadCommandEx::findCommand(key.command, nullptr) || pendingCommands().count(name) == 1));
    }
    MESSAGE("pending menu commands: " << unresolved.join(", ").toStdString());

    // Once the registry knows a pending name, its entry is offered the next time its menu opens.
    QMenu* waitingMenu = nullptr;
    // Finds the first entry with an unregistered command, directly in a menu of the bar. Entries
    // in submenus are passed over, because the signal sent below belongs to the bar's menu. The
    // inner break leaves one menu only; the check of "waiting" in the outer loop is what keeps a
    // later menu from replacing the find.
    QAction* waiting = nullptr;
    for (QAction* barEntry : window.menuBar()->actions()) {
        if (!barEntry->menu() || waiting)
            continue;
        for (QAction* a : barEntry->menu()->actions()) {
            const QString name = a->data().toString();
            if (!a->menu() && !name.isEmpty() && !CadCommandEx::findCommand(name.toStdString(), nullptr)) {
                waiting = a;
                waitingMenu = barEntry->menu();
                break;
            }
        }
    }
    if (!waiting) {
        MESSAGE("every menu entry's command is registered");
        return;
    }
    CAPTURE(waiting->data().toString().toStdString());
    ScriptedCommand late({waiting->data().toString().toStdString()}, CadCommandEx::UndoAllowed);
    // Registering the command does not by itself enable the entry. The state is refreshed by
    // aboutToShow, which is emitted by hand here so that no popup has to open.
    CHECK_FALSE(waiting->isEnabled());
    emit waitingMenu->aboutToShow();
    CHECK(waiting->isEnabled());
    waiting->trigger();
    CHECK(late.runs == 1);
}

TEST_CASE("every command key runs its command; Delete and Backspace delete only on the drawing")
{
    WindowFixture f;
    QuarvelWindow& window = f.window;
    activate(window);

    // A recording registry: one command per name of the table. Another test's command of the same
    // name may come first in the registry: what counts is that the name is run. A real command's
    // dialog (the notes) is closed at once.
    tsupport::ScopedHook runner(dialogrunner::setModalRunner,
                                [](QDialog*) { return int(QDialog::Rejected); });
    // The recording commands append to this list through a reference, so it is declared before
    // them and outlives them.
    QStringList ran;
    std::vector<std::unique_ptr<ScriptedCommand>> commands;
    for (const CommandDispatcher::CommandKey& key : CommandDispatcher::commandKeys()) {
        commands.push_back(std::make_unique<ScriptedCommand>(
            std::vector<std::string>{key.command}, CadCommandEx::UndoAllowed,
            [&ran](ScriptedCommand&, CommandWindow*, CADDoc*, const CadCommandContext& c) {
                ran << c.name;
                return CommandResult::success();
            }));
    }
    QStringList expected;
    for (const CommandDispatcher::CommandKey& key : CommandDispatcher::commandKeys()) {
        // A key of the table is one integer holding the key code and the modifier bits, and QTest
        // wants them apart. Ctrl+D, for example, is 0x04000044: the mask leaves 0x04000000, which
        // is Ctrl, and its complement leaves 0x44, which is D.
        const auto modifiers = Qt::KeyboardModifiers(key.key & int(Qt::KeyboardModifierMask));
        // A real command of that name (the shapes) waits for clicks inside the key press: the
        // user gives up at once.
        QTimer::singleShot(0, &window, [&window] {
            // The timer is set before the key press because a command that waits for clicks does
            // not return from keyClick(). The timer fires in the event loop of that wait, and
            // ending the command lets the press return. When nothing is running it does nothing.
            if (CadCommandEx* running = window.currentCommand())
                running->forceEnd();
        });
        QTest::keyClick(&window, Qt::Key(key.key & ~int(Qt::KeyboardModifierMask)), modifiers);
        expected << key.command;
    }
    QStringList logged;
    for (const CommandRequest& request : window.commands().log())
        logged << request.name;
    // Equal lists mean that each key made exactly one request, under its own name and in the order
    // of the table.
    CHECK(logged == expected);
    // The drawing, group, mirror, transform, measure, offset, align, notes and library commands are
    // the product's own and come first in the registry: the window's log above shows their keys ran them.
    for (const char* shape :
         {"CreateRectangle", "CreateCircle", "CreatePolygon", "CreatePolyline", "CreateCurve", "CreateText",
          "Group", "Ungroup", "MirrorHorizontal", "MirrorVertical", "Move", "Scale", "Rotate", "Measure",
          "Offset", "Notes", "Align", "Library"}) {
        // The names leave both lists: the recorder of such a name is not reached when the
        // product's own command comes first, yet it would be if the order in the registry
        // differed. Either way the remaining names must match.
        expected.removeAll(shape);
        ran.removeAll(shape);
    }
    CHECK(ran == expected);
    // C alone is no key of the window.
    QTest::keyClick(&window, Qt::Key_C);
    CHECK(window.commands().log().size() == logged.size());

    CADDoc* doc = window.document();
    doc->addElement(doctests::square(0, 0));
    doc->addElement(doctests::square(20, 0));
    const int count = doc->elements().size();
    // With an element selected, the unchanged count below shows that it is the simulation page
    // that stops the two keys, and not an empty selection.
    doc->selectElements({doc->elements()[0]});
    window.setSimulationVisible(true);
    QTest::keyClick(&window, Qt::Key_Delete);
    QTest::keyClick(&window, Qt::Key_Backspace);
    CHECK(doc->elements().size() == count);
    window.setSimulationVisible(false);
    window.view()->setFocus();
    QTest::keyClick(&window, Qt::Key_Delete);
    CHECK(doc->elements().size() == count - 1);
    // The selected element went with the first deletion, so Backspace needs a new selection to act
    // on.
    doc->selectElements({doc->elements()[0]});
    QTest::keyClick(&window, Qt::Key_Backspace);
    CHECK(doc->elements().size() == count - 2);
    window.hide();
}

TEST_CASE("cursor read-out: display units, three decimals, the relief height never below zero")
{
    WindowFixture f;
    QuarvelWindow& window = f.window;
    CADDoc* doc = window.document();
    const std::shared_ptr<qvArtDoc> relief = doc->artDoc();
    REQUIRE(relief.get() != nullptr);
    REQUIRE(relief->reliefDoc()->setGrid(art::GridFrame{1.0, 1.0, 0.0, 0.0, 60, 40}));

    struct Case
    {
        bool inches;
        float height;
        const char* shown;
    };
    // The cursor is always at 25.4, 12.7 mm. In inches that is 25.4 / 25.4 = 1.000 and 12.7 / 25.4
    // = 0.500, and a height of 1.5 mm gives 1.5 / 25.4 = 0.059. The height of -0.25 must read
    // 0.000.
    const Case cases[] = {
        {true, 1.5f, "Cursor Position X: 1.000 Y: 0.500 Z: 0.059 in"},
        {false, 1.5f, "Cursor Position X: 25.400 Y: 12.700 Z: 1.500 mm"},
        {true, -0.25f, "Cursor Position X: 1.000 Y: 0.500 Z: 0.000 in"},
        {false, 0.0f, "Cursor Position X: 25.400 Y: 12.700 Z: 0.000 mm"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.shown);
        relief->reliefDoc()->composite()->fill(c.height);
        // The relief itself returns the negative height unchanged, so the zero in the status bar
        // comes from the read-out and not from the sampling.
        REQUIRE(relief->sampleAt(25.4, 12.7) == doctest::Approx(c.height));
        doc->setDisplayMM(!c.inches);
        window.cursorMoved(25.4, 12.7);
        CHECK(window.statusBar()->currentMessage() == c.shown);
    }
    window.cursorExit();
    CHECK(window.statusBar()->currentMessage().isEmpty());
}

TEST_CASE("views: a toolpath change returns to the drawing; view commands reach the page shown")
{
    WindowFixture f;
    QuarvelWindow& window = f.window;
    CADDoc* doc = window.document();
    QSignalSpy visible(&window, &QuarvelWindow::simulationVisibleChanged);
    CHECK(window.property("simulationVisible").toBool() == false);

    window.setSimulationVisible(true);
    window.setSimulationVisible(true);
    CHECK(window.viewStack()->currentIndex() == 1);
    emit doc->toolpathChanged();
    CHECK(window.viewStack()->currentIndex() == 0);
    emit doc->toolpathChanged();
    // Four calls, four signals: the second request for the simulation and the second toolpath
    // change alter nothing and are announced all the same. Code listening to this signal must
    // accept a repeated value.
    REQUIRE(visible.size() == 4);
    CHECK(visible[0][0].toBool());
    CHECK(visible[1][0].toBool());
    CHECK_FALSE(visible[2][0].toBool());
    CHECK_FALSE(visible[3][0].toBool());
    CHECK(window.isDrawingVisible());
    // setShowDrawing() is the same switch seen from the other side: hiding the drawing shows the
    // simulation.
    window.setShowDrawing(false);
    CHECK(window.property("simulationVisible").toBool());
    window.setShowDrawing(true);

    // The canvas moves for the fits only while it is shown.
    doc->addElement(doctests::square(0, 0, 300));
    window.resize(900, 600);
    window.view()->resize(600, 400);
    window.view()->resetTransform();
    const QTransform start = window.view()->transform();
    using Slot = void (ViewActions::*)();
    for (Slot fit :
         {&ViewActions::fitViewToJob, &ViewActions::fitViewToStock, &ViewActions::fitViewToSelection}) {
        // Each fit starts from the same transform. Otherwise the second could find the view
        // already fitted by the first and seem to have done nothing.
        window.view()->setTransform(start);
        window.setSimulationVisible(true);
        (window.views().*fit)();
        CHECK(window.view()->transform() == start);
        window.setSimulationVisible(false);
        // The fit to the selection needs something selected; for the other two fits this makes no
        // difference to the check.
        doc->selectAll();
        (window.views().*fit)();
        CHECK(window.view()->transform() != start);
    }
}

TEST_CASE("switches: snap to grid, high resolution, the stored rendering choice; graphics errors")
{
    WindowFixture f;
    QuarvelWindow& window = f.window;
    QuarvelApp* app = QuarvelApp::instance();
    auto actionNamed = [&](const QString& text) {
        for (QAction* a : window.findChildren<QAction*>()) {
            if (a->text() == text)
                return a;
        }
        FAIL("no action " << text.toStdString());
        // FAIL ends the test case, so this line is not reached. It gives the lambda a return on
        // every path, and the cast keeps the deduced type at QAction*.
        return static_cast<QAction*>(nullptr);
    };
    QAction* snap = actionNamed("Snap to Grid");
    QAction* high = actionNamed("High Resolution Simulation");
    QAction* angle = actionNamed("Use ANGLE Rendering");
    CHECK(snap->isChecked() == window.view()->snapToGrid());
    CHECK(high->isChecked() == app->highResolutionSimulation());
    CHECK(angle->isChecked() == QuarvelApp::openGlEs());

    const bool snapping = window.view()->snapToGrid();
    snap->trigger();
    CHECK(window.view()->snapToGrid() == !snapping);
    CHECK(snap->isChecked() == !snapping);

    // The rendering choice is a stored setting, so it is switched twice and ends as it was found.
    // Each switch shows its own message, hence two boxes with the window as parent.
    const bool stored = QuarvelApp::openGlEs();
    angle->trigger();
    CHECK(QuarvelApp::openGlEs() == !stored);
    CHECK(angle->isChecked() == !stored);
    angle->trigger();
    CHECK(QuarvelApp::openGlEs() == stored);
    CHECK(angle->isChecked() == stored);
    CHECK(f.boxes.shown ==
          QStringList{"Rendering System Changed: Please restart Quarvel for settings to take effect.",
                      "Rendering System Changed: Please restart Quarvel for settings to take effect."});
    CHECK(f.boxes.parents == QList<QWidget*>{&window, &window});

    app->setHighResolutionSimulation(false);
    // trigger() flips the check mark, so the mark and the application's flag are both set to off
    // first; the trigger then has to turn both on.
    high->setChecked(false);
    high->trigger();
    CHECK(app->highResolutionSimulation());
    CHECK(high->isChecked());

    QStringList rich;
    // A copy of the hooks, put back at the end, because the replacement below writes to a local
    // list that is gone before the window is.
    const WindowBoxes boxes = f.window.boxes();
    WindowBoxes& mine = f.window.boxes();
    mine.richMessage = [&](QWidget* parent, const QString& title, const QString& html) {
        CHECK(parent == nullptr);
        rich << title + ": " + html;
    };
    window.setSimulationVisible(true);
    // Created after the simulation is shown, so the one signal expected is the return to the
    // drawing caused by the error.
    QSignalSpy visible(&window, &QuarvelWindow::simulationVisibleChanged);
    // The message contains markup characters on purpose. The box shows HTML, so they must arrive
    // escaped: "<" as &lt; and "&" as &amp;, and no image tag takes effect.
    emit window.simulationWidget()->openGlError("x <img src=a> & co");
    REQUIRE(rich.size() == 1);
    CHECK(rich[0] ==
          "Graphics Error: A graphics error has occurred: <b>'x &lt;img src=a&gt; &amp; co'</b> <br>The "
          "3D renderer will now be disabled. <br/>Please save your work and restart Quarvel. <br/> "
          "<br/>High Resolution Simulation has been disabled.");
    CHECK_FALSE(app->highResolutionSimulation());
    CHECK_FALSE(high->isChecked());
    CHECK(window.isDrawingVisible());
    REQUIRE(visible.size() == 1);
    CHECK_FALSE(visible[0][0].toBool());

    // The two rendering messages are still recorded and would spoil the exact comparison. A data
    // error goes through the plain message box, with its text as given, and also returns to the
    // drawing.
    f.boxes.shown.clear();
    window.setSimulationVisible(true);
    emit window.simulationWidget()->loadDataError("bad data");
    CHECK(f.boxes.shown == QStringList{"Graphics Error: bad data"});
    CHECK(window.isDrawingVisible());
    f.window.boxes() = boxes;
}

TEST_CASE("the help menu's web links are fixed https addresses with the program's query")
{
    WindowFixture f;
    QuarvelWindow& window = f.window;
    UrlCatcher catcher;
    for (QAction* a : allMenuActions(window.helpMenu())) {
        if (a->text() != "&About")
            a->trigger();
    }
    window.help().helpAction()->trigger();
    // Three links come from the menu, and the fourth from triggering the help action directly,
    // which leads to the same page as the menu's Help.
    REQUIRE(catcher.urls.size() == 4);
    QStringList shown;
    for (const QUrl& url : catcher.urls) {
        CHECK(url.scheme() == "https");
        CHECK(url.toString().endsWith("?app=qv&platform=linux&buildnum=842"));
        shown << url.host() + url.path();
    }
    CHECK(shown == QStringList{"my.brennick.com/quarvel-course/", "my.brennick.com/",
                               "www.brennick.com/quarvel/download/", "my.brennick.com/quarvel-course/"});
}

TEST_CASE("web links: without a browser, Help, F1 and the other links say where the page is")
{
    WindowFixture f;
    QuarvelWindow& window = f.window;
    activate(window);
    QList<QUrl> asked;
    bool opens = false;
    // The replacement reads "opens" at each call, so changing the flag later makes the same hook
    // report success. It refers to locals, and the previous hook is therefore put back before the
    // test ends.
    const auto previous = std::exchange(f.window.boxes().openUrl, [&](const QUrl& url) {
        asked << url;
        return opens;
    });
    // The expected addresses come from the program's own webLink(), so this test judges when and
    // how the message is given; the addresses themselves are spelled out in the test before.
    const QString help = HelpActions::webLink(false, "/quarvel-course/").toString();
    const QString told = "Web Page: No web browser could open the page. Its address is:\n\n";

    QAction* helpEntry = nullptr;
    for (QAction* a : allMenuActions(window.helpMenu()))
        if (a->text() == "Help")
            helpEntry = a;
    REQUIRE(helpEntry);
    helpEntry->trigger();
    QTest::keyClick(window.view(), Qt::Key_F1);
    CHECK(asked.size() == 2);
    CHECK(f.boxes.shown == QStringList{told + help, told + help});

    // Every link of the menu, and nothing said when a browser took the page.
    f.boxes.shown.clear();
    for (QAction* a : allMenuActions(window.helpMenu()))
        if (a->text() != "&About" && a->text() != "Help")
            a->trigger();
    CHECK(f.boxes.shown == QStringList{told + HelpActions::webLink(false, "/").toString(),
                                       told + HelpActions::webLink(true, "/quarvel/download/").toString()});
    f.boxes.shown.clear();
    opens = true;
    helpEntry->trigger();
    QTest::keyClick(window.view(), Qt::Key_F1);
    // Two requests from the first Help and F1, two from the other links and two from Help and F1
    // again. The last pair is asked for but leaves no message.
    CHECK(asked.size() == 6);
    CHECK(f.boxes.shown.isEmpty());
    f.window.boxes().openUrl = previous;
    window.hide();
}

TEST_CASE("screenshots: F12 saves the window's picture, Ctrl+F12 puts it on the clipboard")
{
    WindowFixture f;
    QuarvelWindow& window = f.window;
    tsupport::TempDir dir;
    activate(window);
    const QString first = QString::fromStdString(dir.file("shot.png"));
    f.boxes.fileAnswer = first;

    QTest::keyClick(&window, Qt::Key_F12);
    REQUIRE(f.boxes.shown.size() == 1);
    CHECK(f.boxes.shown[0] == "file? Save Screenshot Images (*.png)");
    const qreal ratio = window.devicePixelRatioF();
    // The picture is measured in device pixels, not in the window's logical size: at a ratio of
    // 1.5, a width of 900 gives 1350.
    const QSize expected(qRound(window.width() * ratio), qRound(window.height() * ratio));
    // A separate program reads the size back from the file, which shows that a readable image was
    // written and not merely that saving reported success.
    const auto size = tsupport::RunProgram("identify", {"-format", "%w %h", first.toStdString()});
    REQUIRE_MESSAGE(size.exitCode == 0, size.err);
    CHECK(size.out == std::to_string(expected.width()) + " " + std::to_string(expected.height()));
    // The next dialog starts at the name chosen.
    CHECK(ViewActions::screenshotPath() == first);

    // Cancelled: nothing written, the start stays.
    f.boxes.fileAnswer.clear();
    QTest::keyClick(&window, Qt::Key_F12);
    CHECK(ViewActions::screenshotPath() == first);

    // A name that cannot be written says so; the dialog starts there next time, as after a save.
    for (const QString& bad : {QString::fromStdString(dir.file("missing/shot.png")),
                               QString::fromStdString(dir.file("shot.nosuchformat"))}) {
        CAPTURE(bad.toStdString());
        f.boxes.shown.clear();
        f.boxes.fileAnswer = bad;
        QTest::keyClick(&window, Qt::Key_F12);
        CHECK(f.boxes.shown == QStringList{"file? Save Screenshot Images (*.png)",
                                           "Screenshot: The screenshot could not be saved to " + bad + "."});
        // One name lies in a folder that does not exist, the other has a suffix of no image
        // format. Neither may leave a file behind.
        CHECK(!QFileInfo::exists(bad));
        CHECK(ViewActions::screenshotPath() == bad);
    }

    f.boxes.shown.clear();
    // Emptied first, so that a picture from earlier cannot pass for the new one.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(&window, Qt::Key_F12, Qt::ControlModifier);
    // This is the only box, so no file dialog was opened on the way to the clipboard.
    CHECK(f.boxes.shown == QStringList{"Screenshot: Screenshot copied to clipboard"});
    const QImage copied = QGuiApplication::clipboard()->image();
    CHECK(copied.size() == expected);
    QGuiApplication::clipboard()->clear();
    window.hide();
}

#include "MenusAndViews_test.moc"
