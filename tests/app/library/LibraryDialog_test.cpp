/*
 * Checks the library's list model, its category filter and the dialog built on them, using a small
 * library indexed by a fixture. Contents are read back as plain string lists, so order counts as
 * well as membership. The dialog's widgets are found by object name and driven with simulated
 * clicks. Modal runs need the clicks queued before the dialog's event loop starts, which one
 * helper takes care of.
 */
#include "library/LibraryDialog.h"

#include "library/CategoryFilterProxyModel.h"
#include "library/LibraryModel.h"
#include "library_fixture.h"

#include <doctest/doctest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QFile>
#include <QListView>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>

using namespace libtest;

namespace {

// The model tester reports through Qt's warnings; they are gathered here to fail the case.
QStringList g_testerWarnings;
// Qt takes a plain function pointer as message handler, which cannot carry state, so the messages
// go to a global list. Debug and info output is dropped because it does not signal a broken rule.
void gatherTesterWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        g_testerWarnings << message;
}

QStringList names(const QAbstractItemModel& model)
{
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r)
        out << model.index(r, 0).data().toString();
    return out;
}

QStringList items(const QListWidget& list)
{
    QStringList out;
    for (int r = 0; r < list.count(); ++r)
        out << list.item(r)->text();
    return out;
}

// Runs the dialog modally while ACT works it from the event loop; a dialog still open after a few
// seconds is rejected so that a fault cannot hang the run.
int runDialog(LibraryDialog& dialog, const std::function<void()>& act)
{
    // A zero timer fires only once exec() is running its event loop, so the action meets an open
    // dialog. Both timers have the dialog as context and are dropped if it is destroyed first.
    QTimer::singleShot(0, &dialog, act);
    // -1 is neither Accepted nor Rejected, so a run that timed out fails whichever result the
    // caller expects.
    QTimer::singleShot(5000, &dialog, [&] { dialog.done(-1); });
    return dialog.exec();
}

void doubleClick(QListView& view, const QString& name)
{
    // The search stops at the first exact match, so the check after it catches a missing name but
    // not a duplicate one.
    const QModelIndexList found =
        view.model()->match(view.model()->index(0, 0), Qt::DisplayRole, name, 1, Qt::MatchExactly);
    REQUIRE(found.size() == 1);
    // An item scrolled out of sight has a rectangle outside the viewport, where the clicks would
    // miss it.
    view.scrollTo(found.first());
    const QPoint at = view.visualRect(found.first()).center();
    // Item views take mouse input on their viewport, and visualRect uses its coordinates. The
    // click comes first because Qt's item view treats a double-click on an item that was not
    // pressed before as a mere press.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, at);
}

} // namespace

TEST_CASE("the list model and the category proxy keep Qt's model rules")
{
    LibraryFixture fx;
    auto library = fx.indexed();
    LibraryModel model(library);
    CategoryFilterProxyModel proxy;
    g_testerWarnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(gatherTesterWarnings);
    {
        // In Warning mode the tester reports a broken rule as a Qt warning and carries on, so the
        // installed handler can collect every report.
        QAbstractItemModelTester modelTester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
        proxy.setSourceModel(&model);
        QAbstractItemModelTester proxyTester(&proxy, QAbstractItemModelTester::FailureReportingMode::Warning);
        for (const char* category : {"Signs", "Animals", "nothing", "", "birds"})
            proxy.setCategory(category);
        proxy.setCategory("Animals");
        // Of the two animals only "dog" contains a "d"; clearing the pattern brings "cat" back
        // while the category stays in force.
        proxy.setFilterRegExp("d"); // the name pattern still narrows a category
        CHECK(names(proxy) == QStringList{"dog"});
        proxy.setFilterRegExp(QString());
        CHECK(names(proxy) == QStringList{"cat", "dog"});
    }
    // The testers are gone by now, so the earlier handler can return without losing any of their
    // reports.
    qInstallMessageHandler(previous);
    CHECK_MESSAGE(g_testerWarnings.isEmpty(), g_testerWarnings.join('\n').toStdString());

    REQUIRE(model.rowCount() == 5);
    CHECK(model.rowCount(model.index(0, 0)) == 0);
    // Rows count from zero in the order loose, cat, dog, Open Sign, owl, so row 3 is the sign.
    const QModelIndex sign = model.index(3, 0);
    CHECK(sign.data().toString() == "Open Sign");
    CHECK(sign.data(Qt::UserRole + 1).toString() == "Signs");
    CHECK(sign.data(Qt::UserRole + 2).toString() == fx.user + "Signs/Open Sign.SVG");
    CHECK(sign.data(Qt::UserRole + 3).toString() == q(kSign));
    CHECK(!sign.data(Qt::ToolTipRole).isValid());
    // The model's own roles end at UserRole + 3; this is the first one past them.
    CHECK(!sign.data(Qt::UserRole + 4).isValid());
    CHECK(!model.data(QModelIndex()).isValid());

    // Thumbnails show at half their pixel size.
    const QPixmap pixmap = sign.data(Qt::DecorationRole).value<QPixmap>();
    CHECK(pixmap.size() == QSize(250, 250));
    CHECK(pixmap.devicePixelRatio() == 2.0);
    CHECK(pixmap.width() / pixmap.devicePixelRatio() == 125.0);
}

TEST_CASE("the dialog lists categories and filters the drawings by them")
{
    LibraryFixture fx;
    LibraryDialog dialog;
    CHECK(dialog.windowTitle() == "Design Elements Library");
    CHECK(dialog.size() == QSize(689, 525));
    auto* categories = dialog.findChild<QListWidget*>("categoryList");
    auto* view = dialog.findChild<QListView*>("listView");
    REQUIRE(categories);
    REQUIRE(view);
    CHECK(view->viewMode() == QListView::IconMode);
    CHECK(view->flow() == QListView::TopToBottom);
    // The dialog is never shown here, so isVisible() would be false for any child. isHidden()
    // tells whether the button itself was hidden.
    CHECK(dialog.findChild<QPushButton*>("selectButton")->isHidden());

    dialog.setLibrary(fx.indexed());
    // "birds" stands before "Signs", so the sorting ignores case; by character code the lower-case
    // name would come last.
    CHECK(items(*categories) == QStringList{"All Categories", "Animals", "birds", "Signs"});
    const QStringList all{"loose", "cat", "dog", "Open Sign", "owl"};
    CHECK(names(*view->model()) == all); // before any choice

    struct Case
    {
        int row;
        QStringList shown;
    };
    // The root drawing shows only under "All Categories"; no current row shows everything too.
    const Case cases[] = {{1, {"cat", "dog"}}, {3, {"Open Sign"}}, {0, all}, {2, {"owl"}}, {-1, all}};
    for (const Case& c : cases) {
        CAPTURE(c.row);
        // Row -1 leaves the list without a current item.
        categories->setCurrentRow(c.row);
        CHECK(names(*view->model()) == c.shown);
    }
}

TEST_CASE("a double-click chooses a drawing; Cancel chooses none")
{
    // doctest runs the case again from the top for each subcase, so each gets its own library and
    // the thumbnail removed in one is not missing in the others.
    LibraryFixture fx;
    auto library = fx.indexed();

    SUBCASE("double-click")
    {
        LibraryDialog dialog;
        dialog.setLibrary(library);
        auto* view = dialog.findChild<QListView*>("listView");
        const int result = runDialog(dialog, [&] {
            // With "Signs" chosen, the sign is the view's first row but still row 3 of the
            // library, so the choice has to be mapped back through the filter.
            dialog.findChild<QListWidget*>("categoryList")->setCurrentRow(3);
            doubleClick(*view, "Open Sign");
        });
        CHECK(result == QDialog::Accepted);
        CHECK(dialog.selectedSvg() == q(kSign));
        CHECK(dialog.selectedSource() == fx.user + "Signs/Open Sign.SVG");
    }
    SUBCASE("a drawing whose thumbnail is gone can still be chosen")
    {
        // Row 1 is the cat. Its thumbnail file goes before the dialog is given the library.
        REQUIRE(QFile::remove(fx.cache + "/" + library->thumbnailKeyAt(1) + ".png"));
        LibraryDialog dialog;
        dialog.setLibrary(library);
        auto* view = dialog.findChild<QListView*>("listView");
        CHECK(view->model()->index(1, 0).data(Qt::DecorationRole).value<QPixmap>().isNull());
        const int result = runDialog(dialog, [&] { doubleClick(*view, "cat"); });
        CHECK(result == QDialog::Accepted);
        CHECK(dialog.selectedSvg() == q(kCat));
        CHECK(dialog.selectedSource() == "DB:./Animals/cat.svg");
    }
    SUBCASE("Cancel")
    {
        LibraryDialog dialog;
        dialog.setLibrary(library);
        const int result = runDialog(dialog, [&] {
            QTest::mouseClick(dialog.findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
        });
        CHECK(result == QDialog::Rejected);
        CHECK(dialog.selectedSvg().isEmpty());
        CHECK(dialog.selectedSource().isEmpty());
    }
}
