// The small modal dialogs of the job and selection commands: tiling, small regions, circles,
// notes, grid and SVG export, each filled, edited by code and read back, boxes captured.

#include "dialogs/ExportSvgDialog.h"
#include "dialogs/SelectCirclesDialog.h"
#include "dialogs/SelectSmallRegionsDialog.h"
#include "dialogs/job/EditNotesDialog.h"
#include "dialogs/job/SetGridDialog.h"
#include "dialogs/job/TileSetupDialog.h"

#include "dialogsfixture.h"

#include <doctest/doctest.h>

#include <QCheckBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextEdit>
#include <QUrl>

using namespace dialogtests;

namespace {

// Looks a widget up by object name among all descendants of the parent, not just its direct
// children. A missing name or wrong type ends the test case here, with the name in the message, so
// callers use the result without a null check.
template <class T> T* child(QWidget* parent, const char* name)
{
    T* found = parent->findChild<T*>(QString::fromLatin1(name));
    REQUIRE_MESSAGE(found, name);
    return found;
}

// Stands in for a user's typing. QLineEdit::setText clears the modified flag, while real
// keystrokes set it, so the flag has to be raised after the text; in the other order the field
// would look untouched.
void type(QWidget* dialog, const char* field, const QString& text)
{
    auto* edit = child<QLineEdit>(dialog, field);
    edit->setText(text);
    edit->setModified(true);
}

// QDialogButtonBox::button gives null when the box has no such button, so the check stops the test
// before a caller clicks through a null pointer.
QPushButton* standard(QWidget* dialog, QDialogButtonBox::StandardButton which)
{
    QPushButton* b = child<QDialogButtonBox>(dialog, "buttonBox")->button(which);
    REQUIRE(b);
    return b;
}

// Records the URLs the dialogs hand to the desktop instead of opening a browser.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    // The handler is registered for the whole process and for one scheme, and Qt calls it by its
    // name "open". That is why open has to be a slot of a Q_OBJECT class, and why the .moc is
    // included at the end.
    UrlRecorder() { QDesktopServices::setUrlHandler("https", this, "open"); }
    // Without this the process-wide table would keep pointing at a destroyed recorder, and the
    // next https link opened by a later test would go to it.
    ~UrlRecorder() override { QDesktopServices::unsetUrlHandler("https"); }
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

} // namespace

// Each row gets a new document, dialog and box list, so no text or result carries over from one
// row to the next. An empty box text marks a row that Ok must accept.
TEST_CASE("tile setup: ranges of their own per unit, first bad field only, index and flag passed through")
{
    struct Case
    {
        bool metric;
        const char* height;
        const char* overlap;
        const char* margin;
        const char* box;
    } cases[] = {
        {true, "600", "12", "0", ""},
        {true, "0", "12", "10", "Error: 'Height' must be between 1.000 and 3000.000 mm"},
        {true, "600", "0", "-1", "Error: 'Overlap' must be between 1.000 and 300.000 mm"},
        {true, "600", "300", "3000.5", "Error: 'X Margin' must be between 0.000 and 3000.000 mm"},
        // 500 in is far beyond 3000 mm, yet inside the inch bounds.
        {false, "500", "10", "300", ""},
        {false, "1000.1", "10", "1", "Error: 'Height' must be between 0.100 and 1000.000 in"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.height);
        doctests::DocFixture f;
        CapturedBoxes boxes;
        // These two settings are filled but no field is edited for them; they are read back after
        // Ok to show that the dialog hands on what it doesn't edit.
        TileSettings given;
        given.currentIndex = 3;
        given.enabled = true;
        TileSetupDialog dialog(nullptr, f.doc.get(), c.metric, given);
        CHECK(child<QLabel>(&dialog, "units2")->text() == (c.metric ? "mm" : "in"));
        type(&dialog, "height", c.height);
        type(&dialog, "overlapY", c.overlap);
        type(&dialog, "xmargin", c.margin);
        // The value -1 is neither Accepted (1) nor Rejected (0). If it is still there after the
        // click, Ok did not finish the dialog.
        dialog.setResult(-1);
        standard(&dialog, QDialogButtonBox::Ok)->click();
        if (QString(c.box).isEmpty()) {
            CHECK(boxes.boxes.isEmpty());
            CHECK(dialog.result() == QDialog::Accepted);
            const TileSettings s = dialog.settings();
            // The settings come back in millimetres whatever the display unit: a height of 500 in
            // must return as 500 * 25.4 = 12700, and an overlap of 10 in as 254.
            const double k = c.metric ? 1.0 : 25.4;
            CHECK(s.tileHeight == doctest::Approx(QString(c.height).toDouble() * k));
            CHECK(s.overlapY == doctest::Approx(QString(c.overlap).toDouble() * k));
            CHECK(s.marginX == doctest::Approx(QString(c.margin).toDouble() * k));
            CHECK((s.currentIndex == 3 && s.enabled));
        } else {
            // The whole list is compared, so a second box would fail too. In the third row overlap
            // 0 and margin -1 are both out of range, yet just the overlap is reported.
            CHECK(boxes.boxes == QStringList{c.box});
            CHECK(dialog.result() == -1);
        }
    }
}

TEST_CASE("tile setup: help opens one fixed https page and leaves the dialog as it was")
{
    doctests::DocFixture f;
    UrlRecorder recorder;
    TileSetupDialog dialog(nullptr, f.doc.get(), true, TileSettings());
    dialog.show();
    CHECK(child<QLineEdit>(&dialog, "height")->text() == "508.000");
    standard(&dialog, QDialogButtonBox::Help)->click();
    REQUIRE(recorder.urls.size() == 1);
    // Python's urllib splits the address independently of Qt. The host is not printed, so the test
    // fixes the scheme, the path and the absence of a query and a fragment, but not the server
    // name.
    const auto r = tsupport::RunPython("import sys, urllib.parse\n"
                                       "u = urllib.parse.urlparse(sys.argv[1])\n"
                                       "print(u.scheme, u.path, repr(u.query), repr(u.fragment))\n",
                                       {recorder.urls.front().toString().toStdString()});
    CHECK(r.out == "https /help/qv7/tiling '' ''\n");
    CHECK(dialog.isVisible());
    // A new QDialog starts with result 0, which is also Rejected. The visibility check above is
    // therefore what tells an untouched dialog from a rejected one.
    CHECK(dialog.result() == 0);
}

TEST_CASE("small regions: defaults per unit, square inches, reset, and the first bad field")
{
    doctests::DocFixture f;
    CapturedBoxes boxes;
    {
        SelectSmallRegionsDialog dialog(nullptr, f.doc.get());
        // Zero for both values asks for the defaults, which for millimetres are 3 and 1. The
        // fields are filled by setValues, so the same dialog can be filled again below.
        dialog.setValues(true, 0.0, 0.0);
        CHECK(child<QLineEdit>(&dialog, "circumference")->text() == "3.000");
        CHECK(child<QLineEdit>(&dialog, "area")->text() == "1.000");
        CHECK(child<QLabel>(&dialog, "units")->text() == "All units in mm");
        // Defaults apply only when both are zero or less.
        dialog.setValues(true, 5.0, 0.0);
        CHECK(child<QLineEdit>(&dialog, "area")->text() == "0.000");
        type(&dialog, "circumference", "60");
        type(&dialog, "area", "99");
        standard(&dialog, QDialogButtonBox::Ok)->click();
        CHECK(boxes.boxes == QStringList{"Error: 'Circumference' must be between 0.000 and 50.000 mm"});
        dialog.setOnlySelectedVisible(false);
        // The dialog has not been shown, so isVisible would be false for each of its children.
        // isHidden tells whether this label itself was hidden.
        CHECK(child<QLabel>(&dialog, "onlySlected")->isHidden());
    }
    f.doc->setDisplayMM(false);
    SelectSmallRegionsDialog dialog(nullptr, f.doc.get());
    // A negative value counts like zero here, so -1 together with 0 still brings the inch
    // defaults.
    dialog.setValues(false, -1.0, 0.0);
    CHECK(child<QLineEdit>(&dialog, "circumference")->text() == "0.1250");
    CHECK(child<QLineEdit>(&dialog, "area")->text() == "0.0500");
    CHECK(child<QLabel>(&dialog, "units")->text() == "All units in inches (area in sq. in)");
    type(&dialog, "circumference", "1");
    type(&dialog, "area", "1.5");
    // Both fields were typed over with values other than the defaults, so the texts checked next
    // can come only from the reset.
    child<QPushButton>(&dialog, "btnReset")->click();
    CHECK(child<QLineEdit>(&dialog, "circumference")->text() == "0.1250");
    CHECK(child<QLineEdit>(&dialog, "area")->text() == "0.0500");

    // An untouched default comes back exact; a typed 0.06 in² is 38.71 mm².
    boxes.boxes.clear();
    standard(&dialog, QDialogButtonBox::Ok)->click();
    double circumference = 0.0, area = 0.0;
    // The results are in millimetres and square millimetres: 0.125 in * 25.4 = 3.175, and 0.05 sq.
    // in * 645.16 = 32.258. Lengths scale by 25.4 and areas by its square.
    dialog.values(circumference, area);
    CHECK(circumference == doctest::Approx(3.175));
    CHECK(area == doctest::Approx(32.258));
    type(&dialog, "area", "0.06");
    standard(&dialog, QDialogButtonBox::Ok)->click();
    dialog.values(circumference, area);
    CHECK(area == doctest::Approx(38.7096));
    type(&dialog, "area", "2.01");
    standard(&dialog, QDialogButtonBox::Ok)->click();
    // The list was cleared before the first of the three Ok clicks, so a single entry also proves
    // that the two accepted ones raised no box.
    CHECK(boxes.boxes == QStringList{"Error: 'Area' must be between 0.000 and 2.000 in"});
}

TEST_CASE("circles: minimum 0 accepted, maximum 0 refused, minimum above maximum accepted, filters once")
{
    doctests::DocFixture f;
    CapturedBoxes boxes;
    SelectCirclesDialog dialog(nullptr);
    dialog.setValues(f.doc.get(), true, 1.0, 25.0);
    // The second fill is deliberate: anything setValues attached to just one of the fields again
    // would show up in the child counts. They are compared with each other, since a QLineEdit has
    // child objects of its own.
    dialog.setValues(f.doc.get(), true, 1.0, 25.0);
    CHECK(child<QLineEdit>(&dialog, "minDiameter")->children().size() ==
          child<QLineEdit>(&dialog, "maxDiameter")->children().size());
    CHECK(child<QLabel>(&dialog, "units1")->text() == "mm");
    struct Case
    {
        const char* min;
        const char* max;
        const char* box;
    } cases[] = {
        {"0", "10", ""},
        {"20", "10", ""},
        {"5", "0", "Error: 'Maximum Diameter' must be between 0.100 and 1000.000 mm"},
        {"1000.1", "0", "Error: 'Minimum Diameter' must be between 0.000 and 1000.000 mm"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.min);
        // One dialog serves all rows, so the boxes and the result of the previous row are wiped
        // first; otherwise a refused row could pass on an old message.
        boxes.boxes.clear();
        dialog.setResult(-1);
        type(&dialog, "minDiameter", c.min);
        type(&dialog, "maxDiameter", c.max);
        child<QPushButton>(&dialog, "ok")->click();
        if (QString(c.box).isEmpty()) {
            CHECK(dialog.result() == QDialog::Accepted);
            double lo = 0.0, hi = 0.0;
            // The row with 20 and 10 must come back as lo 20 and hi 10: the pair is neither
            // swapped nor clamped when the minimum is above the maximum.
            dialog.values(lo, hi);
            CHECK(lo == doctest::Approx(QString(c.min).toDouble()));
            CHECK(hi == doctest::Approx(QString(c.max).toDouble()));
        } else {
            CHECK(boxes.boxes == QStringList{c.box});
            CHECK(dialog.result() == -1);
        }
    }
    // The last row was refused and left the result at -1, so the Rejected read below comes from
    // this click.
    child<QPushButton>(&dialog, "cancel")->click();
    CHECK(dialog.result() == QDialog::Rejected);
}

TEST_CASE("notes: plain text both ways, unchanged notes byte-identical, edited ones as typed")
{
    // Each piece could be lost in a rich text round trip: the tags, a non-breaking space, a
    // literal &amp; entity, an empty line, a tab and the final newline.
    const QString notes = QString::fromUtf8("a\nb <img src=x> <b>bold</b>\u00a0&amp;\n\n\ttab\n");
    EditNotesDialog dialog(nullptr);
    dialog.setValues(notes, true);
    auto* edit = child<QTextEdit>(&dialog, "textEdit");
    CHECK_FALSE(edit->acceptRichText());
    CHECK(edit->toPlainText().contains("<img src=x>"));
    // QTextEdit::toPlainText turns a non-breaking space into an ordinary one, so notes() could not
    // pass this comparison by returning that text alone.
    CHECK(dialog.notes() == notes);
    CHECK(dialog.showOnLoad());
    child<QCheckBox>(&dialog, "checkBox")->setChecked(false);
    CHECK_FALSE(dialog.showOnLoad());

    // After the fill the cursor may stand at the start; moving it to the end makes the typed word
    // the last thing in the notes, as endsWith expects.
    edit->moveCursor(QTextCursor::End);
    QTest::keyClicks(edit, "more");
    CHECK(dialog.notes().endsWith("more"));
    // U+2029 is the paragraph separator QTextDocument uses internally. Finding it in edited notes
    // would mean the raw document text got out without being turned back into newlines.
    CHECK_FALSE(dialog.notes().contains(QChar(0x2029)));
    standard(&dialog, QDialogButtonBox::Ok)->click();
    CHECK(dialog.result() == QDialog::Accepted);
}

TEST_CASE("grid: inch display, expression entry, exact bounds, cancel after a refusal")
{
    doctests::DocFixture f;
    CapturedBoxes boxes;
    f.doc->setDisplayMM(false);
    {
        SetGridDialog dialog(nullptr, f.doc.get());
        CHECK_FALSE(dialog.metric);
        // The public members are the dialog's input and output. They reach the widgets through
        // loadValues, so they are set before it: 6.35 / 25.4 gives the 0.2500 shown.
        dialog.spacingMM = 6.35;
        dialog.gridEnabled = true;
        dialog.loadValues();
        CHECK(child<QLineEdit>(&dialog, "spacing")->text() == "0.2500");
        CHECK(child<QLabel>(&dialog, "units")->text() == "in");
        child<QPushButton>(&dialog, "ok")->click();
        CHECK(dialog.result() == QDialog::Accepted);
        CHECK(dialog.spacingMM == 6.35);
        CHECK(dialog.gridEnabled);
        type(&dialog, "spacing", "0.005");
        // Ok has already accepted and hidden the dialog, but a click sent by code still works on a
        // hidden button. The new text gives 0.005 * 25.4 = 0.127 mm.
        child<QPushButton>(&dialog, "ok")->click();
        CHECK(dialog.spacingMM == doctest::Approx(0.127));
    }
    f.doc->setDisplayMM(true);
    // The unit is already fixed once the dialog is constructed, as the metric check on the first
    // one shows, so the switch to millimetres needs a new dialog.
    SetGridDialog dialog(nullptr, f.doc.get());
    dialog.spacingMM = 10.0;
    dialog.loadValues();
    dialog.show();
    auto* spacing = child<QLineEdit>(&dialog, "spacing");
    spacing->clear();
    spacing->setFocus();
    // The "=" key works out the expression in the field at once: 10/4 is replaced by 2.500 before
    // Ok is clicked. The field was cleared first, or the keys would join the 10.000 already there.
    QTest::keyClicks(spacing, "10/4=");
    CHECK(spacing->text() == "2.500");
    child<QPushButton>(&dialog, "ok")->click();
    CHECK(dialog.spacingMM == doctest::Approx(2.5));
    CHECK(boxes.boxes.isEmpty());

    // Both limits belong to the range. The order matters as well: 5000 comes last and is the value
    // the final check expects to find.
    for (const char* text : {"0.1", "5000"}) {
        type(&dialog, "spacing", text);
        dialog.setResult(-1);
        child<QPushButton>(&dialog, "ok")->click();
        CHECK(dialog.result() == QDialog::Accepted);
    }
    type(&dialog, "spacing", "0.09");
    dialog.setResult(-1);
    child<QPushButton>(&dialog, "ok")->click();
    CHECK(boxes.boxes == QStringList{"Error: 'Spacing' must be between 0.100 and 5000.000 mm"});
    CHECK(dialog.result() == -1);
    child<QPushButton>(&dialog, "cancel")->click();
    CHECK(dialog.result() == QDialog::Rejected);
    // Neither the refused 0.09 nor Cancel wrote to the member, so it still holds the last accepted
    // spacing.
    CHECK(dialog.spacingMM == 5000.0);
}

TEST_CASE("SVG export: selected items only with a selection; Ok without a change gives visible items")
{
    doctests::DocFixture f;
    f.doc->addElement(doctests::square(0, 0));
    {
        ExportSvgDialog dialog(nullptr, f.doc.get());
        CHECK_FALSE(child<QRadioButton>(&dialog, "selectedItems")->isEnabled());
        CHECK(child<QRadioButton>(&dialog, "visibleItems")->isChecked());
        standard(&dialog, QDialogButtonBox::Ok)->click();
        CHECK(dialog.scope == ExportSvgDialog::VisibleItems);
    }
    // The selection is made before the dialogs below are built, which is what enables their
    // "selectedItems" button.
    f.doc->selectAll();
    // The scope is compared as a plain number, which pins the enum's values: reordering its names
    // would fail here even if the dialog still worked.
    struct Case
    {
        const char* button;
        int scope;
    } cases[] = {{"allItems", 0}, {"visibleItems", 1}, {"selectedItems", 2}};
    for (const Case& c : cases) {
        ExportSvgDialog dialog(nullptr, f.doc.get());
        CHECK(child<QRadioButton>(&dialog, "selectedItems")->isEnabled());
        child<QRadioButton>(&dialog, c.button)->setChecked(true);
        standard(&dialog, QDialogButtonBox::Ok)->click();
        CHECK(dialog.result() == QDialog::Accepted);
        CHECK(dialog.scope == c.scope);
    }
}

#include "JobDialogs_test.moc"
