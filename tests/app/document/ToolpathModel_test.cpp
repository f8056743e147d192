/*
 * Checks the tree model that shows toolpath groups and their toolpaths, and the manager behind it.
 * TreeFixture fills a manager with two groups of three and keeps Qt's model tester attached, so an
 * inconsistent row signal ends the run even in cases that don't look for it. The cases cover row
 * changes, what a row displays, the drag payload and dropping, where a drop travels as encoded
 * uuids and becomes one undo step on the document. The last case runs real calculations in the
 * thread pool and looks at the dialog the manager shows while it waits.
 */
#include "../toolpaths/mark_toolpath.h"
#include "../toolpaths/toolpath_fixture.h"
#include "toolpaths/ToolpathManager.h"
#include "toolpaths/ToolpathModel.h"

#include "testsupport.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QColor>
#include <QFile>
#include <QFont>
#include <QIcon>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <doctest/doctest.h>

#include <memory>

using fixture::MarkToolpath;

namespace {

// A toolpath whose shown state the test sets.
class ShownToolpath : public MarkToolpath
{
public:
    // Uses the uuid as the name too, so the expected row texts and the lists of uuids read alike.
    static std::shared_ptr<ShownToolpath> create(const QString& uuid, const QString& type = "mark")
    {
        auto t = std::make_shared<ShownToolpath>(nullptr, uuid);
        // Set after construction, because typeId answers from this member.
        t->type = type;
        t->setName(uuid);
        return t;
    }
    using MarkToolpath::MarkToolpath;
    QString typeId() const override { return type; }
    bool isCalculating() const override { return calculating; }
    double progress() const override { return fraction; }
    // Makes the error state reachable from a test; code 0 with an empty message clears it again.
    void fail(int code, const std::string& message) { setError(code, message); }

    QString type;
    // Read directly by the overrides above, so a test can fake a running calculation without
    // starting a job.
    bool calculating = false;
    double fraction = 0;
};

// Keeps the steps pushed to it, applying them as a document does.
class UndoDocument : public fixture::TestDocument
{
public:
    void pushUndo(UndoActionPtr entry) override
    {
        // The base class still gets the step, so the move takes effect; the list beside it lets a
        // test count the steps and undo them.
        ToolpathDocument::pushUndo(entry);
        stack.append(entry);
    }
    QVector<UndoActionPtr> stack;
};

// Two groups A {a0, a1, a2} and B {b0, b1, b2}, checked by Qt's model tester throughout.
struct TreeFixture
{
    TreeFixture()
    {
        // Groups and toolpaths are added with the tester already attached, so these insertions are
        // checked as well.
        a = manager.createGroup("A");
        b = manager.createGroup("B");
        for (int i = 0; i < 3; ++i) {
            a->addToolpath(ShownToolpath::create(QString("a%1").arg(i)));
            b->addToolpath(ShownToolpath::create(QString("b%1").arg(i)));
        }
    }
    ToolpathModel& model() { return *manager.model(); }
    static QStringList names(const ToolpathGroup::Ptr& g)
    {
        // Lists the uuids in group order, which makes an order mistake visible in a comparison.
        QStringList out;
        for (const IToolpath::Ptr& t : g->toolpaths())
            out.append(t->uuid());
        return out;
    }
    IToolpath* path(const QString& uuid) { return manager.findToolpath(uuid).get(); }
    QMimeData* drag(const QStringList& uuids)
    {
        QModelIndexList list;
        for (const QString& id : uuids) {
            // Tries the id as a group first and otherwise treats it as a toolpath, so one list can
            // mix both kinds.
            if (ToolpathGroup::Ptr g = manager.findGroup(id))
                list.append(model().indexOfGroup(g.get()));
            else
                list.append(model().indexOfToolpath(path(id)));
        }
        return model().mimeData(list);
    }
    bool drop(const QStringList& uuids, int row, const QModelIndex& parent)
    {
        // The model hands over a new object that the caller has to delete. The drop gets the same
        // data a view would pass on.
        std::unique_ptr<QMimeData> data(drag(uuids));
        return model().dropMimeData(data.get(), Qt::MoveAction, row, 0, parent);
    }

    // The order of these members matters: the manager takes the document's address and the tester
    // takes the manager's model, so each must be built after the one it uses. They are destroyed
    // in reverse, the tester first.
    UndoDocument doc;
    ToolpathManager manager{&doc};
    QAbstractItemModelTester tester{manager.model(), QAbstractItemModelTester::FailureReportingMode::Fatal};
    ToolpathGroup::Ptr a, b;
};

} // namespace

TEST_CASE("toolpath tree: rows follow groups and toolpaths under the model tester")
{
    TreeFixture f;
    ToolpathModel& m = f.model();
    REQUIRE(m.rowCount() == 2);
    const QModelIndex ga = m.index(0, 0);
    CHECK(m.rowCount(ga) == 3);
    // The index of a toolpath is built from its row and its group's index; the toolpath itself has
    // no children.
    CHECK(m.data(m.index(1, 0, ga), Qt::UserRole + 1).toString() == "a1");
    CHECK(m.rowCount(m.index(1, 0, ga)) == 0);
    CHECK(m.parent(m.index(1, 0, ga)) == ga);

    // An empty group is a row without children.
    ToolpathGroup::Ptr empty = f.manager.createGroup("E");
    CHECK(m.rowCount(m.indexOfGroup(empty.get())) == 0);

    // Later additions are followed too: a change of their data reaches the views.
    auto late = ShownToolpath::create("late");
    f.manager.addToolpath(late, empty.get());
    int changed = 0;
    QObject::connect(&m, &QAbstractItemModel::dataChanged, [&](const QModelIndex& tl, const QModelIndex&) {
        // Counts just the signals for this toolpath's row, since other rows may change as well.
        if (tl == m.indexOfToolpath(late.get()))
            ++changed;
    });
    late->setName("renamed");
    CHECK(changed == 1);

    // From A, B, E this gives A, E, B, and moving A down gives E, A, B. Taking B out and inserting
    // it at 0 ends in B, E, A. The tester follows every step.
    f.manager.moveGroupUp(empty.get());
    f.manager.moveGroupDown(f.a.get());
    f.manager.removeToolpath(f.manager.findToolpath("b1"));
    f.manager.removeGroup(f.b);
    // The fixture's shared pointer keeps the removed group and its toolpaths alive, so the same
    // group can go back in.
    f.manager.insertGroup(f.b, 0);
    f.b->insertToolpath(ShownToolpath::create("b9"), 0);
    CHECK(f.manager.groups() == QVector<ToolpathGroup::Ptr>{f.b, empty, f.a});
    CHECK(TreeFixture::names(f.b) == QStringList{"b9", "b0", "b2"});
    f.manager.clear();
    CHECK(m.rowCount() == 0);
}

TEST_CASE("toolpath tree: moving groups at the ends leaves the rows alone")
{
    TreeFixture f;
    int moves = 0;
    // Counts removed rows: a refused move must not take a row out, not even to put it back in the
    // same place.
    QObject::connect(f.manager.model(), &QAbstractItemModel::rowsRemoved, [&] { ++moves; });
    CHECK_FALSE(f.model().moveGroupUp(f.a.get()));
    CHECK_FALSE(f.model().moveGroupDown(f.b.get()));
    CHECK(moves == 0);
    CHECK(f.manager.groups() == QVector<ToolpathGroup::Ptr>{f.a, f.b});
}

TEST_CASE("toolpath tree: what a row shows")
{
    TreeFixture f;
    ToolpathModel& m = f.model();
    auto t = std::static_pointer_cast<ShownToolpath>(f.manager.findToolpath("a0"));
    // Calculated, as the rows below describe it; adding it to the manager made it stale.
    t->valid = true;
    const QModelIndex row = m.indexOfToolpath(t.get());
    const QModelIndex group = m.indexOfGroup(f.a.get());

    SUBCASE("the status after the name")
    {
        struct Case
        {
            double minutes;
            bool calculating;
            double progress;
            QString text;
        };
        // Zero or negative time reads as empty, and anything below 2 as under 2 minutes. From
        // there the fraction is cut off, not rounded: 2.99 shows 2, and 61.5 stays in minutes as
        // 61. While calculating, the progress replaces the time, in percent with one decimal:
        // 0.425 gives 42.5%.
        const Case cases[] = {
            {0, false, 0, "a0 - EMPTY TOOLPATH"},       {-1, false, 0, "a0 - EMPTY TOOLPATH"},
            {0.01, false, 0, "a0 - Under 2 minutes"},   {1.9, false, 0, "a0 - Under 2 minutes"},
            {2.0, false, 0, "a0 - 2 minutes"},          {2.99, false, 0, "a0 - 2 minutes"},
            {61.5, false, 0, "a0 - 61 minutes"},        {5, true, 0.5, "a0 - Calculating 50.0%"},
            {0, true, 0.425, "a0 - Calculating 42.5%"},
        };
        for (const Case& c : cases) {
            CAPTURE(c.minutes);
            t->setMachiningTime(c.minutes);
            t->calculating = c.calculating;
            t->fraction = c.progress;
            CHECK(m.data(row, Qt::DisplayRole).toString() == c.text);
        }
    }
    SUBCASE("a toolpath waiting for its calculation is never shown empty")
    {
        t->setMachiningTime(0);
        t->fraction = 0.7; // left from an earlier run
        t->valid = false;
        // Stale but not running: the row announces the calculation at 0.0% and ignores the
        // leftover 0.7.
        CHECK(m.data(row, Qt::DisplayRole).toString() == "a0 - Calculating 0.0%");
        // Disabled or failed, it is not calculated at all.
        t->fail(2, "No vectors selected");
        // The toolpath is still stale, but the error means no calculation will come, so the row
        // falls back to the time, which is 0.
        CHECK(m.data(row, Qt::DisplayRole).toString() == "a0 - EMPTY TOOLPATH");
        t->fail(0, "");
        t->valid = true;
        // Valid again with a time of 0: now the result really is empty.
        CHECK(m.data(row, Qt::DisplayRole).toString() == "a0 - EMPTY TOOLPATH");
    }
    SUBCASE("an error turns the row yellow and the tooltip into the message")
    {
        t->setMachiningTime(3);
        CHECK(m.data(row, Qt::BackgroundRole).value<QColor>() == QColor("#FFFFFF"));
        // Kept for the comparison at the end, which shows that clearing the error restores the
        // tooltip completely.
        const QString normal = m.data(row, Qt::ToolTipRole).toString();
        CHECK(normal.startsWith("a0\nTool: "));
        CHECK(normal.endsWith("\n3 minutes"));
        // The message is a byte string in UTF-8; the two bytes at the end form one character and
        // come out wrong if the tooltip decodes them any other way.
        t->fail(2, "No vectors selected \xc3\xa4");
        CHECK(m.data(row, Qt::BackgroundRole).value<QColor>() == QColor("#FFFF00"));
        CHECK(m.data(row, Qt::ToolTipRole).toString() ==
              QString::fromUtf8("Error: No vectors selected \xc3\xa4"));
        t->fail(0, "");
        CHECK(m.data(row, Qt::BackgroundRole).value<QColor>() == QColor("#FFFFFF"));
        CHECK(m.data(row, Qt::ToolTipRole).toString() == normal);
    }
    SUBCASE("disabled groups and toolpaths are struck out, each by its own flag")
    {
        auto struck = [&](const QModelIndex& i) {
            return m.data(i, Qt::FontRole).value<QFont>().strikeOut();
        };
        CHECK_FALSE(struck(group));
        CHECK_FALSE(struck(row));
        t->setEnabled(false);
        CHECK_FALSE(struck(group));
        CHECK(struck(row));
        CHECK_FALSE(struck(m.indexOfToolpath(f.path("a1"))));
        f.a->setEnabled(false);
        CHECK(struck(group));
        // The toolpath was disabled on its own above, yet enabling the group enables it too.
        f.a->setEnabled(true);
        CHECK_FALSE(struck(group));
        CHECK_FALSE(struck(row)); // the group's enabling reaches its toolpaths
    }
    SUBCASE("roles, flags and header")
    {
        CHECK(m.data(group, Qt::DisplayRole).toString() == "A");
        CHECK(m.data(group, Qt::UserRole).toString() == f.a->uuid());
        CHECK(m.data(group, Qt::EditRole) == QVariant(false));
        CHECK(m.data(row, Qt::EditRole) == QVariant(false));
        CHECK_FALSE(m.data(group, Qt::ToolTipRole).isValid());
        CHECK_FALSE(m.data(group, Qt::DecorationRole).isValid());
        CHECK_FALSE(m.data(group, Qt::BackgroundRole).isValid());
        CHECK_FALSE(m.data(row, Qt::CheckStateRole).isValid());
        CHECK(m.data(row, Qt::UserRole).toString() == "a0");

        // Groups accept drops but can't be dragged. Toolpaths can do both, since dropping onto a
        // toolpath places the dragged one before it.
        CHECK(m.flags(group) == (Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDropEnabled));
        CHECK(m.flags(row) ==
              (Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDropEnabled | Qt::ItemIsDragEnabled));
        CHECK(m.flags(QModelIndex()) == Qt::NoItemFlags);

        CHECK(m.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString() == "Header");
        CHECK_FALSE(m.headerData(0, Qt::Vertical, Qt::DisplayRole).isValid());
        CHECK_FALSE(m.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
        CHECK(m.supportedDropActions() == Qt::MoveAction);
        CHECK(m.mimeTypes() == QStringList{"application/vnd.text.list"});
    }
}

TEST_CASE("toolpath tree: each kind's icon, with its double-size image")
{
    const struct
    {
        std::string type;
        const char* image;
    } cases[] = {
        {"finish3d", "3dfinish"}, {"rough3d", "3drough"},       {"texture2d", "texture"},
        {"vcarve2d", "vcarve"},   {"advancedvcarve", "vcarve"}, {"contour2d", "contour"},
        {"drilling2d", "drill"},  {"engrave", "drag"},          {"keyhole_toolpath", "keyhole"},
        {"pocket2d", "pocket"},   {"facing", "pocket"},         {"Contour2d", "pocket"},
    };
    for (const auto& c : cases) {
        CAPTURE(c.type);
        const QString path = ToolpathModel::iconPath(QString::fromStdString(c.type));
        CHECK(path == QString(":/qml/images/toolpath_%1.png").arg(c.image));
        // The paths point into Qt resources, so this also proves that the images are built into
        // the test program.
        CHECK(QFile::exists(path));
        CHECK(QFile::exists(QString(path).replace(".png", "@2x.png")));
    }
    TreeFixture f;
    auto t = ShownToolpath::create("v", "contour2d");
    f.a->addToolpath(t);
    const QIcon icon = f.model().data(f.model().indexOfToolpath(t.get()), Qt::DecorationRole).value<QIcon>();
    CHECK_FALSE(icon.isNull());
}

TEST_CASE("toolpath tree: the drag payload is a run of length-prefixed UTF-16 uuids")
{
    TreeFixture f;
    // One toolpath and one group, to show that both kinds are written and that their order is
    // kept.
    std::unique_ptr<QMimeData> data(f.drag({"a2", f.b->uuid()}));
    const QByteArray bytes = data->data("application/vnd.text.list");
    // Decoded outside Qt so that the byte layout itself is tested. Each entry is a big-endian
    // 32-bit length in bytes followed by the text: "a2" takes 4 bytes of length, holding 4, and
    // then 4 bytes of UTF-16.
    const tsupport::ProcessResult r = tsupport::RunPython(R"(
import struct, sys
data = sys.stdin.buffer.read()
pos = 0
while pos < len(data):
    (n,) = struct.unpack('>I', data[pos:pos + 4])
    pos += 4
    print(data[pos:pos + n].decode('utf-16-be'))
    pos += n
)",
                                                          {}, bytes.toStdString());
    REQUIRE(r.exitCode == 0);
    CHECK(QString::fromStdString(r.out) == "a2\n" + f.b->uuid() + "\n");
}

TEST_CASE("toolpath tree: dropping a toolpath")
{
    TreeFixture f;
    ToolpathModel& m = f.model();
    const QModelIndex rowA = m.indexOfGroup(f.a.get());
    const QModelIndex rowB = m.indexOfGroup(f.b.get());

    SUBCASE("drops that move nothing")
    {
        struct Case
        {
            std::string what;
            QStringList dragged;
            // A row of -1 means dropped onto the parent itself; other values name the gap before
            // that row.
            int row;
            QModelIndex parent;
        };
        // Several refusals are moves that would change nothing: a2 is already last in its group,
        // and gap 1 lies directly below a0. Others are refused for what is dragged: a group, two
        // toolpaths at once or an id that isn't known.
        const Case cases[] = {
            {"onto its own row", {"a1"}, -1, m.indexOfToolpath(f.path("a1"))},
            {"two toolpaths at once", {"a0", "a1"}, 1, rowB},
            {"a group", {f.a->uuid()}, 0, rowB},
            {"the last toolpath onto its own group", {"a2"}, -1, rowA},
            {"just below itself", {"a0"}, 1, rowA},
            {"outside every row", {"a0"}, 0, QModelIndex()},
            {"an unknown uuid", {"zz"}, 0, rowB},
        };
        for (const Case& c : cases) {
            CAPTURE(c.what);
            CHECK_FALSE(f.drop(c.dragged, c.row, c.parent));
            CHECK(TreeFixture::names(f.a) == QStringList{"a0", "a1", "a2"});
            CHECK(TreeFixture::names(f.b) == QStringList{"b0", "b1", "b2"});
            // A refused drop must not leave an empty step for the user to undo.
            CHECK(f.doc.stack.isEmpty());
        }
        std::unique_ptr<QMimeData> data(f.drag({"a0"}));
        // The tree has one column, so a drop into column 1 is refused.
        CHECK_FALSE(m.dropMimeData(data.get(), Qt::MoveAction, 0, 1, rowB));
        // An ignored drop reports success without moving anything; the empty stack below confirms
        // it.
        CHECK(m.dropMimeData(data.get(), Qt::IgnoreAction, 0, 0, rowB));
        QMimeData other;
        other.setText("a0");
        // The text names a real toolpath, but the data is not in the model's own format.
        CHECK_FALSE(m.dropMimeData(&other, Qt::MoveAction, 0, 0, rowB));
        CHECK(f.doc.stack.isEmpty());
    }
    SUBCASE("moves, each one undo step")
    {
        struct Case
        {
            std::string what;
            QString dragged;
            int row;
            QString ontoToolpath; // else onto a group
            QString ontoGroup;
            QStringList a, b;
        };
        // Onto a toolpath inserts before it, and onto a group appends. Row numbers count the
        // dragged toolpath at its old place: a0 dropped at row 2 of its own group goes between a1
        // and a2, which is index 1 once a0 has been taken out. Row 3 becomes index 2, the end.
        const Case cases[] = {
            {"onto B's third toolpath", "a1", -1, "b2", "", {"a0", "a2"}, {"b0", "b1", "a1", "b2"}},
            {"between B's rows", "a1", 2, "", "B", {"a0", "a2"}, {"b0", "b1", "a1", "b2"}},
            {"onto group B", "a0", -1, "", "B", {"a1", "a2"}, {"b0", "b1", "b2", "a0"}},
            {"onto its own group", "a0", -1, "", "A", {"a1", "a2", "a0"}, {"b0", "b1", "b2"}},
            {"upwards onto a toolpath", "a2", -1, "a0", "", {"a2", "a0", "a1"}, {"b0", "b1", "b2"}},
            {"downwards between rows", "a0", 2, "", "A", {"a1", "a0", "a2"}, {"b0", "b1", "b2"}},
            {"downwards after the last", "a0", 3, "", "A", {"a1", "a2", "a0"}, {"b0", "b1", "b2"}},
        };
        for (const Case& c : cases) {
            CAPTURE(c.what);
            // Looked up afresh on every pass, because the move and undo of the previous pass have
            // shifted the rows.
            QModelIndex parent = c.ontoToolpath.isEmpty()
                                     ? m.indexOfGroup((c.ontoGroup == "A" ? f.a : f.b).get())
                                     : m.indexOfToolpath(f.path(c.ontoToolpath));
            REQUIRE(f.drop({c.dragged}, c.row, parent));
            CHECK(TreeFixture::names(f.a) == c.a);
            CHECK(TreeFixture::names(f.b) == c.b);
            REQUIRE(f.doc.stack.size() == 1);
            CHECK(f.doc.stack[0]->name == "Move Toolpath Group");
            // Undoing checks the step and also restores the starting order that the next case
            // relies on.
            CHECK(f.doc.stack[0]->undo(nullptr));
            CHECK(TreeFixture::names(f.a) == QStringList{"a0", "a1", "a2"});
            CHECK(TreeFixture::names(f.b) == QStringList{"b0", "b1", "b2"});
            // Emptied so that the next pass can again expect exactly one step.
            f.doc.stack.clear();
        }
    }
    SUBCASE("a moved toolpath is calculated again")
    {
        auto t = std::static_pointer_cast<ShownToolpath>(f.manager.findToolpath("a1"));
        // Marked as calculated first, as otherwise the check after the drop would pass without the
        // move doing anything.
        t->valid = true;
        REQUIRE(f.drop({"a1"}, 0, rowB));
        CHECK_FALSE(t->isValid());
    }
}

TEST_CASE("toolpath manager: the waits show an application-modal busy dialog")
{
    fixture::TestDocument doc;
    doc.addSquare("sq", 0, 0, 10);
    ToolpathManager manager(&doc);
    manager.onDocumentExpressionContextChanged(fixture::metricContext());
    auto slow = fixture::LoopToolpath::create(&doc);
    slow->setElementIds({"sq"});
    auto other = fixture::LoopToolpath::create(&doc);
    manager.attachToolpath(slow, nullptr);
    manager.attachToolpath(other, nullptr);

    struct Seen
    {
        QString label;
        // The starting values are the opposite of what is expected later, so if no dialog was seen
        // the checks fail instead of passing by accident.
        Qt::WindowModality modality = Qt::NonModal;
        bool cancelButton = true;
    };
    auto watch = [](Seen& seen) {
        // The manager's wait blocks this function, so the dialog can't be examined from here. A
        // zero timer fires once that wait processes events, with the dialog on screen. It writes
        // through a reference, so the Seen object must outlive it.
        QTimer::singleShot(0, [&seen] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QProgressDialog*>(w);
                if (dialog && dialog->isVisible()) {
                    seen.label = dialog->labelText();
                    seen.modality = dialog->windowModality();
                    // The busy dialog has no other push button to expect, so finding one means
                    // that it offers a cancel.
                    seen.cancelButton = dialog->findChild<QPushButton*>() != nullptr;
                }
            }
        });
    };

    // Nothing pending: no dialog at all.
    Seen none;
    watch(none);
    manager.finishCalculations();
    // The condition is never true, so this simply lets 100 ms pass in which the queued timer can
    // fire.
    fixture::waitFor([] { return false; }, 100);
    CHECK(none.label.isEmpty());

    // Long enough to be still running on a loaded machine when the removal starts waiting.
    slow->steps = 100;
    // 100 steps of 10,000 microseconds make about one second of work.
    slow->stepMicros = 10000;
    slow->calculateInThreadPool(ToolpathTile(), manager.expressionContext(), manager.pool(), false);
    Seen finishing;
    watch(finishing);
    // The toolpath being removed is not the one calculating; the manager still waits for the
    // running job first.
    manager.removeToolpath(other);
    CHECK(finishing.label == "Finishing toolpaths...");
    CHECK(finishing.modality == Qt::ApplicationModal);
    CHECK_FALSE(finishing.cancelButton);
    // Published once: the job was allowed to finish, not cancelled.
    CHECK(slow->published.load() == 1);

    // Steps long enough that the cancelled job is still there when the dialog is looked at. The
    // job checks for a kill before each step, so the cancel waits until the first step is under
    // way: cancelled before it, the job ends at once and the wait never looks at its events.
    slow->steps = 1000;
    // 1000 steps of a tenth of a second would take 100 seconds, so the test can end quickly only
    // if the cancel works.
    slow->stepMicros = 100000;
    // Reset because the first run has already counted its steps, which would satisfy the wait
    // below too early.
    slow->stepsRun = 0;
    slow->invalidate();
    slow->calculateInThreadPool(ToolpathTile(), manager.expressionContext(), manager.pool(), false);
    Seen cancelling;
    // The start counter isn't reset, so 2 stands for this second run.
    REQUIRE(fixture::waitFor([&] { return slow->started.load() == 2 && slow->stepsRun.load() >= 1; }));
    // Armed after the wait above; armed earlier, the timer could fire before there is a dialog to
    // see.
    watch(cancelling);
    manager.cancelAll();
    CHECK(cancelling.label == "Cancelling all toolpaths...");
    CHECK(cancelling.modality == Qt::ApplicationModal);
    // cancelAll returns only after the job has left the pool, not merely after asking it to stop.
    CHECK(manager.runningCount() == 0);
}
