// The advanced V-carve dialog against a real V-carve toolpath: the two tool blocks and their
// checks on OK (vee cutter, angle order, also with the pocket off), the shared depths and their
// bounds, the inlay wording, the hidden pocket options, the order of the setters, and what
// Cancel, Escape and closing leave.

#include "dialogs/toolpaths/AdvancedVCarveDialog.h"

#include "messagecapture.h"
#include "scopedhook.h"
#include "toolpathdialogsfixture.h"

#include "document/CADDoc.h"
#include "shell/QuarvelApp.h"
#include "toolpaths/kinds/AdvancedVCarveToolpath.h"

#include <doctest/doctest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <memory>

using namespace dialogtests;
using namespace tpdialogs;
using doctests::DocFixture;

namespace {

struct VCarve
{
    explicit VCarve(bool metric = true, const qvTool& vee = veeCutter(90.0),
                    const qvTool& pocket = endMill(6.0))
    {
        f.doc->setDisplayMM(metric);
        f.doc->ensureDefaultLayer();
        f.doc->addElementToActiveLayer(square);
        toolpath = std::dynamic_pointer_cast<AdvancedVCarveToolpath>(
            AdvancedVCarveToolpath::create(f.doc.get(), "vcarve-1"));
        // The cast gives null for any other toolpath type; REQUIRE stops here because everything
        // below dereferences it.
        REQUIRE(static_cast<bool>(toolpath));
        // This is a copy: the edits count only once setToolSettings hands it back. The pocket
        // block below works the same way.
        ToolSettings settings = toolpath->settings();
        settings.tool = vee;
        settings.start_depth = Parameter(std::string("0"));
        settings.end_depth = Parameter(std::string("3"));
        toolpath->setToolSettings(settings);
        ToolSettings pocketSettings = toolpath->pocketToolSettings();
        pocketSettings.tool = pocket;
        // Both blocks start with the same depths, 0 to 3, as the dialog has one pair of depth
        // fields for the two tools.
        pocketSettings.start_depth = settings.start_depth;
        pocketSettings.end_depth = settings.end_depth;
        toolpath->setPocketToolSettings(pocketSettings);
        // Known states for the three switches; tests that need others set them afterwards, before
        // opening the dialog.
        toolpath->setPocketEnabled(true);
        toolpath->setPocketFirst(true);
        toolpath->setInlayEnabled(false);
        toolpath->setName("Sign");
    }

    // Pairs a label with a reader for each property the dialog can set. The readers capture the
    // raw toolpath pointer, so the log must not outlive the fixture. The labels are what the order
    // test compares, so renaming one means changing its expected list as well.
    ChangeLog log()
    {
        AdvancedVCarveToolpath* t = toolpath.get();
        return ChangeLog(t, {{"vee", [t] { return text(t->settings()); }},
                             {"pocket", [t] { return text(t->pocketToolSettings()); }},
                             {"name", [t] { return t->name(); }},
                             {"pocketEnabled", [t] { return QString::number(t->pocketEnabled()); }},
                             {"pocketFirst", [t] { return QString::number(t->pocketFirst()); }},
                             {"inlay", [t] { return QString::number(t->inlayEnabled()); }},
                             {"selection", [t] { return text(t->selection()); }}});
    }

    // Declared first and so destroyed last: the toolpath and the square are released while the
    // document still exists.
    DocFixture f;
    // Initialised before the constructor body runs, which is why the body can already add it to
    // the layer.
    std::shared_ptr<DocElementEx> square = doctests::square(0, 0);
    std::shared_ptr<AdvancedVCarveToolpath> toolpath;
};

// The click is handled synchronously, so the checks, any message box and the setters have all run
// when this returns.
void pressOk(QDialog& dialog)
{
    child<QDialogButtonBox>(&dialog, "buttonBox")->button(QDialogButtonBox::Ok)->click();
}

} // namespace

TEST_CASE("V-carve dialog: filled from the toolpath; the pocket switch and inlay mode")
{
    VCarve v;
    v.toolpath->setInlayEnabled(true);
    AdvancedVCarveDialog dialog(nullptr, v.f.doc.get(), v.toolpath.get());
    CHECK(dialog.windowTitle() == "Advanced VCarve Toolpath");
    // The numbering runs against the fixture's argument order: tool 1 is the pocket's end mill,
    // tool 2 the vee cutter.
    CHECK(child<QLabel>(&dialog, "tool1Label")->text() == endMill(6.0).description());
    CHECK(child<QLabel>(&dialog, "tool2Label")->text() == veeCutter(90.0).description());
    CHECK(field(&dialog, "name")->text() == "Sign");
    CHECK(field(&dialog, "maxDepth")->text() == "3");
    CHECK(child<QLabel>(&dialog, "depthUnits")->text() == "mm");
    CHECK(child<QCheckBox>(&dialog, "pocketEnabled")->isChecked());
    CHECK(child<QCheckBox>(&dialog, "cutPocketsFirst")->isChecked());

    // Inlay plug mode changes only the words and the picture.
    auto* image = child<QLabel>(&dialog, "depthImageLabel");
    CHECK(child<QLabel>(&dialog, "startDepthLabel")->text() == "Plug Depth (D)");
    CHECK(child<QLabel>(&dialog, "maxDepthLabel")->text() == "Top Gap (S)");
    CHECK(image->text().contains(":/qml/images/inlay_depth@2x.png"));
    // Typed while the inlay wording is showing; the 4 must still be there after the mode is
    // switched off below.
    type(&dialog, "maxDepth", "4");
    child<QCheckBox>(&dialog, "inlayPlugMode")->setChecked(false);
    CHECK(child<QLabel>(&dialog, "startDepthLabel")->text() == "Starting Depth (S)");
    CHECK(child<QLabel>(&dialog, "maxDepthLabel")->text() == "Max Depth (D)");
    CHECK(image->text().contains(":/qml/images/cutdepth2@2x.png"));
    CHECK(field(&dialog, "maxDepth")->text() == "4");

    // The pocket switch enables the pocket tool's button, label and order, not itself.
    child<QCheckBox>(&dialog, "pocketEnabled")->setChecked(false);
    CHECK_FALSE(child<QPushButton>(&dialog, "selectTool1")->isEnabled());
    CHECK_FALSE(child<QLabel>(&dialog, "tool1Label")->isEnabled());
    CHECK_FALSE(child<QCheckBox>(&dialog, "cutPocketsFirst")->isEnabled());
    CHECK(child<QCheckBox>(&dialog, "pocketEnabled")->isEnabled());
    CHECK(child<QGroupBox>(&dialog, "pocketGroupBox")->isEnabled());

    // Both resources exist.
    CHECK_FALSE(QPixmap(":/qml/images/inlay_depth@2x.png").isNull());
    CHECK_FALSE(QPixmap(":/qml/images/cutdepth2@2x.png").isNull());
}

TEST_CASE("V-carve dialog: Cancel, Escape and closing the window change nothing")
{
    // Way 0 is Cancel, 1 is Escape and 2 is closing the window, each with a new fixture and
    // dialog.
    for (int way = 0; way < 3; ++way) {
        CAPTURE(way);
        VCarve v;
        CapturedBoxes boxes;
        ChangeLog log = v.log();
        ToolChoice tools(std::make_shared<qvTool>(veeCutter(60.0)), true);
        AdvancedVCarveDialog dialog(nullptr, v.f.doc.get(), v.toolpath.get());
        // A tool, a depth and both switches are changed first, so there are pending edits that
        // leaving the dialog must drop.
        click(&dialog, "selectTool2");
        type(&dialog, "maxDepth", "5");
        child<QCheckBox>(&dialog, "inlayPlugMode")->setChecked(true);
        child<QCheckBox>(&dialog, "pocketEnabled")->setChecked(false);
        // QDialog turns a close into a reject only while it is visible, so the third way needs the
        // dialog shown.
        dialog.show();
        if (way == 0)
            child<QDialogButtonBox>(&dialog, "buttonBox")->button(QDialogButtonBox::Cancel)->click();
        else if (way == 1)
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            dialog.close();
        CHECK(dialog.result() == QDialog::Rejected);
        CHECK(log.signalCount == 0);
        CHECK(boxes.boxes.isEmpty());
    }
}

TEST_CASE("V-carve dialog: the vee tool and the angle order are checked on OK, the pocket on or off")
{
    // One toolpath setup and the box OK should raise, written as title, colon and message; an
    // empty string means OK is accepted.
    struct Case
    {
        qvTool vee;
        qvTool pocket;
        bool pocketOn;
        const char* box;
    };
    const char* acute = "Error: Vee tool angle cannot be more acute than the pocket tool.";
    // A 60 degree vee with a 90 degree pocket tool is refused, while 90 with 60 and equal angles
    // pass. A 30 degree vee passes beside an end mill, which takes no part in the angle
    // comparison. The fifth row repeats the first with the pocket off and is still refused. In the
    // last two rows the vee slot holds an end mill, and that is the single error reported.
    const Case cases[] = {
        {veeCutter(60.0), veeCutter(90.0), true, acute},
        {veeCutter(90.0), veeCutter(60.0), true, ""},
        {veeCutter(90.0), veeCutter(90.0), true, ""},
        {veeCutter(30.0), endMill(6.0), true, ""},
        {veeCutter(60.0), veeCutter(90.0), false, acute},
        {endMill(3.0), endMill(6.0), true, "Error: 'Tool #2' must be a vee cutter"},
        {endMill(3.0), veeCutter(90.0), false, "Error: 'Tool #2' must be a vee cutter"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.vee.description());
        CAPTURE(c.pocket.description());
        CAPTURE(c.pocketOn);
        VCarve v(true, c.vee, c.pocket);
        // Overrides the fixture's enabled pocket before the dialog is filled.
        v.toolpath->setPocketEnabled(c.pocketOn);
        QList<QWidget*> parents;
        QStringList boxes;
        // This handler records the parent widget along with the text. It writes to the two lists
        // by reference, so they are declared before it and outlive it.
        tsupport::ScopedHook box(setMessageBoxHandler,
                                 [&](QWidget* parent, const QString& message, const QString& title) {
                                     parents << parent;
                                     boxes << title + ": " + message;
                                 });
        ChangeLog log = v.log();
        // A real parent makes the null check below meaningful: a box owned by the dialog's parent
        // would otherwise be null as well. Being declared first, it is also destroyed after the
        // dialog.
        QWidget window;
        AdvancedVCarveDialog dialog(&window, v.f.doc.get(), v.toolpath.get());
        pressOk(dialog);
        if (*c.box == 0) {
            CHECK(boxes.isEmpty());
            CHECK(dialog.result() == QDialog::Accepted);
            continue;
        }
        CHECK(boxes == QStringList{c.box});
        // Neither box is owned by the dialog.
        CHECK(parents == QList<QWidget*>{nullptr});
        // A refused OK leaves the dialog open, still with its initial result.
        CHECK(dialog.result() != QDialog::Accepted);
        CHECK(log.signalCount == 0);
    }
}

TEST_CASE("V-carve dialog: the depth bounds, inch ones derived from the millimetre ones")
{
    struct Case
    {
        bool metric;
        const char* field;
        const char* typed;
        const char* box;
    };
    // Bounds are inclusive: 0.01 and 10000 mm pass, 0 and 10000.01 do not. In inches 10000 / 25.4
    // is 393.7, rounded to 394, and 0.01 / 25.4 is about 0.0004, which becomes 0, so a maximum
    // depth of 0 is accepted there. A starting depth of 10000 passes beside the fixture's maximum
    // depth of 3, so the two are not compared with each other.
    const Case cases[] = {
        {true, "maxDepth", "0", "Error: 'Max Depth' must be between 0.010 and 10000.000 mm"},
        {true, "maxDepth", "0.01", ""},
        {false, "maxDepth", "0", ""},
        {true, "startDepth", "10000", ""},
        {true, "startDepth", "10000.01", "Error: 'Starting Depth' must be between 0.000 and 10000.000 mm"},
        {false, "startDepth", "394", ""},
        {false, "startDepth", "394.01", "Error: 'Starting Depth' must be between 0.000 and 394.000 in"},
        {false, "maxDepth", "394.01", "Error: 'Max Depth' must be between 0.000 and 394.000 in"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.metric);
        CAPTURE(c.field);
        CAPTURE(c.typed);
        VCarve v(c.metric);
        CapturedBoxes boxes;
        AdvancedVCarveDialog dialog(nullptr, v.f.doc.get(), v.toolpath.get());
        type(&dialog, c.field, c.typed);
        pressOk(dialog);
        if (*c.box == 0) {
            CHECK(boxes.boxes.isEmpty());
            CHECK(dialog.result() == QDialog::Accepted);
            continue;
        }
        CHECK(boxes.boxes == QStringList{c.box});
        // For a window, focusWidget names the child that last asked for focus, so this works
        // although the dialog was never shown.
        CHECK(dialog.focusWidget() == field(&dialog, c.field));
    }
}

TEST_CASE("V-carve dialog: accepted values reach the toolpath in order, both blocks with the same depths")
{
    VCarve v;
    CapturedBoxes boxes;
    ChangeLog log = v.log();
    VectorChoice vectors(true, ToolpathSelection{{v.square->id()}, {}});
    AdvancedVCarveDialog dialog(nullptr, v.f.doc.get(), v.toolpath.get());
    {
        // Each tool choice lives in its own block, so the first is gone before the second click
        // needs a different tool.
        ToolChoice pocket(std::make_shared<qvTool>(endMill(3.0)), true);
        click(&dialog, "selectTool1");
    }
    {
        ToolChoice vee(std::make_shared<qvTool>(veeCutter(60.0)), true);
        click(&dialog, "selectTool2");
    }
    type(&dialog, "startDepth", "0.5");
    type(&dialog, "maxDepth", "t/4");
    type(&dialog, "name", "Plaque");
    // All three switches end up opposite to the fixture's states; otherwise their setters would
    // have nothing to change and would be missing from the list below.
    child<QCheckBox>(&dialog, "pocketEnabled")->setChecked(false);
    child<QCheckBox>(&dialog, "cutPocketsFirst")->setChecked(false);
    child<QCheckBox>(&dialog, "inlayPlugMode")->setChecked(true);
    click(&dialog, "contourButton");
    CHECK(vectors.closedOnly == QList<bool>{true});
    // Picking tools and vectors stays inside the dialog until OK.
    CHECK(log.signalCount == 0);

    pressOk(dialog);
    CHECK(boxes.boxes.isEmpty());
    CHECK(dialog.result() == QDialog::Accepted);
    // The order is part of the contract: both tool blocks first, then the name, the switches and
    // the selection.
    CHECK(log.changes ==
          QStringList{"vee", "pocket", "name", "pocketEnabled", "pocketFirst", "inlay", "selection"});
    const ToolSettings vee = v.toolpath->settings();
    const ToolSettings pocket = v.toolpath->pocketToolSettings();
    // The tool stores half the included angle: a 60 degree cutter reads back as 30.
    CHECK(vee.tool.angle() == 30.0);
    CHECK(pocket.tool.diameter() == 3.0);
    // The stepover came with the newly chosen tool, 1.5 being half of the 3 mm diameter; the test
    // never typed one.
    CHECK(pocket.stepover == 1.5);
    CHECK(vee.stepover == 0.2);
    for (const ToolSettings* block : {&vee, &pocket}) {
        // A plain number is stored in formatted form, 0.5 as 0.500, while an expression keeps its
        // text and can be evaluated again later.
        CHECK(block->start_depth.getString() == "0.500");
        CHECK(block->end_depth.getString() == "t/4");
    }
    // The depth is remembered as the expression too, not as its value.
    CHECK(QuarvelApp::instance()->settings()->value("lastCutDepth").toString() == "t/4");

    // OK without edits afterwards sets nothing again.
    ChangeLog none = v.log();
    AdvancedVCarveDialog again(nullptr, v.f.doc.get(), v.toolpath.get());
    pressOk(again);
    // Filling the fields and reading them back must give equal values, the expression included, or
    // an untouched OK would count as a change.
    CHECK(none.signalCount == 0);
}

TEST_CASE("V-carve dialog: a vee cutter as pocket tool is asked about; No keeps the previous tool")
{
    for (const bool yes : {false, true}) {
        CAPTURE(yes);
        VCarve v;
        AnsweredQuestions answers(yes);
        ToolChoice tools(std::make_shared<qvTool>(veeCutter(90.0, 9)), true);
        AdvancedVCarveDialog dialog(nullptr, v.f.doc.get(), v.toolpath.get());
        click(&dialog, "selectTool1");
        // Stops the test here if nothing was asked, since front() on an empty list is undefined.
        REQUIRE(answers.questions.size() == 1);
        CHECK(answers.questions.front().text == "Bad Tool Selected");
        CHECK(answers.questions.front().informativeText ==
              "Using a V-cutter for pocketing can lead to very inefficient toolpaths.\nWould you like to "
              "continue?");
        CHECK(child<QLabel>(&dialog, "tool1Label")->text() ==
              (yes ? veeCutter(90.0, 9).description() : endMill(6.0).description()));
        // OK passes in the yes round because the fixture's vee is also 90 degrees; a wider pocket
        // cutter would fail the angle check.
        pressOk(dialog);
        CHECK(v.toolpath->pocketToolSettings().tool.isVee() == yes);
        // Not asked for a flat tool.
        ToolChoice flat(std::make_shared<qvTool>(endMill(2.0)), true);
        // In the yes round the toolpath already holds a vee cutter for the pocket, so this also
        // shows that opening the dialog on one asks nothing.
        AdvancedVCarveDialog other(nullptr, v.f.doc.get(), v.toolpath.get());
        click(&other, "selectTool1");
        CHECK(answers.questions.size() == 1);
    }
}

TEST_CASE("V-carve dialog: editing hides the pocket options, which keep their states")
{
    VCarve v;
    // Both switches are turned off, against the fixture's states, so that an OK which ignored the
    // hidden boxes and assumed they were on would show up in the log.
    v.toolpath->setPocketEnabled(false);
    v.toolpath->setPocketFirst(false);
    ChangeLog log = v.log();
    AdvancedVCarveDialog dialog(nullptr, v.f.doc.get(), v.toolpath.get());
    dialog.hidePocketOptions();
    // A child reports itself visible only when its window is shown, so without this the hidden
    // checks would pass for the wrong reason.
    dialog.show();
    CHECK_FALSE(child<QCheckBox>(&dialog, "pocketEnabled")->isVisible());
    CHECK_FALSE(child<QCheckBox>(&dialog, "cutPocketsFirst")->isVisible());
    CHECK(child<QGroupBox>(&dialog, "pocketGroupBox")->isVisible());
    pressOk(dialog);
    CHECK(log.signalCount == 0);

    AdvancedVCarveDialog noPocket(nullptr, v.f.doc.get(), v.toolpath.get());
    noPocket.hidePocketOptions();
    noPocket.hidePocket();
    noPocket.show();
    CHECK_FALSE(child<QGroupBox>(&noPocket, "pocketGroupBox")->isVisible());
    pressOk(noPocket);
    // The same log covers both dialogs, so zero here means neither OK set anything.
    CHECK(log.signalCount == 0);
}
