// "LinearArray": the grid of copies previewed on the canvas, applied as one "Linear Array" entry,
// and the run's checkpoint under undo and cancel. Every case sets the parameters it needs through
// the form, since the command keeps them from run to run.
#include "app/UndoActions.h"
#include "copiestests.h"

#include "commands/base/CommandManager.h"
#include "commands/edit/arrays/ArrayPreview.h"
#include "commands/edit/arrays/CmdLinearArray.h"
#include "document/ElementHelpers.h"
#include "forms/arrays/LinearArrayForm.h"
#include "toolpaths/kinds/ContourToolpath.h"

#include "base/uuidmap.h"
#include "testsupport.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>

#include <cstring>

using namespace cmdtests;
using namespace copiestests;
using doctests::layerNamed;

namespace {

LinearArraySettings grid(int columns, int rows, double spacingX, double spacingY)
{
    LinearArraySettings s;
    s.columns = columns;
    s.rows = rows;
    s.spacingX = spacingX;
    s.spacingY = spacingY;
    return s;
}

// Writes the record into the fields and lets the form read them, as after typing.
void enter(CommandDriver& d, const LinearArraySettings& s)
{
    auto* form = dockedForm<LinearArrayForm>(d);
    form->setParameters(s);
    REQUIRE(form->readParameters());
}

void clickOk(CommandDriver& d)
{
    child<QDialogButtonBox>(dockedForm<LinearArrayForm>(d), "buttonBox")
        ->button(QDialogButtonBox::Ok)
        ->click();
}

void clickCancel(CommandDriver& d)
{
    child<QDialogButtonBox>(dockedForm<LinearArrayForm>(d), "buttonBox")
        ->button(QDialogButtonBox::Cancel)
        ->click();
}

CmdLinearArray* command()
{
    auto* c = dynamic_cast<CmdLinearArray*>(CadCommandEx::findCommand("LinearArray", nullptr));
    REQUIRE(c);
    return c;
}

// One 10 x 4 rectangle at the origin, selected.
std::shared_ptr<DocElementEx> selectedBlock(CommandDriver& d)
{
    auto e = rectangle(0, 0, 10, 4);
    d.doc()->addElements({e});
    d.doc()->setSelectedElements({e});
    return e;
}

} // namespace

TEST_CASE("linear array: the preview puts the copies at each cell's offset and follows the selection")
{
    struct Row
    {
        const char* name;
        LinearArraySettings settings;
        QVector<QPointF> offsets;
    };
    LinearArraySettings gap = grid(2, 2, 2, 2);
    gap.gap = true;
    LinearArraySettings climbing = grid(3, 1, 15, 6);
    climbing.columnOffset = 5;
    LinearArraySettings leaning = grid(1, 3, 15, 6);
    leaning.rowOffset = -2;
    const Row rows[] = {
        {"centres 15 and 6", grid(2, 2, 15, 6), {{15, 0}, {0, 6}, {15, 6}}},
        {"gap 2: steps of 12 and 6", gap, {{12, 0}, {0, 6}, {12, 6}}},
        {"each column climbs by its offset", climbing, {{15, 5}, {30, 10}}},
        {"each row leans by its offset", leaning, {{-2, 6}, {-4, 12}}},
        {"one cell: nothing to show", grid(1, 1, 15, 6), {}},
    };
    for (const Row& row : rows) {
        CAPTURE(row.name);
        CommandDriver d;
        const auto e = selectedBlock(d);
        const QStringList before = d.undoNames();
        d.run("LinearArray", [&] {
            enter(d, row.settings);
            CHECK(previewOffsets(d, boundsOf(e)) == row.offsets);
            d.key(Qt::Key_Escape);
        });
        CHECK(d.doc()->elements().size() == 1);
        CHECK(d.undoNames() == before);
        CHECK(bluePreviews(d).isEmpty());
    }

    // A wider selection moves the gap-spaced copies further.
    CommandDriver d;
    const auto e = selectedBlock(d);
    auto wide = rectangle(0, 10, 20, 4);
    d.doc()->addElements({wide});
    d.run("LinearArray", [&] {
        enter(d, gap);
        d.doc()->setSelectedElements({wide});
        CHECK(previewOffsets(d, boundsOf(wide)) == QVector<QPointF>{{22, 0}, {0, 6}, {22, 6}});
        d.key(Qt::Key_Escape);
    });
}

TEST_CASE("linear array: OK adds grouped, linked copies as one entry; one undo takes them all back")
{
    CommandDriver d;
    const Layer first = layerNamed("First"), second = layerNamed("Second");
    d.doc()->setLayers({first, second});
    auto a = rectangle(0, 0, 10, 4), b = rectangle(12, 0, 4, 4);
    a->setLayer(first);
    b->setLayer(second);
    d.doc()->addElements({a, b});
    d.doc()->setSelectedElements({a});
    d.doc()->toolpathManager().setSuspended();
    ContourToolpath* contour = d.doc()->toolpathManager().addContourToolpath(newUuidString(), nullptr);
    REQUIRE(contour);
    a->setGroups({"g1"});
    b->setGroups({"g1"});
    d.doc()->setSelectedElements({a, b});
    const CADDoc::ElementList sources = d.doc()->elements();
    const QStringList before = d.undoNames();

    LinearArraySettings s = grid(3, 2, 20, 10);
    s.groupOutput = true;
    d.run("LinearArray", [&] {
        enter(d, s);
        CHECK(bluePreviews(d).size() == 5 * 2);
        clickOk(d);
    });
    CHECK_FALSE(d.dockedForm());
    CHECK(bluePreviews(d).isEmpty());
    // One entry, tagged with the command's name, and no checkpoint left below it.
    CHECK(d.undoNames() == before + QStringList{"Linear Array"});
    REQUIRE(d.doc()->lastUndoTag());
    CHECK(std::strcmp(d.doc()->lastUndoTag(), "LinearArray") == 0);

    const CADDoc::ElementList copies = addedSince(*d.doc(), sources);
    REQUIRE(copies.size() == 5 * 2);
    CHECK(d.doc()->selectedElements().size() == 12);
    // Cells row by row; each cell's pair is its own group, inside the one group of the output.
    const QString outer = a->outerGroupId();
    CHECK(a->groups() == QStringList{"g1", outer});
    QStringList inner;
    for (int cell = 0; cell < 5; ++cell) {
        const auto& x = copies[2 * cell];
        const auto& y = copies[2 * cell + 1];
        const int column = (cell + 1) % 3, row = (cell + 1) / 3;
        CHECK(boundsOf(x) == boundsOf(a).translated(20 * column, 10 * row));
        CHECK(boundsOf(y) == boundsOf(b).translated(20 * column, 10 * row));
        REQUIRE(x->groups().size() == 2);
        CHECK(x->groups() == y->groups());
        CHECK(x->outerGroupId() == outer);
        CHECK_FALSE(inner.contains(x->groups().first()));
        CHECK(x->groups().first() != "g1");
        inner << x->groups().first();
        // The output group lies on the first selected element's layer.
        CHECK(y->layerRecord().uuid == first.uuid);
    }
    CHECK(b->layerRecord().uuid == first.uuid);
    // Each copy of a cuts with a's contour.
    CHECK(contour->elementIds().size() == 1 + 5);

    d.window().undo();
    CHECK(d.doc()->elements() == sources);
    CHECK(d.doc()->selectedElements() == sources);
    CHECK(a->groups() == QStringList{"g1"});
    CHECK(b->layerRecord().uuid == second.uuid);
    CHECK(contour->elementIds() == QStringList{a->id()});
}

TEST_CASE("linear array: one cell with Enter adds an entry that only selects, grouped or not")
{
    for (bool groupOutput : {false, true}) {
        CAPTURE(groupOutput);
        CommandDriver d;
        const auto e = selectedBlock(d);
        LinearArraySettings s = grid(1, 1, 15, 6);
        s.groupOutput = groupOutput;
        d.run("LinearArray", [&] {
            enter(d, s);
            d.key(Qt::Key_Return);
        });
        CHECK(d.undoNames().last() == "Linear Array");
        CHECK(d.doc()->elements() == CADDoc::ElementList{e});
        CHECK(d.doc()->selectedElements() == CADDoc::ElementList{e});
        CHECK_FALSE(e->isGrouped());
    }
}

TEST_CASE("linear array: undo inside the run stops at its start; Cancel restores all and empties redo")
{
    CommandDriver d;
    const auto e = selectedBlock(d);
    // An applied run: its parameters stay for the next.
    d.run("LinearArray", [&] {
        enter(d, grid(2, 1, 30, 6));
        d.key(Qt::Key_Return);
    });
    REQUIRE(d.doc()->elements().size() == 2);
    d.doc()->setSelectedElements({e});
    const CADDoc::ElementList elements = d.doc()->elements();
    const QStringList before = d.undoNames();
    const QRectF start = boundsOf(e);

    d.run("LinearArray", [&] {
        enter(d, grid(4, 1, 12, 6));
        // Steps taken while the form is open (the arrow keys move the selection).
        d.window().nudgeSelection(5, 0);
        d.window().nudgeSelection(0, 5);
        CHECK(boundsOf(e) == start.translated(5, 5));
        // The preview follows the moved selection once the document has told its change.
        CHECK(QTest::qWaitFor([&] {
            return bluePreviews(d).size() == 3 &&
                   previewOffsets(d, boundsOf(e)) == QVector<QPointF>{{12, 0}, {24, 0}, {36, 0}};
        }));
        for (int k = 0; k < 4; ++k)
            d.window().undo();
        CHECK(boundsOf(e) == start);
        CHECK(d.undoNames().mid(0, before.size()) == before);
        CHECK(d.doc()->elements() == elements);
        d.window().undoActions().redo();
        CHECK(boundsOf(e) == start.translated(5, 0));
        clickCancel(d);
    });
    CHECK_FALSE(d.dockedForm());
    CHECK(boundsOf(e) == start);
    CHECK(d.undoNames() == before);
    CHECK(d.redoNames().isEmpty());
    CHECK(d.doc()->elements() == elements);
    // The parameters of the cancelled run are gone; those of the applied run stay.
    CHECK(command()->parameters().columns == 2);
    CHECK(command()->parameters().spacingX == 30);
}

TEST_CASE("linear array: nothing selected, and an emptied selection at OK")
{
    CommandDriver d;
    const CommandResult r = d.run("LinearArray");
    CHECK(r.status == CommandResult::Error);
    CHECK(r.message == "No vectors selected");

    const auto e = selectedBlock(d);
    const QStringList before = d.undoNames();
    d.run("LinearArray", [&] {
        enter(d, grid(3, 1, 15, 6));
        d.doc()->clearSelection();
        CHECK(bluePreviews(d).isEmpty());
        clickOk(d);
    });
    CHECK(d.doc()->elements().size() == 1);
    CHECK(d.undoNames() == before);
}

TEST_CASE("linear array: the preview draws at most 5000 copies and outlines the rest")
{
    CommandDriver d;
    auto a = rectangle(0, 0, 1, 1), b = rectangle(2, 0, 1, 1);
    d.doc()->addElements({a, b});
    d.doc()->setSelectedElements({a, b});
    d.run("LinearArray", [&] {
        // 41 x 61 cells of two elements: exactly 5000 copies, all drawn.
        enter(d, grid(41, 61, 4, 2));
        CHECK(dockedForm<LinearArrayForm>(d) != nullptr);
        CHECK(command()->preview().copyCount() == 5000);
        CHECK_FALSE(command()->preview().leftOut());
        CHECK(bluePreviews(d).size() == 5000);
        // 3 x 834 cells: 5002 copies, of which 5000 are drawn and the rest stand in the outline
        // of the whole array.
        enter(d, grid(3, 834, 4, 2));
        CHECK(command()->preview().leftOut());
        const auto previews = bluePreviews(d);
        CHECK(previews.size() == 5001);
        QRectF largest;
        for (TempItem* item : previews)
            if (item->path().boundingRect().width() > largest.width())
                largest = item->path().boundingRect();
        CHECK(largest == QRectF(0, 0, 2 * 4 + 3, 833 * 2 + 1));
        d.key(Qt::Key_Escape);
    });
}

TEST_CASE("linear array: 1000 x 1000 cells are refused at once and the run stays open")
{
    CHECK_FALSE(ArrayPreview::tooManyCopies(100000));
    CHECK(ArrayPreview::tooManyCopies(100001));

    CommandDriver d;
    const auto e = selectedBlock(d);
    const QStringList before = d.undoNames();
    d.run("LinearArray", [&] {
        // Refused before any copy is made: ten times the copies cost no more than a grid just
        // over the limit. The grid over the limit goes first, so that what a first refusal
        // sets up counts against it.
        enter(d, grid(317, 317, 15, 6));
        double overLimit = tsupport::ThreadCpuSeconds();
        clickOk(d);
        overLimit = tsupport::ThreadCpuSeconds() - overLimit;
        enter(d, grid(1000, 1000, 15, 6));
        CHECK(bluePreviews(d).size() == ArrayPreview::kMaxItems + 1);
        double tenTimes = tsupport::ThreadCpuSeconds();
        clickOk(d);
        tenTimes = tsupport::ThreadCpuSeconds() - tenTimes;
        MESSAGE("refused 100488 copies in " << overLimit << " s of CPU, 999999 in " << tenTimes);
        CHECK(tenTimes < 3 * overLimit + 0.01);
        CHECK(d.boxes() == QStringList{"Error: Too many copies (100488); at most 100000.",
                                       "Error: Too many copies (999999); at most 100000."});
        CHECK(d.doc()->elements().size() == 1);
        // Lowered, the same run applies.
        REQUIRE(d.dockedForm());
        enter(d, grid(2, 1, 15, 6));
        clickOk(d);
    });
    CHECK(d.doc()->elements().size() == 2);
    CHECK(d.undoNames() == before + QStringList{"Linear Array"});
}

TEST_CASE("the arrays: the program's end rolls the run back to its start")
{
    for (const char* name : {"LinearArray", "CircularArray"}) {
        CAPTURE(name);
        CommandDriver d;
        const auto e = selectedBlock(d);
        const QStringList before = d.undoNames();
        const CommandResult r = d.run(name, [&] {
            d.window().nudgeSelection(3, 0);
            REQUIRE(boundsOf(e) == QRectF(3, 0, 10, 4));
            CommandManager::setProgramClosing();
            CommandManager::endAllCommands();
        });
        CommandManager::reopenProgramForTests();
        // A closing program leaves its commands marked running; this one goes on living.
        CadCommandEx::findCommand(name, nullptr)->finishCommand();
        CHECK(r.status == CommandResult::Ended);
        CHECK(boundsOf(e) == QRectF(0, 0, 10, 4));
        CHECK(d.undoNames() == before);
        CHECK(bluePreviews(d).isEmpty());
    }
}
