// The toolpath editing pane: what each of the six kinds shows, OK's checks in their order and
// bounds (hidden fields skipped, members read before a refusal kept), Cancel, the offset combo,
// the vector read-out and its prompt, the stock links and the tool dialog of the Edit button.

#include "dialogs/toolpaths/EditToolpathPane.h"
#include "dialogs/toolpaths/SelectionPrompt.h"
#include "dialogs/toolpaths/ToolpathEditToolDialog.h"

#include "dialogsfixture.h"
#include "scopedhook.h"

#include "toolpaths/IToolpath.h"

#include <doctest/doctest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

using namespace dialogtests;
using doctests::DocFixture;

namespace {

// Exercises the toolpath pane alone, without a window or a command. Each kind selects a set of
// hide and show calls, and the Pane fixture applies them, fills the members and has them shown in
// the fields. The tests then type into child widgets found by object name, click the buttons and
// compare the pane's members, its end signal and the captured message boxes. The document's
// display units and the pane's metric flag have to agree, so the fixture sets both from one
// argument. Scripted answers stand in for the selection prompt and the tool dialog.
enum class Kind
{
    Contour,
    Pocket,
    Facing,
    Finish3D,
    Rough3D,
    Texture
};

// What each toolpath command does to the pane before setToolpath.
void configure(EditToolpathPane& pane, Kind kind)
{
    // The ramp group and the direction row start hidden and have to be shown; the other parts
    // start visible and are hidden. A kind that leaves out a hide call therefore shows that part.
    switch (kind) {
    case Kind::Contour:
        pane.setTitle("Contour Toolpath");
        pane.hideAngle();
        pane.hideRest();
        pane.hideTextureFields();
        pane.showRamp();
        pane.showDirection();
        // Read when the Edit button opens the tool dialog: the stepover field is then left out.
        // The last test checks it.
        pane.toolDialogStepover = false;
        pane.toolDialogZeroRpm = true;
        break;
    // The only kind that keeps the rest machining group. With the whole settings group hidden,
    // rows such as the stepover are out of sight as well.
    case Kind::Pocket:
        pane.setTitle("Pocket Toolpath");
        pane.hideAngle();
        pane.hideStockToLeave();
        pane.hideTextureFields();
        pane.hideOffset();
        pane.hideTabs();
        pane.hideToolpathSettings();
        pane.showRamp();
        break;
    case Kind::Facing:
        pane.setTitle("Facing Toolpath");
        pane.hideStockToLeave();
        pane.hideTextureFields();
        pane.hideOffset();
        pane.hideTabs();
        pane.hideRest();
        break;
    case Kind::Finish3D:
        pane.setTitle("3D Finishing Toolpath");
        pane.hideRest();
        pane.hideTabs();
        pane.hideDepth();
        pane.hideOffset();
        pane.hideTextureFields();
        // Leaves the depth per pass out of the tool dialog, as this kind has no depth group
        // either.
        pane.toolDialogDepthPerPass = false;
        break;
    case Kind::Rough3D:
        pane.setTitle("3D Roughing Toolpath");
        pane.hideAngle();
        pane.hideRest();
        pane.hideTabs();
        pane.hideDepth();
        pane.hideOffset();
        pane.hideTextureFields();
        break;
    // The only kind that does not call hideTextureFields, so the stepover, length and overlap rows
    // stay visible.
    case Kind::Texture:
        pane.setTitle("Texture Toolpath");
        pane.hideStockToLeave();
        pane.hideRest();
        pane.hideTabs();
        pane.hideOffset();
        break;
    }
}

// Only the diameter varies, so two calls with the same diameter describe the same tool. The field
// test relies on this when it compares the label with a freshly built tool's description.
qvTool endMill(double diameter)
{
    qvTool tool;
    tool.setType(qvTool::EndMill);
    tool.setNumber(2);
    tool.setDiameter(diameter);
    tool.setSlotFeedrate(1200.0);
    tool.setPlungerate(300.0);
    tool.setSlotRpm(16000);
    tool.setSlotDepth(2.0);
    return tool;
}

// The commands fill the pane in the document's own display units.
CADDoc* withUnits(CADDoc* doc, bool metric)
{
    // Called from Pane's initialiser list, so the units are already set when the pane's
    // constructor receives the document.
    doc->setDisplayMM(metric);
    return doc;
}

// A configured pane, filled and shown in its fields the way the commands do it.
struct Pane
{
    // The order matters: the kind's configuration, then defaults that pass OK's checks, then the
    // test's own fill, which may override them, and last setToolpath, which carries the members
    // into the fields. A member set after that would not show.
    Pane(CADDoc* doc, Kind kind, bool metric = true, std::function<void(EditToolpathPane&)> fill = {})
        : pane(nullptr, withUnits(doc, metric))
    {
        configure(pane, kind);
        pane.metric = metric;
        pane.toolSettings.tool = endMill(6.0);
        pane.toolSettings.speeds.feedrate = 1000.0;
        pane.toolSettings.speeds.plungerate = 300.0;
        pane.toolSettings.speeds.rpm = 16000;
        // Depths are kept as text, so that an expression such as "t/2" can stand where a number
        // does.
        pane.toolSettings.end_depth = Parameter(std::string("6"));
        pane.stockTop = 0.0;
        // Half an inch in millimetres; the stock link test expects it back as 0.5000.
        pane.stockBottom = 12.7;
        // The value 1 belongs to the offset combo's first row.
        pane.offsetDirection = 1;
        if (fill)
            fill(pane);
        pane.setToolpath();
    }

    // A missing widget ends the test case here, so callers can use the result without a null
    // check. The name is the widget's object name and has to match exactly, including case.
    template <class T> T* child(const char* name)
    {
        T* widget = pane.findChild<T*>(name);
        REQUIRE_MESSAGE(widget != nullptr, name);
        return widget;
    }
    QLineEdit* edit(const char* name) { return child<QLineEdit>(name); }
    // The modified flag is raised after setText, which clears it. The untouched fields test shows
    // the other side: fields that nobody typed in give back their members unchanged.
    void type(const char* name, const QString& text)
    {
        QLineEdit* e = edit(name);
        e->setText(text);
        e->setModified(true);
    }
    // The click is handled before this returns, so the members, boxes and signals can be checked
    // on the next line.
    void clickOk() { child<QPushButton>("okButton")->click(); }

    EditToolpathPane pane;
};

// The three groupBox names are visible for every kind; the other groups depend on the
// configuration.
const char* const kGroups[] = {"groupBox_2", "groupBox_3", "depthGroupBox", "groupToolpathSettings",
                               "rampBox",    "restBox",    "tabGroupBox",   "groupBox"};
// Each settings row: field, label, units label (null when the row has none).
struct Row
{
    // The field's name also stands for the whole row in the sets of shown parts.
    const char* field;
    const char* label;
    const char* units;
};
// These are exact object names, so odd spellings such as "stockToleaveUnits" have to stay as they
// are or the lookup returns null.
const Row kRows[] = {{"stepover", "stepoverLabel", "stepoverUnits"},
                     {"stepoverVariation", "stepoverVariationLabel", "stepoverVariationUnits"},
                     {"minLength", "minLengthLabel", "minLengthUnits"},
                     {"maxLength", "maxLengthLabel", "maxLengthUnits"},
                     {"minOverlap", "minOverlapLabel", "minOverlapUnits"},
                     {"maxOverlap", "maxOverlapLabel", "maxOverlapUnits"},
                     {"offsetCombo", "offsetLabel", nullptr},
                     {"angle", "angleLabel", nullptr},
                     {"stockToLeave", "stockToLeaveLabel", "stockToleaveUnits"},
                     {"direction_", "directionLabel_", nullptr}};

// Visibility is asked relative to the pane, because the pane itself is never shown and isVisible
// would be false throughout. A field inside a hidden group counts as hidden, even if nobody hid
// the field itself.
QSet<QString> shownParts(EditToolpathPane& pane)
{
    QSet<QString> shown;
    for (const char* name : kGroups) {
        QWidget* w = pane.findChild<QWidget*>(name);
        REQUIRE_MESSAGE(w != nullptr, name);
        if (w->isVisibleTo(&pane))
            shown << name;
    }
    for (const Row& row : kRows) {
        QWidget* field = pane.findChild<QWidget*>(row.field);
        QWidget* label = pane.findChild<QWidget*>(row.label);
        REQUIRE(field);
        REQUIRE(label);
        // A row shows or hides whole.
        CHECK_MESSAGE(field->isVisibleTo(&pane) == label->isVisibleTo(&pane), row.field);
        // Rows without a units label have null here and skip the comparison.
        if (row.units)
            CHECK_MESSAGE(pane.findChild<QWidget*>(row.units)->isVisibleTo(&pane) ==
                              field->isVisibleTo(&pane),
                          row.units);
        if (field->isVisibleTo(&pane))
            shown << row.field;
    }
    return shown;
}

QSet<QString> setOf(std::initializer_list<const char*> names)
{
    QSet<QString> out;
    for (const char* n : names)
        out << n;
    return out;
}

// Scripted answers in place of the commands' selection prompt; each call is recorded.
struct ScriptedPrompt
{
    // The prompt is replaced as soon as the object is built and stays so for its lifetime. The
    // answer may edit the selection, and its return value says whether the user went on (true) or
    // cancelled (false).
    explicit ScriptedPrompt(std::function<bool(ToolpathSelection&)> answer)
        : answer(std::move(answer)),
          prompt(setSelectionPrompt, [this](QWidget* parent, CADDoc* doc, ToolpathSelection& s, bool closed) {
              parents << parent;
              docs << doc;
              closedOnly << closed;
              // The member is named through this because a plain "answer" would mean the
              // constructor's parameter, which the lambda does not capture.
              return this->answer(s);
          })
    {}
    // The installed lambda holds this object's address, so a copy would still record into the
    // original.
    ScriptedPrompt(const ScriptedPrompt&) = delete;
    ScriptedPrompt& operator=(const ScriptedPrompt&) = delete;

    std::function<bool(ToolpathSelection&)> answer;
    QList<QWidget*> parents;
    QList<CADDoc*> docs;
    QList<bool> closedOnly;
    // Declared last so that it is built after the answer and lists its lambda uses, and destroyed
    // before them.
    tsupport::ScopedHook<SelectionPrompt> prompt;
};

} // namespace

TEST_CASE("toolpath pane: each kind shows the groups and rows of its configuration")
{
    DocFixture f;
    const QSet<QString> always = setOf({"groupBox_2", "groupBox_3", "groupBox"});
    struct Case
    {
        Kind kind;
        const char* title;
        QSet<QString> shown;
    };
    // Each expected set is complete: a part too many fails the comparison just as a missing one
    // does.
    const std::vector<Case> cases = {
        {Kind::Contour, "Contour Toolpath",
         always + setOf({"depthGroupBox", "groupToolpathSettings", "offsetCombo", "stockToLeave",
                         "direction_", "rampBox", "tabGroupBox"})},
        {Kind::Pocket, "Pocket Toolpath", always + setOf({"depthGroupBox", "rampBox", "restBox"})},
        {Kind::Facing, "Facing Toolpath",
         always + setOf({"depthGroupBox", "groupToolpathSettings", "angle"})},
        {Kind::Finish3D, "3D Finishing Toolpath",
         always + setOf({"groupToolpathSettings", "angle", "stockToLeave"})},
        {Kind::Rough3D, "3D Roughing Toolpath", always + setOf({"groupToolpathSettings", "stockToLeave"})},
        {Kind::Texture, "Texture Toolpath",
         always + setOf({"depthGroupBox", "groupToolpathSettings", "stepover", "stepoverVariation",
                         "minLength", "maxLength", "minOverlap", "maxOverlap", "angle"})},
    };
    for (const Case& c : cases) {
        CAPTURE(c.title);
        Pane p(f.doc.get(), c.kind);
        CHECK(p.child<QLabel>("titleLabel")->text() == c.title);
        CHECK(p.child<QLabel>("titleLabel")->font().pointSize() == 20);
        const QSet<QString> shown = shownParts(p.pane);
        CHECK(shown == c.shown);
        // The plain comparison does not say which part is wrong, so the difference is taken both
        // ways and printed by name.
        if (shown != c.shown) {
            QStringList extra = (shown - c.shown).values();
            QStringList missing = (c.shown - shown).values();
            FAIL_CHECK("extra " << extra.join(",").toStdString() << " missing "
                                << missing.join(",").toStdString());
        }
        // The flag has to agree with what is on view; of these kinds only the contour shows the
        // offset row.
        CHECK(p.pane.offsetHidden == !shown.contains("offsetCombo"));
    }

    // A pane nobody configured: ramping and the direction row wait to be asked for.
    EditToolpathPane bare(nullptr, f.doc.get());
    // Neither configure nor setToolpath has run on this pane, so these checks see what
    // construction alone leaves visible.
    CHECK(bare.windowTitle() == "Form");
    CHECK_FALSE(bare.findChild<QWidget*>("rampBox")->isVisibleTo(&bare));
    CHECK_FALSE(bare.findChild<QWidget*>("direction_")->isVisibleTo(&bare));
    CHECK(bare.findChild<QWidget*>("restBox")->isVisibleTo(&bare));
}

TEST_CASE("toolpath pane: the fields show the members in the display units")
{
    DocFixture f;
    // Members hold millimetres, so a metric pane shows them unconverted, lengths with three
    // decimals and angles with one: 12.34 becomes "12.3".
    Pane mm(f.doc.get(), Kind::Contour, true, [](EditToolpathPane& p) {
        p.name = "Outline";
        p.toolSettings.stock_to_leave = 0.5;
        p.toolSettings.start_depth = Parameter(std::string("1.5"));
        p.toolSettings.end_depth = Parameter(std::string("t/2"));
        p.tabWidth = 12.7;
        p.climb = false;
        p.ignoreTabs = true;
        p.toolSettings.enable_ramping = true;
        p.toolSettings.ramp_angle = 12.34;
    });
    CHECK(mm.edit("name")->text() == "Outline");
    CHECK(mm.child<QLabel>("toolDescription")->text() == endMill(6.0).description());
    CHECK(mm.edit("startDepth")->text() == "1.5");
    // An expression is shown as its text, not as the depth it works out to.
    CHECK(mm.edit("maxDepth")->text() == "t/2");
    CHECK(mm.edit("stockToLeave")->text() == "0.500");
    CHECK(mm.edit("tabWidth")->text() == "12.700");
    CHECK(mm.edit("rampAngle")->text() == "12.3");
    CHECK(mm.child<QLabel>("units1")->text() == "mm");
    CHECK(mm.child<QLabel>("widthUnits")->text() == "mm");
    // Row 1 stands for climb being false.
    CHECK(mm.child<QComboBox>("direction_")->currentIndex() == 1);
    CHECK(mm.child<QCheckBox>("ignoreTabs")->isChecked());
    CHECK(mm.child<QGroupBox>("rampBox")->isChecked());
    CHECK(mm.child<QLabel>("label_7")->text() == "Degrees");

    // In inches lengths are divided by 25.4 and shown with four decimals, so 25.4 becomes
    // "1.0000". Percentages and angles are not converted, only rounded: 12.6 gives "13" and 45.06
    // gives "45.1".
    Pane in(f.doc.get(), Kind::Texture, false, [](EditToolpathPane& p) {
        p.minLength = 25.4;
        p.stepoverVariation = 12.6;
        p.toolSettings.angle = 45.06;
    });
    CHECK(in.edit("minLength")->text() == "1.0000");
    CHECK(in.edit("stepoverVariation")->text() == "13");
    CHECK(in.edit("angle")->text() == "45.1");
    CHECK(in.child<QLabel>("minLengthUnits")->text() == "in");
    CHECK(in.child<QLabel>("minOverlapUnits")->text() == "%");
}

TEST_CASE("toolpath pane: a pocket with depths 0 and 6 is accepted with the typed values")
{
    DocFixture f;
    CapturedBoxes boxes;
    // The stepover row is hidden for a pocket, so this value has to come through OK unchanged.
    Pane p(f.doc.get(), Kind::Pocket, true, [](EditToolpathPane& pane) { pane.toolSettings.stepover = 3.0; });
    QSignalSpy ended(&p.pane, &EditToolpathPane::endPane);
    p.type("startDepth", "0");
    p.type("maxDepth", "6");
    p.type("name", "Pocket 1");
    p.clickOk();
    CHECK(boxes.boxes.isEmpty());
    REQUIRE(ended.size() == 1);
    // The signal carries the same number that the pane keeps in accepted: 1 for OK, 0 for Cancel.
    CHECK(ended.at(0).at(0).toInt() == 1);
    CHECK(p.pane.accepted == 1);
    // Plain numbers are kept as millimetres with three decimals.
    CHECK(p.pane.toolSettings.start_depth.getString() == "0.000");
    CHECK(p.pane.toolSettings.end_depth.getString() == "6.000");
    CHECK(p.pane.name == "Pocket 1");
    CHECK(p.pane.toolSettings.tool.diameter() == 6.0);
    CHECK(p.pane.toolSettings.stepover == 3.0);
    // OK looks at no selection: empty lists pass.
    CHECK(p.pane.elementIds.isEmpty());
    CHECK(p.pane.layerIds.isEmpty());
}

TEST_CASE("toolpath pane: the depth order, compared by value, equal depths passing")
{
    DocFixture f;
    // With a thickness of 12 the expression t/2 is worth 6, which puts a start of 6 on the
    // boundary and 6.5 just past it.
    f.doc->setThickness(12.0);
    struct Case
    {
        const char* start;
        const char* max;
        bool accepted;
    };
    const Case cases[] = {
        {"3", "3", true}, {"4", "3", false}, {"0", "t/2", true}, {"6", "t/2", true}, {"6.5", "t/2", false}};
    for (const Case& c : cases) {
        CAPTURE(c.start);
        CAPTURE(c.max);
        // Boxes, pane and spy are new for each case, so one refusal cannot be counted in the next.
        CapturedBoxes boxes;
        Pane p(f.doc.get(), Kind::Pocket);
        QSignalSpy ended(&p.pane, &EditToolpathPane::endPane);
        p.type("startDepth", c.start);
        p.type("maxDepth", c.max);
        p.clickOk();
        if (c.accepted) {
            CHECK(boxes.boxes.isEmpty());
            CHECK(ended.size() == 1);
            // An expression is kept as typed.
            if (QString(c.max).startsWith('t'))
                CHECK(p.pane.toolSettings.end_depth.getString() == c.max);
        } else {
            CHECK(boxes.boxes == QStringList{"Error: Max Depth must be greater than Start Depth"});
            CHECK(ended.isEmpty());
            CHECK(p.pane.accepted == 0);
            // A refusal moves the focus to the offending field and selects its text, so typing
            // replaces it. focusWidget gives the pane's focus child even though the pane is not on
            // screen.
            CHECK(p.pane.focusWidget() == p.edit("maxDepth"));
            CHECK(p.edit("maxDepth")->selectedText() == c.max);
        }
    }
}

TEST_CASE("toolpath pane: OK's bounds per field and units, both sides of each")
{
    DocFixture f;
    struct Case
    {
        Kind kind;
        bool metric;
        const char* field;
        const char* text;
        const char* box; // empty when accepted
    };
    // The limits themselves are accepted, as 25, 0.001, 500 and 90 show. Inch limits are round
    // numbers of their own, not conversions: the stepover ends at 100 mm but at 4 in. Percentages
    // and angles have no unit, so their messages end in a blank that the expected text must keep.
    const Case cases[] = {
        // Stock to leave may be negative beside an offset, not on the 3D kinds.
        {Kind::Contour, true, "stockToLeave", "-5", ""},
        {Kind::Contour, true, "stockToLeave", "-20.5",
         "'Stock To Leave' must be between -20.000 and 20.000 mm"},
        {Kind::Rough3D, true, "stockToLeave", "-5", "'Stock to Leave' must be between 0.000 and 25.000 mm"},
        {Kind::Rough3D, true, "stockToLeave", "25", ""},
        {Kind::Finish3D, false, "stockToLeave", "1.01",
         "'Stock to Leave' must be between 0.000 and 1.000 in"},
        {Kind::Texture, false, "stepover", "0.0005", "'Stepover' must be between 0.001 and 4.000 in"},
        {Kind::Texture, false, "stepover", "0.001", ""},
        {Kind::Texture, true, "stepover", "0.009", "'Stepover' must be between 0.010 and 100.000 mm"},
        {Kind::Texture, true, "minLength", "0.4", "'Min Length' must be between 0.500 and 500.000 mm"},
        {Kind::Texture, true, "maxOverlap", "500", ""},
        {Kind::Texture, true, "maxOverlap", "501", "'Max Overlap' must be between 0.000 and 500.000 "},
        {Kind::Texture, true, "angle", "180.5", "'Angle' must be between 0.000 and 180.000 "},
        {Kind::Contour, true, "tabWidth", "0.09", "'Tab Width' must be between 0.100 and 100.000 mm"},
        {Kind::Contour, false, "tabHeight", "4.01", "'Tab Height' must be between 0.010 and 4.000 in"},
        {Kind::Pocket, true, "maxDepth", "1000.5", "'Max Depth' must be between 0.000 and 1000.000 mm"},
        {Kind::Pocket, false, "maxDepth", "30", ""},
        {Kind::Pocket, true, "startDepth", "-1", "'Start Depth' must be between 0.000 and 1000.000 mm"},
        {Kind::Pocket, true, "restDiameter_", "0.2", "'Rest Diameter' must be between 0.250 and 50.000 mm"},
        {Kind::Contour, true, "rampAngle", "90", ""},
        {Kind::Contour, true, "rampAngle", "90.5", "'Ramp Angle' must be between 0.000 and 90.000 "},
    };
    for (const Case& c : cases) {
        CAPTURE(c.field);
        CAPTURE(c.text);
        CAPTURE(c.metric);
        f.doc->setDisplayMM(c.metric);
        CapturedBoxes boxes;
        // Rest machining and ramping are switched on because OK skips their fields when they are
        // off, and the bad rest diameter and ramp angle would then pass.
        Pane p(f.doc.get(), c.kind, c.metric, [](EditToolpathPane& pane) {
            pane.restEnabled = true;
            pane.toolSettings.enable_ramping = true;
            pane.toolSettings.end_depth = Parameter(std::string("6"));
        });
        QSignalSpy ended(&p.pane, &EditToolpathPane::endPane);
        p.type(c.field, c.text);
        p.clickOk();
        const QString box = c.box;
        if (box.isEmpty()) {
            CHECK(boxes.boxes.isEmpty());
            CHECK(ended.size() == 1);
        } else {
            // Exactly one box is expected: OK stops at the first field it refuses and does not end
            // the pane.
            CHECK(boxes.boxes == QStringList{"Error: " + box});
            CHECK(ended.isEmpty());
            CHECK(p.pane.focusWidget() == p.edit(c.field));
        }
    }
}

TEST_CASE("toolpath pane: hidden and switched-off fields are skipped, whatever they hold")
{
    DocFixture f;
    CapturedBoxes boxes;
    // doctest runs the test case again from the top for each subcase, so the document and the box
    // list start fresh.
    SUBCASE("hidden by the kind")
    {
        Pane p(f.doc.get(), Kind::Pocket, true, [](EditToolpathPane& pane) { pane.tabWidth = 6.0; });
        // Not even a number, yet accepted, because a pocket does not show this row. The other
        // typed values are out of range and are passed over in the same way.
        p.type("stepover", "abc");
        p.type("tabWidth", "-3");
        p.type("stockToLeave", "99");
        p.type("angle", "999");
        p.clickOk();
        INFO(boxes.boxes.join("; ").toStdString());
        CHECK(boxes.boxes.isEmpty());
        CHECK(p.pane.accepted == 1);
        // The fill did not set this one; 3.0 is the settings' own default and shows that the typed
        // text was not read.
        CHECK(p.pane.toolSettings.stepover == 3.0);
        CHECK(p.pane.tabWidth == 6.0);
        CHECK(p.pane.toolSettings.angle == 0.0);
    }
    SUBCASE("ramping off, tabs ignored, rest machining off")
    {
        Pane c(f.doc.get(), Kind::Contour);
        c.child<QGroupBox>("rampBox")->setChecked(false);
        // Ignoring tabs takes both tab fields out of the checks. With tabs in use, a width of 0
        // would be refused, as the lower limit is 0.1 mm.
        c.child<QCheckBox>("ignoreTabs")->setChecked(true);
        c.type("rampAngle", "400");
        c.type("tabWidth", "0");
        c.type("tabHeight", "0");
        c.clickOk();
        CHECK(boxes.boxes.isEmpty());
        CHECK(c.pane.accepted == 1);
        CHECK_FALSE(c.pane.toolSettings.enable_ramping);
        CHECK(c.pane.ignoreTabs);
        // The default angle is still there; the typed 400 was neither refused nor stored.
        CHECK(c.pane.toolSettings.ramp_angle == 20.0);

        // Rest machining starts switched on, so that clearing the box is a real change which OK
        // has to carry back into the member.
        Pane p(f.doc.get(), Kind::Pocket, true, [](EditToolpathPane& pane) { pane.restEnabled = true; });
        p.child<QGroupBox>("restBox")->setChecked(false);
        p.type("restDiameter_", "0");
        p.clickOk();
        CHECK(boxes.boxes.isEmpty());
        CHECK_FALSE(p.pane.restEnabled);
        // The default diameter is left alone, since the field is not read while the box is off.
        CHECK(p.pane.restDiameter == 6.35);
    }
}

TEST_CASE("toolpath pane: a refusal keeps what was read before it and stops at the first field")
{
    DocFixture f;
    CapturedBoxes boxes;
    Pane p(f.doc.get(), Kind::Texture);
    QSignalSpy ended(&p.pane, &EditToolpathPane::endPane);
    // The typed values follow the order of OK's reading: the variation and the minimum overlap are
    // good, the maximum overlap is the first bad one. The length of 0 is also out of range but
    // comes later, so it causes no box yet.
    p.type("stepoverVariation", "40");
    p.type("minOverlap", "20");
    p.type("maxOverlap", "600");
    p.type("minLength", "0");
    p.type("name", "never read");
    p.clickOk();
    CHECK(boxes.boxes == QStringList{"Error: 'Max Overlap' must be between 0.000 and 500.000 "});
    CHECK(ended.isEmpty());
    CHECK(p.pane.stepoverVariation == 40.0);
    CHECK(p.pane.minOverlap == 20.0);
    // The refused value is not stored; the member keeps its default of 25 while the two read
    // before it have already changed.
    CHECK(p.pane.maxOverlap == 25.0);
    CHECK(p.pane.minLength == 1.0);
    CHECK(p.pane.name.isEmpty());

    // The next OK starts again at the top.
    p.type("maxOverlap", "60");
    p.clickOk();
    // The second pass accepts 60 and gets as far as the length, whose 0 is below 0.5. The list
    // still holds the first refusal, hence last().
    CHECK(boxes.boxes.last() == "Error: 'Min Length' must be between 0.500 and 500.000 mm");
    CHECK(p.pane.maxOverlap == 60.0);
    CHECK(ended.isEmpty());
}

TEST_CASE("toolpath pane: untouched fields give back exactly what was filled in")
{
    DocFixture f;
    f.doc->setDisplayMM(false);
    CapturedBoxes boxes;
    const Parameter start(std::string("0.3"));
    // These lengths do not survive rounding in inches. With four decimals, 0.3 mm would show as
    // 0.0118 in and read back as 0.29972 mm, so the exact comparisons below fail if OK reads
    // fields nobody edited.
    Pane p(f.doc.get(), Kind::Contour, false, [&](EditToolpathPane& pane) {
        pane.toolSettings.stock_to_leave = 0.3;
        pane.tabWidth = 5.0;
        pane.tabHeight = 3.0;
        pane.toolSettings.start_depth = start;
        pane.toolSettings.end_depth = Parameter(std::string("t"));
        pane.offsetDirection = -1;
    });
    p.clickOk();
    CHECK(boxes.boxes.isEmpty());
    CHECK(p.pane.toolSettings.stock_to_leave == 0.3);
    CHECK(p.pane.tabWidth == 5.0);
    CHECK(p.pane.tabHeight == 3.0);
    CHECK(p.pane.toolSettings.start_depth.getString() == start.getString());
    CHECK(p.pane.toolSettings.end_depth.getString() == "t");
    // The side makes the trip through the combo: -1 selects row 1, and OK turns row 1 back into
    // -1.
    CHECK(p.pane.offsetDirection == -1);
    CHECK(p.pane.climb);
}

TEST_CASE("toolpath pane: Cancel ends with 0 and reads nothing")
{
    DocFixture f;
    CapturedBoxes boxes;
    Pane p(f.doc.get(), Kind::Contour);
    QSignalSpy ended(&p.pane, &EditToolpathPane::endPane);
    // This would not parse and the stock value is far out of range, so the empty box list shows
    // that Cancel runs no checks at all.
    p.type("startDepth", "nonsense(");
    p.type("stockToLeave", "-999");
    p.type("name", "typed");
    p.child<QPushButton>("cancelButton")->click();
    CHECK(boxes.boxes.isEmpty());
    REQUIRE(ended.size() == 1);
    CHECK(ended.at(0).at(0).toInt() == 0);
    CHECK(p.pane.accepted == 0);
    CHECK(p.pane.name.isEmpty());
    // The default, not the typed -999.
    CHECK(p.pane.toolSettings.stock_to_leave == 0.5);
}

TEST_CASE("toolpath pane: the offset combo sets the direction and greys what needs a side")
{
    DocFixture f;
    CapturedBoxes boxes;
    // Direction 0 is the combo's third row. With no side chosen, the cutting direction and the
    // stock to leave are disabled.
    Pane p(f.doc.get(), Kind::Contour, true, [](EditToolpathPane& pane) { pane.offsetDirection = 0; });
    auto* combo = p.child<QComboBox>("offsetCombo");
    auto* direction = p.child<QComboBox>("direction_");
    CHECK(combo->currentIndex() == 2);
    CHECK_FALSE(direction->isEnabled());
    CHECK_FALSE(p.edit("stockToLeave")->isEnabled());

    // Created after the pane was filled, so it counts only the changes made below.
    QSignalSpy changed(&p.pane, &EditToolpathPane::offsetDirectionChanged);
    combo->setCurrentIndex(1);
    CHECK(p.pane.offsetDirection == -1);
    CHECK(direction->isEnabled());
    CHECK(p.child<QLabel>("stockToLeaveLabel")->isEnabled());
    combo->setCurrentIndex(2);
    CHECK(p.pane.offsetDirection == 0);
    CHECK_FALSE(p.child<QLabel>("directionLabel_")->isEnabled());
    combo->setCurrentIndex(0);
    CHECK(p.pane.offsetDirection == 1);
    // Each of the three steps moves to a different row and gives one signal, carrying the new
    // direction and not the row number.
    REQUIRE(changed.size() == 3);
    CHECK(changed.at(0).at(0).toInt() == -1);
    CHECK(changed.at(1).at(0).toInt() == 0);
    CHECK(changed.at(2).at(0).toInt() == 1);

    // OK maps the rows back: 0, 1, 2 give 1, -1, 0.
    combo->setCurrentIndex(1);
    p.clickOk();
    CHECK(p.pane.offsetDirection == -1);

    // Filling the pane announces a side that differs from the combo's first row.
    EditToolpathPane inside(nullptr, f.doc.get());
    // The spy has to exist before setToolpath, which is what sends the signal. The combo starts on
    // row 0, so -1 moves it to row 1; a direction of 1 would leave the row as it is.
    QSignalSpy filled(&inside, &EditToolpathPane::offsetDirectionChanged);
    inside.offsetDirection = -1;
    inside.setToolpath();
    REQUIRE(filled.size() == 1);
    CHECK(filled.at(0).at(0).toInt() == -1);
}

TEST_CASE("toolpath pane: the vector read-out counts elements or the layers' vectors")
{
    DocFixture f;
    Layer a = doctests::layerNamed("A");
    Layer b = doctests::layerNamed("B");
    f.doc->setLayers({a, b});
    // New elements go to the active layer, so it is switched between the additions: A gets one
    // square and B gets two.
    f.doc->setActiveLayer(a.uuid);
    f.doc->addElementToActiveLayer(doctests::square(0, 0));
    f.doc->setActiveLayer(b.uuid);
    f.doc->addElementToActiveLayer(doctests::square(20, 0));
    f.doc->addElementToActiveLayer(doctests::square(40, 0));
    const QString firstId = f.doc->elements().front()->id();

    struct Case
    {
        QStringList elements;
        QStringList layers;
        QString text;
        bool selectCurrent;
    };
    // With elements, the listed ids are counted without looking them up, so the unknown "x" still
    // makes 2. With layers, their vectors are added up, 1 + 2 = 3, while the text names only the
    // first layer.
    const std::vector<Case> cases = {
        {{firstId}, {}, "1 Vector selected", true},
        {{}, {}, "0 Vectors selected", true},
        {{firstId, "x"}, {}, "2 Vectors selected", true},
        {{}, {a.uuid, b.uuid}, "3 Vectors from layer \"A\"", false},
        {{}, {a.uuid}, "1 Vector from layer \"A\"", false},
    };
    for (const Case& c : cases) {
        CAPTURE(c.text);
        Pane p(f.doc.get(), Kind::Contour, true, [&](EditToolpathPane& pane) {
            pane.elementIds = c.elements;
            pane.layerIds = c.layers;
        });
        CHECK(p.child<QLabel>("vectorLabel")->text() == c.text);
        // The button goes with a list of elements, even an empty one, and is hidden when the
        // choice is by layer.
        CHECK(p.child<QPushButton>("selectCurrent")->isVisibleTo(&p.pane) == c.selectCurrent);
    }
}

TEST_CASE("toolpath pane: Change Vectors takes the prompt's choice, a cancel keeps the lists")
{
    DocFixture f;
    Layer a = doctests::layerNamed("A");
    Layer b = doctests::layerNamed("B");
    f.doc->setLayers({a, b});
    f.doc->setActiveLayer(b.uuid);
    f.doc->addElementToActiveLayer(doctests::square(0, 0));
    f.doc->addElementToActiveLayer(doctests::square(20, 0));
    Pane p(f.doc.get(), Kind::Pocket, true,
           [](EditToolpathPane& pane) { pane.elementIds = QStringList{"e1"}; });

    {
        // The inner block ends this script before the next one is installed, so the two hooks do
        // not overlap.
        ScriptedPrompt cancel([](ToolpathSelection&) { return false; });
        p.child<QPushButton>("changeVectors")->click();
        // Required first: without it the unchanged lists below could just mean that the prompt was
        // not asked.
        REQUIRE(cancel.parents.size() == 1);
        CHECK(p.pane.elementIds == QStringList{"e1"});
        CHECK_FALSE(p.pane.vectorsChanged);
        CHECK(p.child<QLabel>("vectorLabel")->text() == "1 Vector selected");
    }

    ScriptedPrompt byLayer([&](ToolpathSelection& s) {
        s.elementIds.clear();
        // Despite its name the list holds layer uuids; the read-out turns the uuid into the name
        // "B".
        s.layerNames = QStringList{b.uuid};
        return true;
    });
    p.child<QPushButton>("changeVectors")->click();
    REQUIRE(byLayer.parents.size() == 1);
    CHECK(byLayer.parents.front() == &p.pane);
    CHECK(byLayer.docs.front() == f.doc.get());
    CHECK(byLayer.closedOnly.front() == false);
    CHECK(p.child<QLabel>("vectorLabel")->text() == "2 Vectors from layer \"B\"");
    CHECK_FALSE(p.child<QPushButton>("selectCurrent")->isVisibleTo(&p.pane));
    // A command can read this flag to decide whether to store the selection again, as the probe
    // command in the window test does, so a cancelled prompt must leave it false.
    CHECK(p.pane.vectorsChanged);
    CHECK(p.pane.elementIds.isEmpty());
    CHECK(p.pane.layerIds == QStringList{b.uuid});
}

TEST_CASE("toolpath pane: Select Current Vectors selects the listed elements that still exist")
{
    DocFixture f;
    f.doc->ensureDefaultLayer();
    auto one = doctests::square(0, 0);
    auto two = doctests::square(20, 0);
    f.doc->addElementToActiveLayer(one);
    f.doc->addElementToActiveLayer(two);
    f.doc->setSelectedElements({one});

    // None of the listed ids exists, so the button leaves the document's selection as it was
    // instead of clearing it.
    Pane gone(f.doc.get(), Kind::Pocket, true,
              [](EditToolpathPane& pane) { pane.elementIds = QStringList{"missing"}; });
    gone.child<QPushButton>("selectCurrent")->click();
    CHECK(f.doc->selectedIds() == QStringList{one->id()});

    // One id exists and one does not: the existing element replaces the old selection, and the
    // missing id is dropped from the selection but stays in the pane's own list.
    Pane p(f.doc.get(), Kind::Pocket, true, [&](EditToolpathPane& pane) {
        pane.elementIds = QStringList{two->id(), "missing"};
    });
    p.child<QPushButton>("selectCurrent")->click();
    CHECK(f.doc->selectedIds() == QStringList{two->id()});
    CHECK(p.pane.elementIds == QStringList({two->id(), "missing"}));
}

TEST_CASE("toolpath pane: the stock links write the stock top and bottom in the display units")
{
    DocFixture f;
    f.doc->setDisplayMM(false);
    CapturedBoxes boxes;
    // Both depths differ from the stock's top and bottom, so the checks below can tell that the
    // links wrote the fields.
    Pane p(f.doc.get(), Kind::Pocket, false, [](EditToolpathPane& pane) {
        pane.toolSettings.start_depth = Parameter(std::string("0.1"));
        pane.toolSettings.end_depth = Parameter(std::string("0.2"));
    });
    auto* top = p.child<QLabel>("useStockTopLink");
    auto* bottom = p.child<QLabel>("useStockBottomLink");
    CHECK_FALSE(top->openExternalLinks());
    CHECK(top->text().contains("#browse_output"));
    CHECK(top->textInteractionFlags().testFlag(Qt::LinksAccessibleByKeyboard));
    CHECK_FALSE(bottom->textInteractionFlags().testFlag(Qt::LinksAccessibleByKeyboard));
    // The signal is emitted directly, as a click on the link would do, because the pane is not on
    // screen.
    emit top->linkActivated("#browse_output");
    emit bottom->linkActivated("#browse_output");
    CHECK(p.edit("startDepth")->text() == "0.0000");
    // The stock bottom of 12.7 mm divided by 25.4 gives 0.5 in.
    CHECK(p.edit("maxDepth")->text() == "0.5000");
    // Nothing is stored before OK.
    CHECK(p.pane.toolSettings.end_depth.getString() == "0.2");
    p.clickOk();
    CHECK(boxes.boxes.isEmpty());
    bool ok = false;
    std::string error;
    // OK takes the text the link wrote as an edit, though nobody typed it, and 0.5 in comes back
    // as 12.7 mm. The value is compared with a tolerance because it has gone through text and a
    // conversion.
    CHECK(p.pane.toolSettings.end_depth.toValue(f.doc->expressionContext(), ok, error) ==
          doctest::Approx(12.7).epsilon(1e-9));
    CHECK(ok);
}

TEST_CASE("toolpath pane: Edit takes the tool dialog's values when accepted and nothing when cancelled")
{
    DocFixture f;
    struct Seen
    {
        bool stepoverShown = false;
        bool depthShown = false;
    } seen;
    // Captured by reference, so changing it between clicks changes how the same script answers.
    int answer = QDialog::Rejected;
    ModalAnswers answers([&](QDialog* d) {
        auto* dialog = qobject_cast<ToolpathEditToolDialog*>(d);
        // A dialog of another type is rejected and leaves the recorded flags alone.
        if (!dialog)
            return int(QDialog::Rejected);
        seen.stepoverShown = dialog->stepoverEdit()->isVisibleTo(dialog);
        seen.depthShown = dialog->stepDownEdit()->isVisibleTo(dialog);
        // The values are typed before either answer, so the cancelled run shows that the pane
        // discards them, not that there were none.
        dialog->stepoverEdit()->setText("2.5");
        dialog->stepoverEdit()->setModified(true);
        dialog->stepDownEdit()->setText("1.25");
        dialog->stepDownEdit()->setModified(true);
        if (answer == QDialog::Accepted)
            dialog->done(QDialog::Accepted);
        return answer;
    });

    Pane texture(f.doc.get(), Kind::Texture);
    texture.child<QPushButton>("editToolButton")->click();
    CHECK(answers.shown == QStringList{"Edit Tool"});
    CHECK(seen.stepoverShown);
    CHECK(seen.depthShown);
    // Still the default after the rejected dialog, in the member and in the field.
    CHECK(texture.pane.toolSettings.stepover == 3.0);
    CHECK(texture.edit("stepover")->text() == "3.000");

    answer = QDialog::Accepted;
    texture.child<QPushButton>("editToolButton")->click();
    CHECK(texture.pane.toolSettings.stepover == 2.5);
    CHECK(texture.pane.toolSettings.stepdown == 1.25);
    // The pane's own field is refreshed at once, without waiting for OK.
    CHECK(texture.edit("stepover")->text() == "2.500");

    // The kinds tell the dialog what it shows.
    Pane contour(f.doc.get(), Kind::Contour);
    // The answer is still Accepted here; only the two flags matter, and each click overwrites them
    // with what this kind's dialog shows.
    contour.child<QPushButton>("editToolButton")->click();
    CHECK_FALSE(seen.stepoverShown);
    CHECK(seen.depthShown);
    Pane finish(f.doc.get(), Kind::Finish3D);
    finish.child<QPushButton>("editToolButton")->click();
    CHECK(seen.stepoverShown);
    CHECK_FALSE(seen.depthShown);
}
