// "CreateText" and "EditText": the element chosen, the live form, the one entry a run leaves, the
// ways a run is cancelled or ended, and the markers dragged on the view.
#include "app/UndoActions.h"
#include "textcommand.h"

#include "actions/ReplaceGeometry.h"
#include "canvas/CADView.h"

#include "cad2d/CircleGeometry.h"
#include "cad2d/text/FontCatalog.h"

#include <QApplication>
#include <QFontComboBox>
#include <QRawFont>

#include <cmath>

using namespace cmdtests;
using namespace textcmd;

namespace {

using ElementPtr = std::shared_ptr<DocElementEx>;

// Goes through the real command, so each circle also leaves an undo entry. Tests therefore read
// undoNames() after adding their circles, not before.
ElementPtr addCircle(CommandDriver& d, double x)
{
    REQUIRE(d.run("CreateCircle", {QString::number(x), "30", "2"}).status == CommandResult::Ok);
    return d.doc()->elements().last();
}

// A text made by a finished "CreateText" run, and the history cleared of it.
ElementPtr madeText(CommandDriver& d)
{
    // With one text selected, "CreateText" would edit that text instead of making a new one.
    d.doc()->clearSelection();
    d.run("CreateText", [&] { pressDone(d); });
    return d.doc()->elements().last();
}

} // namespace

// Faces are compared by the bytes of their "head" table, which includes a checksum over the whole
// font, so a family name that matches by chance is not enough. The same bytes are expected at four
// points: from the resolved file, in the new text, after Apply, and from the family remembered at
// the end.
TEST_CASE("a new text draws from the face its remembered family stands for, the form shows that face, and "
          "applying remembers a family that gives it again")
{
    // Aliases and unknown names: Qt asked by such a name alone gave its application font, another
    // face than the platform names for it; a known family asked without a style gave its first
    // style, condensed for DejaVu Sans.
    const char* remembered[] = {"Helvetica", "Arial", "DejaVu Sans", "Zq No Such Family"};
    for (const char* family : remembered) {
        const std::string name = family;
        CAPTURE(name);
        CommandDriver d; // a new application: its settings are its own
        QuarvelApp::instance()->setLastFont(QString::fromLatin1(family));
        FontEntry face;
        REQUIRE(resolveFontFamily(QString::fromLatin1(family), face));
        const QByteArray head = QRawFont(fontFilePath(face), 20).fontTable("head");
        // A font that failed to load gives an empty table, and two empty tables would compare
        // equal.
        REQUIRE_FALSE(head.isEmpty());
        QString shown;
        d.run("CreateText", [&] {
            const QFont font = textOf(d.doc()->elements().last())->font();
            CHECK(QRawFont::fromFont(font).fontTable("head") == head);
            shown = child<QFontComboBox>(d, "fontBox")->currentFont().family();
            CHECK(shown == font.family());
            // Applied, the text takes its font from the form: still the same face.
            typeAndApply(d, "text", "Hello");
            CHECK(QRawFont::fromFont(textOf(d.doc()->elements().last())->font()).fontTable("head") == head);
            pressDone(d);
        });
        // What is remembered is the family the form showed, which need not be the name set at the
        // start; resolving it once more must lead back to the same face.
        CHECK(QuarvelApp::instance()->lastFont() == shown);
        FontEntry again;
        REQUIRE(resolveFontFamily(QuarvelApp::instance()->lastFont(), again));
        CHECK(QRawFont(fontFilePath(again), 20).fontTable("head") == head);
    }
}

TEST_CASE("a new text: made at the view centre, one New Element when done; undo gives back the selection "
          "of before")
{
    CommandDriver d;
    // Two selected elements, neither a text, so the command makes a new one. They are also the
    // selection that undo has to bring back.
    const ElementPtr a = addCircle(d, -40), b = addCircle(d, 40);
    d.doc()->setSelectedElements({a, b});
    const QStringList before = d.undoNames();
    ElementPtr text;
    const CommandResult result = d.run("CreateText", [&] {
        // Two selected: a new text, alone selected, already in the document.
        REQUIRE(d.doc()->elements().size() == 3);
        text = d.doc()->elements().last();
        CHECK(d.doc()->selectedElements() == CADDoc::ElementList{text});
        const auto g = textOf(text);
        CHECK(g->text() == "Text");
        const QPointF centre = d.view()->getCenterOfView();
        CHECK(g->position().x() == doctest::Approx(centre.x()));
        CHECK(g->position().y() == doctest::Approx(centre.y()));
        // Only the family is compared, so the size of 100 passed here has no effect on the check.
        CHECK(g->font().family() == fontForFamily(QuarvelApp::instance()->lastFont(), 100).family());
        CHECK(g->spacing() == 1.0);
        CHECK(child<QLineEdit>(d, "text")->text() == "Text");
        // The text is already in the document while the form is open, but the history stays
        // untouched until Done, even after an Apply.
        CHECK(d.undoNames() == before);
        typeAndApply(d, "text", "Hello");
        CHECK(textOf(text)->text() == "Hello");
        CHECK(d.undoNames() == before);
        pressDone(d);
    });
    CHECK(result.status == CommandResult::Ok);
    CHECK_FALSE(d.dockedForm());
    CHECK(d.undoNames() == before + QStringList{"New Element"});
    CHECK(textOf(text)->text() == "Hello");
    CHECK(d.doc()->selectedElements() == CADDoc::ElementList{text});

    d.window().undo();
    CHECK_FALSE(d.doc()->elements().contains(text));
    CHECK(d.doc()->selectedElements() == CADDoc::ElementList{a, b});
    // Redo restores the selection the run ended with, just as undo restored the one from before
    // it.
    d.window().undoActions().redo();
    CHECK(d.doc()->elements().contains(text));
    CHECK(d.doc()->selectedElements() == CADDoc::ElementList{text});
    CHECK(d.boxes().isEmpty());
}

// doctest runs the case from the top for each SUBCASE, so both start with a fresh driver and an
// unedited text.
TEST_CASE(
    "editing: one selected text or EditText with its id; Done pushes one Change Geometry, even unchanged")
{
    CommandDriver d;
    const ElementPtr text = madeText(d);
    const auto start = text->geometry();
    const QStringList before = d.undoNames();

    SUBCASE("the one selected text")
    {
        d.doc()->setSelectedElements({text});
        d.run("CreateText", [&] {
            CHECK(d.doc()->elements().size() == 1);
            CHECK(child<QLineEdit>(d, "text")->text() == "Text");
            pressDone(d);
        });
        CHECK(d.undoNames() == before + QStringList{"Change Geometry"});
        CHECK(textOf(text)->text() == "Text");
    }
    SUBCASE("EditText by id leaves the selection alone; one undo step returns to the start")
    {
        const ElementPtr circle = addCircle(d, 0);
        d.doc()->setSelectedElements({circle});
        // Read again because adding the circle pushed an entry of its own.
        const QStringList withCircle = d.undoNames();
        d.run("EditText", {text->id()}, [&] {
            CHECK(d.doc()->selectedElements() == CADDoc::ElementList{circle});
            typeAndApply(d, "text", "Edited");
            CHECK(textOf(text)->text() == "Edited");
            pressDone(d);
        });
        CHECK(d.undoNames() == withCircle + QStringList{"Change Geometry"});
        CHECK(textOf(text)->text() == "Edited");
        d.window().undo();
        // Compares pointers, not values: undo puts back the very geometry object the element had
        // before the run, whatever was applied in between.
        CHECK(text->geometry().get() == start.get());
        d.window().undoActions().redo();
        CHECK(textOf(text)->text() == "Edited");
    }
    CHECK(d.boxes().isEmpty());
}

// The rows fail at successive steps: the parameter count, the search for the id, then the type of
// the vector found. The circle is a valid id, so only the last step can refuse it.
TEST_CASE("EditText refuses a missing id, an unknown one and a vector that is not text")
{
    CommandDriver d;
    const ElementPtr circle = addCircle(d, 0);
    const QStringList before = d.undoNames();
    struct Row
    {
        QStringList parameters;
        const char* message;
    };
    const Row rows[] = {
        {{}, "Incorrect number of parameters for edit."},
        {{"no-such-id"}, "Vector not found to edit."},
        {{circle->id()}, "Vector is not text."},
    };
    for (const Row& row : rows) {
        CAPTURE(row.message);
        d.boxes().clear();
        const CommandResult result = d.run("EditText", row.parameters);
        CHECK(result.status == CommandResult::Error);
        CHECK(result.message == row.message);
        CHECK(d.boxes() == QStringList{QString("Error: ") + row.message});
        CHECK(d.undoNames() == before);
        CHECK(d.doc()->elements() == CADDoc::ElementList{circle});
    }
}

TEST_CASE("Escape: a new text goes, an edited one takes its start geometry back; no entry either way")
{
    CommandDriver d;
    const ElementPtr circle = addCircle(d, 0);
    // A single selected vector that is not a text still leads to a new text, and Escape has to
    // give this selection back.
    d.doc()->setSelectedElements({circle});
    const QStringList before = d.undoNames();
    d.run("CreateText", [&] {
        typeAndApply(d, "text", "Gone");
        d.key(Qt::Key_Escape);
    });
    CHECK(d.doc()->elements() == CADDoc::ElementList{circle});
    CHECK(d.doc()->selectedElements() == CADDoc::ElementList{circle});
    CHECK(d.undoNames() == before);

    const ElementPtr text = madeText(d);
    const auto start = text->geometry();
    const QStringList withText = d.undoNames();
    d.run("EditText", {text->id()}, [&] {
        typeAndApply(d, "text", "Changed");
        // Two changes are applied, so Escape must return to the start of the run and not just to
        // the state before the last Apply.
        typeAndApply(d, "fontHeight", "30");
        CHECK(textOf(text)->text() == "Changed");
        d.key(Qt::Key_Escape);
    });
    CHECK(text->geometry().get() == start.get());
    CHECK(d.undoNames() == withText);
    // An entry that was pushed and then undone would show up here, so the cancelled run never
    // reached the history.
    CHECK(d.redoNames().isEmpty());
    CHECK_FALSE(d.dockedForm());
}

TEST_CASE(
    "a change of the selection ends the run as Done: the entry is pushed and the user's selection stays")
{
    CommandDriver d;
    const ElementPtr circle = addCircle(d, 0);
    d.doc()->clearSelection();
    const QStringList before = d.undoNames();
    ElementPtr text;
    d.run("CreateText", [&] {
        text = d.doc()->elements().last();
        typeAndApply(d, "text", "Kept");
        // Ends the run at once, while this lambda is still running: the form is already gone on
        // the next line.
        d.doc()->setSelectedElements({circle});
        CHECK_FALSE(d.dockedForm());
    });
    CHECK(d.undoNames() == before + QStringList{"New Element"});
    CHECK(textOf(text)->text() == "Kept");
    // A run ended by Done leaves the text selected; here the selection that ended it must not be
    // overwritten.
    CHECK(d.doc()->selectedElements() == CADDoc::ElementList{circle});
    d.window().undo();
    CHECK(d.doc()->elements() == CADDoc::ElementList{circle});
}

// The distance that counts is the one where the drag starts, not where the button went down. In
// the row with 21 pixels the press is at 18, inside the limit, and still nothing moves; with 19
// the press is at 16 and the text is taken.
TEST_CASE("marker drags: within 20 pixels of the origin the text moves, beyond it nothing; Shift moves the "
          "whole arc text, the arc-centre marker moves the centre alone")
{
    CommandDriver d;
    // Snapping could shift the cursor, and the checks need the exact targets.
    d.setSnap(false, false);
    const ElementPtr text = madeText(d);
    // Starts the drag `pixels` to the right of `from`: pressed 3 pixels before, so the move that
    // starts the drag lands there.
    auto dragFrom = [&](QPointF from, double pixels, QPointF to, Qt::KeyboardModifiers modifiers) {
        const double mm = CommandDriver::kPixelSize;
        d.press(from + QPointF((pixels - 3) * mm, 0), modifiers);
        d.moveTo(from + QPointF(pixels * mm, 0), Qt::LeftButton, modifiers);
        d.moveTo(to, Qt::LeftButton, modifiers);
        d.release(to, modifiers);
    };
    struct Row
    {
        double pixels;
        QPointF target;
        bool moves;
    };
    // The rows build on one another: the first leaves the origin at (-5, -5), the second takes it
    // from there to (5, 5), and the last two must leave it at (5, 5).
    const Row rows[] = {{19, {-5, -5}, true}, {10, {5, 5}, true}, {21, {8, -8}, false}, {25, {-8, 8}, false}};
    d.run("EditText", {text->id()}, [&] {
        for (const Row& row : rows) {
            CAPTURE(row.pixels);
            // Read afresh for each row, since an earlier drag may have moved the text.
            const QPointF origin = textOf(text)->position();
            dragFrom(origin, row.pixels, row.target, Qt::NoModifier);
            const QPointF now = textOf(text)->position();
            // The origin lands on the target itself; the 19 or 10 pixels between the grab and the
            // origin are not kept as an offset.
            CHECK(now.x() == doctest::Approx(row.moves ? row.target.x() : origin.x()));
            CHECK(now.y() == doctest::Approx(row.moves ? row.target.y() : origin.y()));
        }
        // The drags that caught nothing must not have ended the run either.
        CHECK(d.current());
        pressDone(d);
    });
    CHECK(d.undoNames().last() == "Change Geometry");

    // An arc whose centre lies in the view, 10 mm below the origin.
    ArcParams arc;
    arc.centerX = 0;
    arc.centerY = -10;
    arc.radius = 10;
    arc.enabled = true;
    d.doc()->pushUndo(createReplaceGeometryAction(text, textOf(text)->withArc(arc)));
    d.run("EditText", {text->id()}, [&] {
        CHECK(child<QCheckBox>(d, "enableArc")->isChecked());
        // The centre alone: the origin stays.
        const QPointF origin = textOf(text)->position();
        const QPointF centre = textOf(text)->mappedArcCenter();
        // Grabbed 10 pixels beside the marker, the centre still lands exactly on the target, 3 mm
        // lower and with the same x.
        dragFrom(centre, 10, centre + QPointF(0, -3), Qt::NoModifier);
        CHECK(textOf(text)->mappedArcCenter().y() == doctest::Approx(centre.y() - 3));
        CHECK(textOf(text)->mappedArcCenter().x() == doctest::Approx(centre.x()));
        CHECK(textOf(text)->position() == origin);
        // The form has to follow the drag, or a later Apply would write the old centre back.
        CHECK(textForm(d)->arc.centerY == doctest::Approx(textOf(text)->arc().centerY));
        // With Shift the whole text follows the origin.
        const QPointF arcCentre = textOf(text)->mappedArcCenter();
        // The origin read before the centre drag is still valid, as that drag left it in place.
        dragFrom(origin, 10, origin + QPointF(7, 3), Qt::ShiftModifier);
        CHECK(textOf(text)->position().x() == doctest::Approx(origin.x() + 7));
        CHECK(textOf(text)->position().y() == doctest::Approx(origin.y() + 3));
        // Origin and arc centre shift by the same (7, 3), so the arc keeps its shape relative to
        // the text.
        CHECK(textOf(text)->mappedArcCenter().x() == doctest::Approx(arcCentre.x() + 7));
        CHECK(textOf(text)->mappedArcCenter().y() == doctest::Approx(arcCentre.y() + 3));
        pressDone(d);
    });
}

// Uses a bare window and document instead of the driver, and calls the command directly. There is
// nothing to press Done on, so execute() has to return by itself, with Ok and not an error, and
// with neither a text nor a selection left behind.
TEST_CASE("a window without a column for forms: the run ends at once and leaves nothing")
{
    doctests::DocFixture f;
    RecordingWindow window;
    CadCommandEx* command = CadCommandEx::findCommand("CreateText", nullptr);
    REQUIRE(command);
    CHECK(command->execute(&window, f.doc.get(), CadCommandContext{"CreateText", {}}).status ==
          CommandResult::Ok);
    CHECK(f.doc->elements().isEmpty());
    CHECK(f.doc->selectedElements().isEmpty());
}

TEST_CASE("Enter on the view applies what the form shows and ends the run; a height out of range keeps it")
{
    CommandDriver d;
    d.setSnap(false, false);
    // Fixes the unit: the limits in the message are in millimetres, and the "15" typed below is
    // read as 15 mm.
    d.doc()->setDisplayMM(true);
    ElementPtr text;
    d.run("CreateText", [&] {
        text = d.doc()->elements().last();
        d.view()->setFocus();
        // Only typed into the field, not applied, so the Return on the view is what has to read
        // the form.
        child<QLineEdit>(d, "fontHeight")->setText("0");
        d.key(Qt::Key_Return);
        REQUIRE(d.boxes().size() == 1);
        CHECK(d.boxes().first().startsWith("Error: 'Font Height' must be between 0.100 and 5000.000 mm"));
        // The refused value leaves the run open, so the same form can be corrected and entered
        // again.
        CHECK(d.dockedForm());
        child<QLineEdit>(d, "fontHeight")->setText("15");
        child<QLineEdit>(d, "text")->setText("Entered");
        d.key(Qt::Key_Return);
        CHECK_FALSE(d.dockedForm());
    });
    CHECK(textOf(text)->text() == "Entered");
    CHECK(textOf(text)->fontHeight() == doctest::Approx(15));
    // Return was pressed twice, but the refused one left no entry.
    CHECK(d.undoNames() == QStringList{"New Element"});
}
