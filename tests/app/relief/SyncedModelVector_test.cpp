/*
 * Exercises a Qt item model that keeps its rows in step with a plain vector of elements, here
 * strings. makeModel builds a model from three callbacks; rowsOf and itemsOf flatten the displayed
 * rows and the vector into strings, so one comparison such as "AXBC" covers both content and
 * order. Drag and drop is driven without a view: payload asks the model for its mime data, a test
 * may overwrite the row list in it, and dropMimeData performs the move. Code that writes to the
 * vector directly has to call refresh before the rows follow.
 */
#include "relief/SyncedModelVector.h"

#include <doctest/doctest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// An element whose text ends in "~" shows struck out.
using Model = SyncedModelVector<std::string>;

// The callbacks supply the text with its strike-out flag, the icon, and the value found under
// kSyncedDataRole. Element "B~" therefore shows as "B~", struck out, with the data "id-B~".
std::unique_ptr<Model> makeModel(const std::vector<std::string>& items)
{
    auto model = std::make_unique<Model>(
        [](const std::string& s, bool& struckOut) {
            struckOut = !s.empty() && s.back() == '~';
            return QString::fromStdString(s);
        },
        [](const std::string&) { return QIcon(); },
        [](const std::string& s) { return QString::fromStdString("id-" + s); });
    for (const auto& s : items)
        model->append(s);
    return model;
}

std::string rowsOf(const Model& model)
{
    std::string out;
    for (int i = 0; i < model.rowCount(); ++i)
        out += model.item(i)->text().toStdString();
    return out;
}

std::string itemsOf(const Model& model)
{
    std::string out;
    for (const auto& s : model.items)
        out += s;
    return out;
}

QByteArray rowBytes(const QList<int>& rows)
{
    QByteArray bytes;
    // QDataStream is big-endian by default and writes a list as its count followed by the
    // elements, the same layout the mimeData test spells out in hex.
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << rows;
    return bytes;
}

// Rows announced through dataChanged.
void watchChanges(Model& model, std::vector<int>& rows)
{
    // Records only the first row of each announced range. The vector is captured by reference and
    // must outlive every signal the model emits.
    QObject::connect(&model, &QAbstractItemModel::dataChanged,
                     [&rows](const QModelIndex& from, const QModelIndex&, const QVector<int>&) {
                         rows.push_back(from.row());
                     });
}

std::unique_ptr<QMimeData> payload(const Model& model, const std::vector<int>& rows)
{
    QModelIndexList indexes;
    for (int r : rows)
        indexes << model.index(r, 0);
    // mimeData hands over a heap object that the caller owns, hence the unique_ptr.
    return std::unique_ptr<QMimeData>(model.mimeData(indexes));
}

} // namespace

TEST_CASE("rows follow the vector through append, insert, remove and replace")
{
    auto model = makeModel({"A", "B", "C"});
    model->insertAt(1, "X");
    CHECK(rowsOf(*model) == "AXBC");
    // Indexes just outside the four rows, -1 and 4, are ignored by removeAt and replaceAt, whereas
    // at() throws for them.
    model->removeAt(-1);
    model->removeAt(model->rowCount());
    model->replaceAt(-1, "Q");
    model->replaceAt(4, "Q");
    CHECK(rowsOf(*model) == "AXBC");
    model->removeAt(0);
    CHECK(rowsOf(*model) == "XBC");
    CHECK(itemsOf(*model) == "XBC");
    CHECK(model->item(1)->data(kSyncedDataRole).toString() == "id-B");
    CHECK_FALSE(model->item(1)->isEditable());
    CHECK(model->at(2) == "C");
    CHECK_THROWS_WITH_AS(model->at(3), "Index out of range", std::out_of_range);
    CHECK_THROWS_AS(model->at(-1), std::out_of_range);
}

TEST_CASE("strike-out: set by replaceAt, kept by a visible replacement until refresh")
{
    auto model = makeModel({"A", "B"});
    std::vector<int> changed;
    watchChanges(*model, changed);
    model->replaceAt(1, "B~");
    CHECK(model->item(1)->font().strikeOut());
    CHECK(model->item(1)->data(kSyncedDataRole).toString() == "id-B~");
    // Looks at the last announcement only, leaving open how many signals one replacement sends.
    CHECK(changed.back() == 1);
    // The new text appears at once but the font is left alone; only refresh works out the
    // strike-out again.
    model->replaceAt(1, "B");
    CHECK(model->item(1)->text() == "B");
    CHECK(model->item(1)->font().strikeOut());
    model->refresh();
    CHECK_FALSE(model->item(1)->font().strikeOut());
}

TEST_CASE("refresh rewrites stale rows, announces only changed rows, and waits for a half-done change")
{
    auto model = makeModel({"A", "B", "C"});
    // Writes past the model straight into the vector, which leaves row 1 showing "B" until
    // refresh.
    model->items[1] = "Z";
    std::vector<int> changed;
    watchChanges(*model, changed);
    int itemChanges = 0;
    QObject::connect(model.get(), &QStandardItemModel::itemChanged, [&](QStandardItem*) { ++itemChanges; });
    model->refresh();
    CHECK(rowsOf(*model) == "AZC");
    CHECK(changed == std::vector<int>{1});
    // Qt turns each announcement into an item change; those made while rewriting stay unseen.
    CHECK(itemChanges == 1);

    // A font change alone is applied but not announced.
    model->items[0] = "A~";
    // Text and data are brought up to date by hand so that the font is the only difference refresh
    // finds. These calls announce changes themselves, so the record is cleared before refreshing.
    model->item(0)->setText("A~");
    model->item(0)->setData("id-A~", kSyncedDataRole);
    changed.clear();
    model->refresh();
    CHECK(model->item(0)->font().strikeOut());
    CHECK(changed.empty());

    // Four elements against three rows looks like an insertion still under way, so refresh must
    // not add the row itself.
    model->items.push_back("D");
    model->refresh();
    CHECK(model->rowCount() == 3);
}

TEST_CASE("mimeData: the rows as a big-endian list under the model's own type")
{
    auto model = makeModel({"A", "B", "C", "D", "E", "F"});
    CHECK(model->mimeData({}) == nullptr);
    auto data = payload(*model, {2, 5});
    REQUIRE(data);
    const QByteArray bytes = data->data(kSyncedRowsMimeType);
    // Three 32-bit numbers: the count 2, then rows 2 and 5.
    CHECK(bytes == QByteArray::fromHex("000000020000000200000005"));
    CHECK(model->mimeTypes().last() == kSyncedRowsMimeType);
    CHECK(model->mimeTypes().size() == QStandardItemModel().mimeTypes().size() + 1);
    CHECK(model->supportedDropActions() == Qt::MoveAction);
}

TEST_CASE("drops move the listed rows to the indicator, keeping their order")
{
    struct Row
    {
        const char* name;
        std::vector<int> rows;
        // Position of the drop indicator in the numbering before the move. With -1 the drop goes
        // before parentRow, or to the end when there is no parent.
        int row;
        int parentRow; // -1: no parent
        const char* result;
    };
    // The target is counted before the dragged rows are taken out. In the first case A leaves row
    // 0, so indicator 3 becomes position 2 among B, C, D and gives BCAD.
    const Row cases[] = {
        {"one row down", {0}, 3, -1, "BCAD"},
        {"two rows up", {1, 3}, 0, -1, "BDAC"},
        {"last row to the end stays", {3}, -1, -1, "ABCD"},
        {"a row to the end", {1}, -1, -1, "ACDB"},
        {"onto an item inserts before it", {3}, -1, 1, "ADBC"},
        {"rows outside the list and repeats are dropped", {3, 9, -2, 3}, 0, -1, "DABC"},
    };
    for (const Row& c : cases) {
        INFO(c.name);
        auto model = makeModel({"A", "B", "C", "D"});
        // Starts from a drag made by this very model, since one from another model is refused, and
        // then swaps in the row list of the case.
        auto data = payload(*model, {0});
        QList<int> rows;
        for (int r : c.rows)
            rows << r;
        data->setData(kSyncedRowsMimeType, rowBytes(rows));
        const QModelIndex parent = c.parentRow >= 0 ? model->index(c.parentRow, 0) : QModelIndex();
        CHECK(model->dropMimeData(data.get(), Qt::MoveAction, c.row, 0, parent));
        CHECK(rowsOf(*model) == std::string(c.result));
        CHECK(itemsOf(*model) == std::string(c.result));
    }
}

TEST_CASE("refused and ignored drops move nothing")
{
    auto model = makeModel({"A", "B", "C"});
    // Holds the same elements as the first model, so a refusal depends on who made the drag and
    // not on its rows.
    auto other = makeModel({"A", "B", "C"});
    auto own = payload(*model, {0});

    CHECK(model->dropMimeData(own.get(), Qt::IgnoreAction, 2, 0, {}));
    QMimeData plain;
    plain.setText("A");
    CHECK_FALSE(model->dropMimeData(&plain, Qt::MoveAction, 2, 0, {}));
    // An ignored action reports success only for a payload of the model's own type; plain text is
    // refused even then.
    CHECK_FALSE(model->dropMimeData(&plain, Qt::IgnoreAction, 2, 0, {}));
    // Another model's drag, and a payload with no row on the list.
    auto foreign = payload(*other, {0});
    CHECK_FALSE(model->dropMimeData(foreign.get(), Qt::MoveAction, 3, 0, {}));
    own->setData(kSyncedRowsMimeType, rowBytes({7, -1}));
    CHECK_FALSE(model->dropMimeData(own.get(), Qt::MoveAction, 0, 0, {}));
    // Too short for the four-byte count. The length is given explicitly because a zero byte would
    // otherwise end the string.
    own->setData(kSyncedRowsMimeType, QByteArray("\x00\x00", 2));
    CHECK_FALSE(model->dropMimeData(own.get(), Qt::MoveAction, 0, 0, {}));
    CHECK(rowsOf(*model) == "ABC");
    CHECK(itemsOf(*model) == "ABC");
}

TEST_CASE("an owner that takes drops receives the new order and the rows stay for it to set")
{
    auto model = makeModel({"A", "B", "C", "D"});
    std::vector<std::string> seen;
    model->setReorderFn([&](const std::vector<std::string>& order) {
        seen = order;
        // Returning true tells the model that the owner has taken the drop, so it leaves its rows
        // as they were.
        return true;
    });
    auto data = payload(*model, {1, 3});
    CHECK(model->dropMimeData(data.get(), Qt::MoveAction, 0, 0, {}));
    // Rows 1 and 3, B and D, go to the front in their own order, followed by the rest.
    CHECK(seen == std::vector<std::string>{"B", "D", "A", "C"});
    CHECK(rowsOf(*model) == "ABCD");
}

TEST_CASE("an empty display function throws")
{
    // The constructor accepts an empty std::function; the exception comes when append calls it for
    // the new row's text.
    Model model(
        {}, [](const std::string&) { return QIcon(); },
        [](const std::string& s) { return QString::fromStdString(s); });
    CHECK_THROWS_AS(model.append("A"), std::bad_function_call);
}
