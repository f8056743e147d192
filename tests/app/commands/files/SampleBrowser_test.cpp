// The sample browser: tiles laid out by the list's width, clicks reporting the tile, and
// "OpenSamples" run by name in the main window.
#include "../modalanswers.h"
#include "../support/CommandDriver.h"

#include "commands/files/import/FileImageItem.h"
#include "commands/files/import/FileImageList.h"
#include "document/CADDoc.h"

#include <doctest/doctest.h>

#include <QApplication>
#include <QDialog>
#include <QGridLayout>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

namespace {

// Row and column of every tile, in order.
std::vector<std::pair<int, int>> cells(FileImageList& list)
{
    // Reads the cells from the grid layout instead of the tiles' geometry, so it also works before
    // the list has been shown and laid out.
    auto* grid = qobject_cast<QGridLayout*>(list.widget()->layout());
    REQUIRE(grid);
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < list.count(); ++i) {
        // indexOf gives -1 for a widget that is not in the layout, and getItemPosition needs a
        // valid index.
        const int at = grid->indexOf(list.item(i));
        REQUIRE(at >= 0);
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(at, &row, &column, &rowSpan, &columnSpan);
        out.emplace_back(row, column);
    }
    return out;
}

} // namespace

TEST_CASE("sample tiles: the width decides the columns; tiles go row by row")
{
    FileImageList list;
    for (int i = 1; i <= 5; ++i)
        CHECK(list.addItem(QString("File %1").arg(i), QString()) == i - 1);
    // A new list puts every tile in a row of its own.
    CHECK(cells(list) == std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}});
    // A hidden widget does not get its resize events until it is shown, so the list is shown
    // before its widths are tried.
    list.show();
    struct Case
    {
        int width;
        int columns;
    };
    // (w - 1) / 199 tiles fit; one fewer column than that from three on.
    for (const Case c : {Case{500, 1}, Case{597, 1}, Case{598, 2}, Case{700, 2}, Case{995, 3}, Case{996, 4},
                         Case{1000, 4}, Case{100, 1}}) {
        // For 597, 596 / 199 is 2 in whole numbers, less than three, and leaves one column; for
        // 598, 597 / 199 is 3 and gives two. At 995 the quotient is 4 and at 996 it is 5, hence
        // three and four columns. A width of 100 gives 0 and still keeps one column.
        CAPTURE(c.width);
        list.resize(c.width, 400);
        // Lets the resize take effect before the columns and cells are read.
        QCoreApplication::processEvents();
        CHECK(list.width() == c.width);
        CHECK(list.columnCount() == c.columns);
        const auto placed = cells(list);
        // Row by row: with two columns tile 4 sits at row 4 / 2 = 2, column 4 % 2 = 0.
        for (int i = 0; i < list.count(); ++i)
            CHECK(placed[std::size_t(i)] == std::make_pair(i / c.columns, i % c.columns));
    }
    // The spacing is added to the width and to the tile's 200 alike. With -1 in place of 10 the
    // same sum gives the (w - 1) / 199 used above.
    CHECK(FileImageList::columnsForWidth(700, 10) == 2); // (700 + 10) / 210 = 3
    CHECK(list.item(2)->text() == "File 3");
    list.item(2)->setText("Other");
    CHECK(list.item(2)->text() == "Other");
}

TEST_CASE("sample tiles: a press, a double click and the slot each report the tile's index")
{
    FileImageList list;
    for (int i = 0; i < 3; ++i)
        list.addItem(QString("File %1").arg(i + 1), "ignored.png");
    // Wide enough for four columns, so the three tiles stand side by side.
    list.resize(1000, 400);
    list.show();
    QSignalSpy selected(&list, &FileImageList::selected);
    QTest::mouseClick(list.item(1), Qt::LeftButton);
    const QPoint centre = list.item(2)->rect().center();
    // Built by hand because QTest's own double click sends presses as well, and a press is
    // reported too. Sent alone, this event accounts for exactly one entry.
    QMouseEvent doubleClick(QEvent::MouseButtonDblClick, centre, list.item(2)->mapToGlobal(centre),
                            Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list.item(2), &doubleClick);
    list.item(0)->onClicked();
    QList<int> indexes;
    for (const QList<QVariant>& args : selected)
        indexes << args.at(0).toInt();
    // One report per action, in the order they were made: the press on tile 1, the double click on
    // tile 2 and the direct call on tile 0.
    CHECK(indexes == QList<int>{1, 2, 0});
}

TEST_CASE("OpenSamples: the browser shows five blank tiles and ends with success however it closes")
{
    cmdtests::CommandDriver driver;
    QStringList captions;
    QSize minimum;
    // The size and the captions are copied out while the dialog is open, since its widgets cannot
    // be relied on after the command returns.
    cmdtests::DialogAnswers answers([&](QDialog* dialog) {
        minimum = dialog->minimumSize();
        auto* list = dialog->findChild<FileImageList*>();
        REQUIRE(list);
        for (int i = 0; i < list->count(); ++i)
            captions << list->item(i)->text();
        list->item(3)->onClicked(); // nothing listens: the dialog stays
        CHECK(dialog->result() == 0);
        return int(QDialog::Rejected);
    });
    const CommandResult result = driver.run("OpenSamples");
    // The handler answered Rejected, and the command reports success all the same.
    CHECK(result.status == CommandResult::Ok);
    CHECK(result.message.empty());
    CHECK(answers.shown == QStringList{"Open Sample File"});
    CHECK(minimum == QSize(500, 400));
    CHECK(captions == QStringList{"File 1", "File 2", "File 3", "File 4", "File 5"});
    CHECK(driver.doc()->elements().isEmpty());
    CHECK(driver.undoNames().isEmpty());
}
