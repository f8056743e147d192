// The tab pane: Ok with the size group hidden hands back the loaded size exactly, with it shown
// the two lengths are checked in order; "Clear all tabs" and the count read-out only pass along
// what the command says.

#include "dialogs/toolpaths/TabPane.h"

#include "dialogsfixture.h"

#include <doctest/doctest.h>

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

using namespace dialogtests;
using doctests::DocFixture;

namespace {

// The command fills the pane in the document's own display units.
CADDoc* withUnits(CADDoc* doc, bool metric)
{
    // Runs inside the Pane initialiser list, so the document already has its units when the
    // TabPane constructor is entered.
    doc->setDisplayMM(metric);
    return doc;
}

struct Pane
{
    // Follows the order a caller needs: the public members are set in millimetres first, then
    // loadValues() turns them into field text. With metric false a width of 12.7 becomes "0.5000".
    Pane(CADDoc* doc, bool metric, double width, double height) : pane(nullptr, withUnits(doc, metric))
    {
        pane.metric = metric;
        pane.tabWidth = width;
        pane.tabHeight = height;
        pane.loadValues();
    }
    template <class T> T* child(const char* name)
    {
        T* widget = pane.findChild<T*>(name);
        // A missing or renamed widget ends the test here with its name, instead of a null pointer
        // being used by the caller.
        REQUIRE_MESSAGE(widget != nullptr, name);
        return widget;
    }
    void type(const char* name, const QString& text)
    {
        auto* edit = child<QLineEdit>(name);
        edit->setText(text);
        // QLineEdit::setText() clears the modified flag, so it has to be set after the text.
        // Without it the field would look untouched, and an untouched field hands back the loaded
        // size.
        edit->setModified(true);
    }

    TabPane pane;
};

} // namespace

TEST_CASE("tab pane: Ok with the size hidden ends once and hands back the loaded size exactly")
{
    DocFixture f;
    struct Case
    {
        bool metric;
        double width;
        double height;
        const char* shownWidth;
        const char* units;
    };
    // 5 mm is 0.19685 in and shows as "0.1969", which would read back as about 5.0013 mm. 5.12345
    // likewise loses digits as "5.123". A size that was re-read from its text would therefore fail
    // the exact comparisons below.
    const Case cases[] = {{false, 5.0, 3.0, "0.1969", "in"},
                          {false, 12.7, 6.35, "0.5000", "in"},
                          {true, 5.12345, 3.0, "5.123", "mm"}};
    for (const Case& c : cases) {
        CAPTURE(c.width);
        f.doc->setDisplayMM(c.metric);
        CapturedBoxes boxes;
        Pane p(f.doc.get(), c.metric, c.width, c.height);
        CHECK(p.pane.windowTitle() == "Form");
        CHECK(p.child<QLabel>("title")->text() == "Edit tabs");
        // The pane itself is never shown, so isVisible() would be false for any child.
        // isVisibleTo() asks whether the box would appear if the pane did.
        CHECK_FALSE(p.child<QGroupBox>("sizeBox")->isVisibleTo(&p.pane));
        CHECK(p.child<QLineEdit>("tabWidth")->text() == c.shownWidth);
        CHECK(p.child<QLabel>("unitsLabel1")->text() == c.units);
        CHECK(p.child<QLabel>("unitsLabel2")->text() == c.units);

        QSignalSpy done(&p.pane, &TabPane::done);
        p.child<QPushButton>("okButton")->click();
        CHECK(done.size() == 1);
        CHECK(boxes.boxes.isEmpty());
        // Compared with == on purpose: Approx could let a value rounded through the field pass.
        CHECK(p.pane.tabWidth == c.width);
        CHECK(p.pane.tabHeight == c.height);
    }
}

TEST_CASE("tab pane: an edited hidden field is read in the display units, unchecked")
{
    DocFixture f;
    f.doc->setDisplayMM(false);
    CapturedBoxes boxes;
    Pane p(f.doc.get(), false, 5.0, 3.0);
    // 7 in is 177.8 mm, beyond the upper bound that applies when the size group is shown, and the
    // height of 0 is below the lower one. Both are stored without a box because the group is still
    // hidden.
    p.type("tabWidth", "7");
    p.type("tabHeight", "0");
    QSignalSpy done(&p.pane, &TabPane::done);
    p.child<QPushButton>("okButton")->click();
    CHECK(done.size() == 1);
    CHECK(boxes.boxes.isEmpty());
    CHECK(p.pane.tabWidth == doctest::Approx(177.8));
    CHECK(p.pane.tabHeight == 0.0);
}

TEST_CASE("tab pane: with the size shown, the width is checked before the height, both bounds")
{
    DocFixture f;
    struct Case
    {
        bool metric;
        const char* width;
        const char* height;
        const char* box; // empty when accepted
    };
    // In the first row both lengths are bad and only the width is reported, which fixes the order.
    // The inch limits are round numbers of their own, not converted ones: 4 in is accepted
    // although it is 101.6 mm, more than the 100 mm allowed in metric.
    const Case cases[] = {
        {true, "0.05", "0", "Error: 'Tab Width' must be between 0.100 and 100.000 mm"},
        {true, "0.1", "100", ""},
        {true, "100.01", "5", "Error: 'Tab Width' must be between 0.100 and 100.000 mm"},
        {true, "5", "0.09", "Error: 'Tab Height' must be between 0.100 and 100.000 mm"},
        {false, "0.005", "1", "Error: 'Tab Width' must be between 0.010 and 4.000 in"},
        {false, "4", "0.01", ""},
    };
    for (const Case& c : cases) {
        CAPTURE(c.width);
        CAPTURE(c.height);
        f.doc->setDisplayMM(c.metric);
        CapturedBoxes boxes;
        Pane p(f.doc.get(), c.metric, 6.0, 6.0);
        // Clearing the hidden state of the group is enough to switch the checks on; the pane need
        // not be on screen.
        p.child<QGroupBox>("sizeBox")->show();
        p.type("tabWidth", c.width);
        p.type("tabHeight", c.height);
        QSignalSpy done(&p.pane, &TabPane::done);
        p.child<QPushButton>("okButton")->click();
        if (QString(c.box).isEmpty()) {
            CHECK(boxes.boxes.isEmpty());
            CHECK(done.size() == 1);
        } else {
            // Comparing the whole list also proves that checking stops at the first bad length,
            // with no second box.
            CHECK(boxes.boxes == QStringList{c.box});
            CHECK(done.isEmpty());
        }
    }

    // A refused width leaves both members as they were.
    CapturedBoxes boxes;
    // The last row above left the document in inches; building this pane puts it back to
    // millimetres.
    Pane p(f.doc.get(), true, 6.0, 6.0);
    p.child<QGroupBox>("sizeBox")->show();
    p.type("tabWidth", "0.05");
    p.type("tabHeight", "8");
    CHECK_FALSE(p.pane.storeValues(true));
    CHECK(p.pane.tabWidth == 6.0);
    // The height text "8" is valid, yet it is not stored: the refusal of the width comes before
    // any member is written.
    CHECK(p.pane.tabHeight == 6.0);
    // focusWidget() reports the child that last asked for focus, so this works without an active
    // window.
    CHECK(p.pane.focusWidget() == p.child<QLineEdit>("tabWidth"));
    // Without validation the same text is taken as it stands.
    CHECK(p.pane.storeValues(false));
    CHECK(p.pane.tabWidth == doctest::Approx(0.05));
}

TEST_CASE("tab pane: clear only asks, the count follows the command, a toolpath change does nothing")
{
    DocFixture f;
    Pane p(f.doc.get(), true, 6.0, 6.0);
    QSignalSpy clear(&p.pane, &TabPane::clearTabs);
    QSignalSpy done(&p.pane, &TabPane::done);
    auto* count = p.child<QLabel>("numberOfTabs");
    // loadValues() has already run and leaves this label alone; it keeps its initial text until a
    // count is passed in.
    CHECK(count->text() == "TextLabel");
    p.child<QPushButton>("clearTabsButton")->click();
    CHECK(clear.size() == 1);
    // Clearing must not end the pane, so the user can go on editing after it.
    CHECK(done.isEmpty());
    p.pane.onNumTabsChanged(7);
    CHECK(count->text() == "7");
    p.pane.onToolpathChanged(nullptr);
    CHECK(count->text() == "7");
    CHECK(p.child<QLineEdit>("tabWidth")->text() == "6.000");
    CHECK(p.pane.tabWidth == 6.0);
}
