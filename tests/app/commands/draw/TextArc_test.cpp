// "TextArc": the one selected text laid on an arc of fixed values as one "Change Geometry" entry,
// and the selections it refuses.
#include "textcommand.h"

#include "actions/ReplaceGeometry.h"

using namespace cmdtests;
using namespace textcmd;

namespace {

// Compares with == and no tolerance, since these values are set as constants and not computed.
// Both runs of the command are checked through it, so the second must restore every field, not
// only the two that were moved.
void checkFixedArc(const TextGeometry& g)
{
    CHECK(g.arc().enabled);
    CHECK(g.arc().centerX == 0.0);
    CHECK(g.arc().centerY == -50.0);
    CHECK(g.arc().radius == 25.4);
    CHECK(g.arc().angleOffset == 0.0);
    CHECK_FALSE(g.arc().textOnBottom);
}

} // namespace

TEST_CASE("TextArc: one text takes the fixed arc in one entry, and a second run resets an edited arc")
{
    CommandDriver d;
    d.run("CreateText", [&] { pressDone(d); });
    const auto text = d.doc()->elements().last();
    // Holds the geometry from before the command. The later comparisons mean something only
    // because the command gives the element a new geometry and leaves this one as it was.
    const auto straight = textOf(text);
    const QStringList before = d.undoNames();
    // "TextArc" works on the selection, and a finished "CreateText" leaves its text selected; the
    // run below depends on that.
    REQUIRE(d.doc()->selectedElements() == CADDoc::ElementList{text});

    CHECK(d.run("TextArc").status == CommandResult::Ok);
    const auto arced = textOf(text);
    checkFixedArc(*arced);
    // Only the arc changes, and the glyphs now stand on it.
    CHECK(arced->text() == straight->text());
    CHECK(arced->fontHeight() == straight->fontHeight());
    CHECK(arced->transform() == straight->transform());
    CHECK(arced->boundingRect() != straight->boundingRect());
    CHECK(d.undoNames() == before + QStringList{"Change Geometry"});
    CHECK(d.doc()->selectedElements() == CADDoc::ElementList{text});

    // An arc moved elsewhere goes back to the fixed values.
    ArcParams moved = arced->arc();
    moved.centerX = 12;
    moved.centerY = -80;
    // Pushed as an entry of its own, so it counts as one of the steps undone at the end.
    d.doc()->pushUndo(createReplaceGeometryAction(text, arced->withArc(moved)));
    CHECK(d.run("TextArc").status == CommandResult::Ok);
    checkFixedArc(*textOf(text));

    // Three steps back: the second run, the moved arc, the first run. The entry that created the
    // text stays, so the element is still in the document with its straight geometry.
    d.window().undo();
    d.window().undo();
    d.window().undo();
    CHECK(textOf(text)->arc().enabled == false);
    CHECK(textOf(text)->boundingRect() == straight->boundingRect());
}

// All rows share one document, which works because a refused run changes nothing: history and text
// are compared with the same starting state after each row.
TEST_CASE("TextArc refuses nothing selected, two selected and a vector that is not text")
{
    CommandDriver d;
    d.run("CreateText", [&] { pressDone(d); });
    const auto text = d.doc()->elements().last();
    REQUIRE(d.run("CreateRectangle", {"0", "0", "10", "5"}).status == CommandResult::Ok);
    const auto rectangle = d.doc()->elements().last();
    const QStringList before = d.undoNames();
    struct Row
    {
        CADDoc::ElementList selection;
        const char* message;
    };
    // The pair includes a text, so it is refused for its count; the rectangle alone passes the
    // count and is refused for its type.
    const Row rows[] = {
        {{}, "No vectors selected."},
        {{text, rectangle}, "Only one vector can be selected."},
        {{rectangle}, "No text objects selected"},
    };
    for (const Row& row : rows) {
        CAPTURE(row.message);
        d.doc()->setSelectedElements(row.selection);
        // Boxes add up over the runs of one driver; without clearing, the second row would also
        // find the first row's message.
        d.boxes().clear();
        const CommandResult result = d.run("TextArc");
        CHECK(result.status == CommandResult::Error);
        CHECK(result.message == row.message);
        // The box puts "Error: " before the message, while the result carries the message alone.
        CHECK(d.boxes() == QStringList{QString("Error: ") + row.message});
        CHECK(d.undoNames() == before);
        CHECK_FALSE(textOf(text)->arc().enabled);
    }
}
