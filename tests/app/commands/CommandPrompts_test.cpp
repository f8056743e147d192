/*
 * Checks the prompts with which commands ask for a selection, a layer, a length or an image, and
 * the helpers that collect outlines and style the option forms. The prompts are modal and block
 * the call, so a test first queues its answer with answerModal or clickInBox and then makes the
 * call that opens the dialog. An answer function returns false when the modal widget it is handed
 * is not the one it is meant for. Most tests walk a table of cases over one PromptDoc and compare
 * what was shown, what was returned and what was left untouched.
 */
#include "commands/base/CadCommandEx.h"
#include "commands/base/CadCommandUtils.h"
#include "commands/base/CommandPrompts.h"

#include "../document/docfixture.h"
#include "modalanswers.h"
#include "scopedhook.h"
#include "testcommands.h"

#include "app/QuarvelWindow.h"
#include "cad2d/LineGeometry.h"
#include "dialogs/layers/LayerSelectionDialog.h"
#include "dialogs/layers/LayerSelectionWidget.h"
#include "forms/FormFields.h"
#include "toolpaths/IToolpath.h"

#include "geom/polyline/Polyline2d.h"

#include <doctest/doctest.h>

#include <utility>

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <vector>

using namespace cmdtests;
using namespace doctests;

namespace {

// Layers A (active, a closed square and an open line on it), B (a closed square) and C (empty).
struct PromptDoc : DocFixture
{
    // Elements go to whichever layer is active, so the active layer is switched between the
    // additions. C never becomes active and stays empty, which the empty layer cases need, and A
    // is active again at the end.
    PromptDoc()
    {
        doc->setLayers({a, b, c});
        doc->setActiveLayer(a.uuid);
        doc->addElementToActiveLayer(closedA);
        doc->addElementToActiveLayer(openA);
        doc->setActiveLayer(b.uuid);
        doc->addElementToActiveLayer(closedB);
        doc->setActiveLayer(a.uuid);
    }
    Layer a = layerNamed("A");
    Layer b = layerNamed("B");
    Layer c = layerNamed("C");
    CADDoc::ElementPtr closedA = square(0, 0);
    CADDoc::ElementPtr openA = openLine(20, 0);
    CADDoc::ElementPtr closedB = square(40, 0);
};

// The rows of the layer chooser, by name.
QStringList chooserRows(LayerSelectionDialog* dialog)
{
    QStringList names;
    for (int i = 0; i < dialog->list()->count(); ++i) {
        auto* row = qobject_cast<LayerSelectionWidget*>(dialog->list()->itemWidget(dialog->list()->item(i)));
        // A row without the expected widget still adds an empty name, so that a position in this
        // list is also the row number in the chooser.
        names << (row ? row->layer().name : QString());
    }
    return names;
}

// Picks the layer of that name in the layer chooser.
void chooseLayerNamed(const QString& name)
{
    // The name is captured by value because the function runs later, when the chooser is open and
    // this call has long returned.
    answerModal([name](QWidget* modal) {
        auto* dialog = qobject_cast<LayerSelectionDialog*>(modal);
        if (!dialog)
            return false;
        // indexOf gives the first row of that name, so of two layers with the same name only the
        // upper one can be picked this way. An unknown name gives -1, which leaves no row current.
        dialog->list()->setCurrentRow(chooserRows(dialog).indexOf(name));
        dialog->buttons()->button(QDialogButtonBox::Ok)->click();
        // No such row leaves the chooser open: closed, so that the test goes on and fails on its checks.
        if (dialog->isVisible())
            dialog->reject();
        return true;
    });
}

void cancelLayerChoice()
{
    answerModal([](QWidget* modal) {
        auto* dialog = qobject_cast<LayerSelectionDialog*>(modal);
        if (!dialog)
            return false;
        dialog->reject();
        return true;
    });
}

} // namespace

TEST_CASE("prompts: checkToolpathSelection counts (closed) selected vectors and explains a refusal")
{
    PromptDoc f;
    // Declared before the window so that it is destroyed after it: the end of a QuarvelWindow
    // closes the program for the commands.
    ReopenAfter reopen;
    QuarvelWindow window;
    f.folder.app()->setMainWindow(&window);
    QStringList errors;
    WindowBoxes boxes;
    // All three handlers write to the same list, the other two with a prefix. A box of the wrong
    // kind therefore shows up in the comparison instead of passing unseen or blocking the test.
    boxes.error = [&errors](QWidget*, const QString& title, const QString& text) {
        errors << title + ": " + text;
    };
    boxes.message = [&errors](QWidget*, const QString& title, const QString& text) {
        errors << "message " + title + text;
    };
    boxes.question = [&errors](QWidget*, const QString& title, const QString& text) {
        errors << "question " + title + text;
        return false;
    };
    const WindowBoxes before = std::exchange(window.boxes(), boxes);

    const QString noneClosed =
        "Error: You must select one or more closed vectors before creating a toolpath.";
    const QString none = "Error: You must select one or more vectors before creating a toolpath.";
    // With closedOnly one closed vector is enough, even with an open one selected beside it. The
    // flag also picks the wording of the refusal.
    const struct
    {
        const char* name;
        QVector<CADDoc::ElementPtr> selected;
        bool closedOnly;
        bool expected;
        QString error;
    } cases[] = {
        {"nothing selected", {}, false, false, none},
        {"nothing selected, closed asked", {}, true, false, noneClosed},
        {"an open vector", {f.openA}, false, true, {}},
        {"only an open vector, closed asked", {f.openA}, true, false, noneClosed},
        {"open and closed, closed asked", {f.openA, f.closedA}, true, true, {}},
    };
    for (const auto& c : cases) {
        CAPTURE(std::string(c.name));
        errors.clear();
        f.doc->setSelectedElements(c.selected);
        CHECK(CadCommandUtils::checkToolpathSelection(f.doc.get(), c.closedOnly) == c.expected);
        CHECK(errors == (c.error.isEmpty() ? QStringList{} : QStringList{c.error}));
    }
    // The handlers refer to the local list errors, which is destroyed before the window, so they
    // must not stay installed.
    window.boxes() = before;

    SUBCASE("without a main window the forms' box says it")
    {
        f.folder.app()->setMainWindow(nullptr);
        QStringList shown;
        // This handler gets the message before the title, the reverse of the window's boxes. The
        // note swaps them back so that the same expected text fits both.
        tsupport::ScopedHook box(setMessageBoxHandler,
                                 [&shown](QWidget*, const QString& message, const QString& title) {
                                     shown << title + ": " + message;
                                 });
        f.doc->clearSelection();
        CHECK_FALSE(CadCommandUtils::checkToolpathSelection(f.doc.get(), false));
        CHECK(shown == QStringList{none});
    }
}

TEST_CASE("prompts: promptForSelection takes the current selection or one layer")
{
    PromptDoc f;
    // Ids that no element or layer has. They must survive a cancelled prompt unchanged, and an
    // accepted one must replace both lists, the one it does not fill becoming empty.
    const ToolpathSelection stale{{"stale-element"}, {"stale-layer"}};

    SUBCASE("the box: title, text, three buttons, no icon")
    {
        f.doc->setSelectedElements({f.closedA});
        QString title, text;
        QStringList buttons;
        bool noIcon = false;
        Qt::WindowFlags windowFlags;
        // Queued before the call below, which does not return until the box is closed. The
        // function looks at the box first, then Cancel is clicked.
        clickInBox("Select Features", "Cancel", [&](QMessageBox* box) {
            title = box->windowTitle();
            text = box->text();
            noIcon = box->icon() == QMessageBox::NoIcon;
            windowFlags = box->windowFlags();
            // The role is noted as its number: 1 is RejectRole, 8 is ApplyRole.
            for (QAbstractButton* button : box->buttons())
                buttons << QString("%1/%2").arg(button->text()).arg(box->buttonRole(button));
        });
        ToolpathSelection selection = stale;
        CHECK_FALSE(CadCommandUtils::promptForSelection(nullptr, f.doc.get(), selection, false));
        CHECK(title == "Select Features");
        CHECK(text == "Would you like to use the currently selected items or select by layer?");
        CHECK(noIcon);
        // The type bits are compared as a whole because Qt::Dialog contains the bit of Qt::Window,
        // so testing the flag alone would accept a dialog as well.
        CHECK((windowFlags & Qt::WindowType_Mask) == Qt::Window);
        CHECK(windowFlags.testFlag(Qt::WindowMinimizeButtonHint));
        CHECK(windowFlags.testFlag(Qt::WindowMaximizeButtonHint));
        // Sorted so that the check does not depend on the order in which buttons() lists them.
        buttons.sort();
        CHECK(buttons == QStringList{"Cancel/1", "Select by Layer/8", "Use Current Selection/8"});
        CHECK(selection.elementIds == stale.elementIds);
        CHECK(selection.layerNames == stale.layerNames);
    }

    const struct
    {
        const char* name;
        QVector<CADDoc::ElementPtr> selected;
        bool closedOnly;
        // The button needs one selected vector that fits, a closed one if closedOnly is set.
        // Taking the selection does not filter it, though: with a closed and an open vector
        // selected, both ids are returned.
        bool currentEnabled;
        const char* button;      // in "Select Features"
        const char* layer;       // chosen in the layer list; null: the list is cancelled
        const char* emptyAnswer; // in "No elements on layer", when it comes
        bool expected;
        QStringList elements;
        // These are layer uuids, although the selection calls its field layerNames.
        QStringList layers;
    } cases[] = {
        {"open vectors only, closed asked: current disabled",
         {f.openA},
         true,
         false,
         "Cancel",
         nullptr,
         nullptr,
         false,
         stale.elementIds,
         stale.layerNames},
        {"nothing selected: current disabled",
         {},
         false,
         false,
         "Cancel",
         nullptr,
         nullptr,
         false,
         stale.elementIds,
         stale.layerNames},
        {"open vectors, any asked: current enabled",
         {f.openA},
         false,
         true,
         "Use Current Selection",
         nullptr,
         nullptr,
         true,
         {f.openA->id()},
         {}},
        {"closed and open selected, closed asked: both taken",
         {f.closedA, f.openA},
         true,
         true,
         "Use Current Selection",
         nullptr,
         nullptr,
         true,
         {f.closedA->id(), f.openA->id()},
         {}},
        {"a layer, though vectors are selected",
         {f.closedA},
         false,
         true,
         "Select by Layer",
         "B",
         nullptr,
         true,
         {},
         {f.b.uuid}},
        {"the layer list cancelled",
         {f.closedA},
         false,
         true,
         "Select by Layer",
         nullptr,
         nullptr,
         false,
         stale.elementIds,
         stale.layerNames},
        {"an empty layer, continued", {}, false, false, "Select by Layer", "C", "Yes", true, {}, {f.c.uuid}},
        {"an empty layer, not continued",
         {},
         false,
         false,
         "Select by Layer",
         "C",
         "No",
         false,
         stale.elementIds,
         stale.layerNames},
    };
    for (const auto& c : cases) {
        CAPTURE(std::string(c.name));
        f.doc->setSelectedElements(c.selected);
        // Starts as the opposite of what is expected, so the check also fails if no button of that
        // text was found.
        bool currentEnabled = !c.currentEnabled;
        clickInBox("Select Features", c.button, [&currentEnabled](QMessageBox* box) {
            for (QAbstractButton* button : box->buttons())
                if (button->text() == "Use Current Selection")
                    currentEnabled = button->isEnabled();
        });
        // The answers are queued in the order the dialogs appear: the box, the layer chooser, then
        // the warning about an empty layer. A chooser that opens without an answer would block the
        // test.
        if (c.layer)
            chooseLayerNamed(c.layer);
        else if (QString(c.button) == "Select by Layer")
            cancelLayerChoice();
        QString warning;
        if (c.emptyAnswer)
            clickInBox("No elements on layer", c.emptyAnswer,
                       [&warning](QMessageBox* box) { warning = box->text(); });

        ToolpathSelection selection = stale;
        CHECK(CadCommandUtils::promptForSelection(nullptr, f.doc.get(), selection, c.closedOnly) ==
              c.expected);
        CHECK(currentEnabled == c.currentEnabled);
        CHECK(selection.elementIds == c.elements);
        CHECK(selection.layerNames == c.layers);
        // The text has two spaces between its sentences, and the comparison is exact.
        if (c.emptyAnswer)
            CHECK(warning == "The selected layer has no elements on it.  Would you like to continue?");
    }
}

TEST_CASE("prompts: the layer chooser lists every layer, equal names apart, and gives the chosen one")
{
    PromptDoc f;
    // Has the same name as the layer B but a uuid of its own.
    Layer twin = layerNamed("B");
    f.doc->setLayers({f.a, f.b, f.c, twin});
    QStringList offered;
    answerModal([&offered](QWidget* modal) {
        auto* dialog = qobject_cast<LayerSelectionDialog*>(modal);
        if (!dialog)
            return false;
        offered = chooserRows(dialog);
        // Picked by row, since a search for "B" would stop at row 1. Only a chooser that returns
        // the layer of the chosen row, and not one looked up by name, gives the twin's uuid.
        dialog->list()->setCurrentRow(3);
        dialog->buttons()->button(QDialogButtonBox::Ok)->click();
        return true;
    });
    QString id;
    CHECK(commandprompts::chooseLayer(nullptr, f.doc.get(), id));
    CHECK(offered == QStringList{"A", "B", "C", "B"});
    CHECK(id == twin.uuid);
}

namespace {

struct DimensionDialogSeen
{
    QString title, prompt, text, suffix;
};

// Answers the length prompt: records what it shows, types text unless null, presses OK or Cancel.
void answerDimension(DimensionDialogSeen& seen, const char* typed, bool ok)
{
    // seen is held by reference and must live until the prompt has closed, while typed and ok are
    // copied.
    answerModal([&seen, typed, ok](QWidget* modal) {
        auto* dialog = qobject_cast<QDialog*>(modal);
        auto* edit = dialog ? dialog->findChild<QLineEdit*>() : nullptr;
        // A message box is a QDialog too, so it is ruled out by its type as well as by the missing
        // line edit.
        if (!edit || qobject_cast<QMessageBox*>(modal))
            return false;
        seen.title = dialog->windowTitle();
        const QList<QLabel*> labels = dialog->findChildren<QLabel*>();
        // Both labels are read by position below: the prompt text first, the unit after the field
        // second.
        REQUIRE(labels.size() == 2);
        seen.prompt = labels[0]->text();
        seen.suffix = labels[1]->text();
        // Read before anything is typed, so it is the start value as the prompt formatted it.
        seen.text = edit->text();
        if (typed)
            edit->setText(typed);
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        buttons->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
        return true;
    });
}

} // namespace

TEST_CASE("prompts: inputDimension shows the start value in the document's unit and returns millimetres")
{
    PromptDoc f;
    const struct
    {
        const char* name;
        bool metric;
        double start;
        const char* typed; // null: OK without editing
        // The limits are in millimetres whatever unit the document shows. In an inch document "40"
        // means 1016 mm and comes back as 1000.
        double minimum, maximum;
        bool ok;
        const char* shown;
        // In millimetres. OK without editing returns the value as shown, so 1.23456 becomes
        // 1.2346, and Cancel keeps the start value even though 20 was typed.
        double expected;
    } cases[] = {
        {"152.4 mm as is", true, 152.4, nullptr, 0, 1000, true, "152.4", 152.4},
        {"1000 mm as is, never in exponent form", true, 1000, nullptr, 0, 1000, true, "1000", 1000},
        {"25.4 mm in an inch document", false, 25.4, nullptr, 0, 1000, true, "1", 25.4},
        {"a fifth decimal is rounded off", true, 1.23456, nullptr, 0, 1000, true, "1.2346", 1.2346},
        {"above the maximum", true, 10, "2000", 0, 1000, true, "10", 1000},
        {"below the minimum", true, 10, "-5", 0, 1000, true, "10", 0},
        {"at the maximum", true, 10, "1000", 0, 1000, true, "10", 1000},
        {"inches typed", false, 25.4, "2", 0, 1000, true, "1", 50.8},
        {"inches typed above the maximum", false, 25.4, "40", 0, 1000, true, "1", 1000},
        {"arithmetic", true, 10, "10+5*2", 0, 1000, true, "10", 20},
        {"a unit typed", true, 10, "1in", 0, 1000, true, "10", 25.4},
        {"millimetres in an inch document", false, 25.4, "10mm", 0, 1000, true, "1", 10},
        {"cancelled", true, 10, "20", 0, 1000, false, "10", 10},
    };
    for (const auto& c : cases) {
        CAPTURE(std::string(c.name));
        f.doc->setDisplayMM(c.metric);
        DimensionDialogSeen seen;
        answerDimension(seen, c.typed, c.ok);
        // Serves as start value and result at once, so it is set anew for each case.
        double value = c.start;
        CHECK(CadCommandUtils::inputDimension(nullptr, f.doc.get(), "Input Dimension",
                                              "Please enter the target height for the component", value,
                                              c.minimum, c.maximum) == c.ok);
        CHECK(seen.title == "Input Dimension");
        CHECK(seen.prompt == "Please enter the target height for the component");
        CHECK(seen.suffix == (c.metric ? "mm" : "in"));
        CHECK(seen.text == c.shown);
        // The tolerance only allows for rounding in the unit conversion. It is far too tight to
        // take 1.23456 for 1.2346.
        CHECK(value == doctest::Approx(c.expected).epsilon(1e-12));
    }
}

TEST_CASE("prompts: a length that does not evaluate is explained and the prompt stays open")
{
    PromptDoc f;
    f.doc->setDisplayMM(true);
    std::string syntaxError;
    double unused = 0;
    // The evaluator is asked for its own message, so that the test follows its wording and only
    // checks that the prompt passes it on.
    CHECK_FALSE(f.doc->expressionContext()->evaluate("2*(3", unused, syntaxError));
    // With an empty message the comparison with the box below would prove nothing.
    REQUIRE_FALSE(syntaxError.empty());

    const struct
    {
        const char* typed;
        QString message;
    } cases[] = {
        {"2*(3", QString::fromStdString(syntaxError)},
        // The evaluator gives these without an error; no length can be infinite or not a number.
        {"1/0", "Invalid number"},
        {"0/0", "Invalid number"},
    };
    for (const auto& c : cases) {
        CAPTURE(std::string(c.typed));
        QString error;
        bool promptOpenAfterBox = false;
        QDialog* prompt = nullptr;
        // The bad text first; after the box the same prompt gets a number.
        answerModal([&prompt, typed = c.typed](QWidget* modal) {
            auto* dialog = qobject_cast<QDialog*>(modal);
            auto* edit =
                dialog && !qobject_cast<QMessageBox*>(modal) ? dialog->findChild<QLineEdit*>() : nullptr;
            if (!edit)
                return false;
            // Remembered so that the second answer can tell this very dialog from a new one that
            // looks the same.
            prompt = dialog;
            edit->setText(typed);
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
            return true;
        });
        clickInBox("Error", "OK", [&](QMessageBox* box) {
            error = box->text();
            CHECK(box->icon() == QMessageBox::Warning);
            // Queued while the error box is still open. It declines until the modal widget is the
            // first prompt, so it cannot take the box itself for its target.
            answerModal([&](QWidget* modal) {
                if (modal != prompt)
                    return false;
                promptOpenAfterBox = prompt->isVisible();
                // A valid number lets the prompt close. Without it the call below would never
                // return.
                prompt->findChild<QLineEdit*>()->setText("12");
                prompt->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
                return true;
            });
        });
        // 5 differs from the 12 typed later, so the final check shows that the second entry
        // arrived.
        double value = 5;
        CHECK(CadCommandUtils::inputDimension(nullptr, f.doc.get(), "Input Dimension", "Height", value, 0,
                                              1000));
        CHECK(error == c.message);
        CHECK(promptOpenAfterBox);
        CHECK(value == 12);
    }
}

TEST_CASE("prompts: openImageFile loads the chosen image and remembers its full path")
{
    AppFolder folder;
    tsupport::TempDir dir;
    const QString picture = QDir(QString::fromStdString(dir.path())).filePath("wood.png");
    // The odd size of 4 by 3 is what later tells that this very picture was loaded.
    QImage made(4, 3, QImage::Format_RGB32);
    made.fill(Qt::red);
    REQUIRE(made.save(picture));
    // Ends in .png but holds plain text, so the name passes the filter and only the loading fails.
    const QString notAnImage = QDir(QString::fromStdString(dir.path())).filePath("notes.png");
    {
        // The block closes the file at its end, so the text is on disk before the dialog offers
        // it.
        QFile file(notAnImage);
        REQUIRE(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
    }
    // This file is never made. Only its folder matters, as the place where the dialog starts.
    const QString remembered = QDir(QString::fromStdString(dir.path())).filePath("earlier.jpg");
    folder.app()->setLastBackgroundFolder(remembered);

    const struct
    {
        const char* name;
        QString chosen; // empty: cancelled
        bool loads;
        // Only an image that loads replaces the remembered path. It is the full path with the file
        // name, although the setter speaks of a folder.
        QString rememberedAfter;
    } cases[] = {
        {"cancelled", {}, false, remembered},
        {"a file that is no image", notAnImage, false, remembered},
        {"an image", picture, true, picture},
    };
    // A window that keeps the standard dialog parents it; without a window it has no parent.
    cmdtests::RecordingWindow recording;
    // Each case runs twice, once without a window and once with one, since the window decides the
    // dialog's parent.
    for (const auto& c : cases)
        for (CommandWindow* window :
             {static_cast<CommandWindow*>(nullptr), static_cast<CommandWindow*>(&recording)}) {
            CAPTURE(std::string(c.name));
            CAPTURE(window != nullptr);
            // Set back for every run, because the image case replaces it and the next run would
            // otherwise start from the picture's path.
            folder.app()->setLastBackgroundFolder(remembered);
            QString title, startDir;
            QStringList filters;
            QWidget* parent = nullptr;
            answerModal([&, chosen = c.chosen](QWidget* modal) {
                auto* dialog = qobject_cast<QFileDialog*>(modal);
                if (!dialog)
                    return false;
                parent = dialog->parentWidget();
                title = dialog->windowTitle();
                startDir = dialog->directory().absolutePath();
                filters = dialog->nameFilters();
                if (chosen.isEmpty()) {
                    dialog->reject();
                } else {
                    dialog->selectFile(chosen);
                    // accept is protected in QFileDialog, so it is called by name through the
                    // meta-object.
                    QMetaObject::invokeMethod(dialog, "accept");
                }
                return true;
            });
            const QImage image = CadCommandUtils::openImageFile(window);
            // Without a window the dialog must have no parent at all, not some other widget.
            CHECK(parent == (window ? window->widget() : nullptr));
            CHECK(title == "Open File");
            CHECK(startDir == QDir(QString::fromStdString(dir.path())).absolutePath());
            CHECK(filters == QStringList{"Image files (*.png *jpg *jpeg *bmp)", "JPG Files (*.jpg *jpeg)",
                                         "PNG files (*.png)", "BMP files (*.bmp)"});
            CHECK(image.isNull() == !c.loads);
            if (c.loads)
                CHECK(image.size() == QSize(4, 3));
            CHECK(folder.app()->lastBackgroundFolder() == c.rememberedAfter);
        }
}

TEST_CASE("prompts: selectedGeometry collects the closed outlines of the selection in selection order")
{
    PromptDoc f;
    // A single segment from (0, 0) to (10, 10), which encloses nothing and so must give no
    // outline.
    auto line = DocElementEx::create(QString(), LineGeometry::create(0, 0, 10, 10));
    auto circle = createCircleElement(50, 50, 5);
    f.doc->addElementToActiveLayer(line);
    f.doc->addElementToActiveLayer(circle);

    const struct
    {
        const char* name;
        QVector<CADDoc::ElementPtr> selected;
        std::vector<std::size_t> expectedVertexCounts;
    } cases[] = {
        {"a line", {line}, {}},
        {"an open polyline", {f.openA}, {}},
        {"nothing", {}, {}},
    };
    for (const auto& c : cases) {
        CAPTURE(std::string(c.name));
        f.doc->setSelectedElements(c.selected);
        // A new list for each case, because selectedGeometry appends and does not clear what it is
        // given.
        std::vector<CPolyline2d> outlines;
        CadCommandEx::selectedGeometry(f.doc.get(), outlines);
        CHECK(outlines.empty());
    }

    SUBCASE("a circle gives one closed outline around its centre")
    {
        f.doc->setSelectedElements({circle});
        std::vector<CPolyline2d> outlines;
        CadCommandEx::selectedGeometry(f.doc.get(), outlines);
        REQUIRE(outlines.size() == 1);
        REQUIRE(outlines[0].Size() > 8);
        for (std::size_t i = 0; i < outlines[0].Size(); ++i) {
            const double dx = outlines[0][i].x - 50, dy = outlines[0][i].y - 50;
            // Approx scales its tolerance by one plus the value, so a vertex may lie about 0.01 *
            // (1 + 5) = 0.06 off the radius.
            CHECK(std::hypot(dx, dy) == doctest::Approx(5).epsilon(0.01));
        }
    }
    SUBCASE("appended after what the list held, open ones skipped, in selection order")
    {
        f.doc->setSelectedElements({circle, line, f.closedB});
        // Starts with one empty polyline that has to stay in front. That one, the circle and the
        // square make three, with the line between them skipped.
        std::vector<CPolyline2d> outlines(1);
        CadCommandEx::selectedGeometry(f.doc.get(), outlines);
        REQUIRE(outlines.size() == 3);
        CHECK(outlines[1][0].x > 40); // the circle about (50, 50)
        CHECK(outlines[2][0].x < 51); // the square from (40, 0)
        // This is the check that tells the two apart: the circle has no y below 45, while its x
        // range overlaps that of the square.
        CHECK(outlines[2][0].y < 11);
    }
}

TEST_CASE("prompts: the option forms' style sheet and how a form takes it")
{
    // Compared letter by letter, so the doubled spaces and the unusual selectors and properties
    // are part of what is expected.
    const char* const rules[] = {
        "QWidget {color: #4a5359; background-color: #f1f1f1; font-family: Roboto;  font: 15px; }",
        "QWidget:disabled {color: #BFBFBF; }",
        "#CreateCircleForm {color: #fa5359; background-color: #f1f1f1; font-family: Roboto;  font: 15px; }",
        "QLabel111 {-color: #4a5359; -background-color: #f1f1f1; }",
        "QLabel111:disabled {color: #BFBFBF; }",
        "QLabel#title { font-family: Roboto; padding-left:15; padding-right:15; font: 20px; height: 50px;}",
        "QPushButton {color: white; background-color: #80C473; font: 15px; border-radius: 1; border: 0;  "
        "padding-top: 8px; padding-bottom: 8px; padding-right: 15px; padding-left: 15px;}",
        "QPushButton:hover:!pressed {background-color: #80C473; text-decoration: underline; }",
        "QPushButton:pressed {background-color: #bee1b7; text-decoration: underline; }",
        "QPushButton:disabled {background-color: #BFBFBF; }",
    };
    QString expected = "\n\n";
    int number = 0;
    for (const char* rule : rules) {
        ++number;
        expected += QString("    ") + rule + "\n";
        // The sheet has an empty line after these rules, counted from 1. The two literals of the
        // first QPushButton rule join into one, number 7.
        if (number == 2 || number == 3 || number == 5 || number == 6 || number == 10)
            expected += "\n";
    }
    // The sheet ends in four spaces with no line break after them.
    expected += "    ";
    CHECK(CadCommandUtils::formStyleSheet().size() == 858);
    CHECK(CadCommandUtils::formStyleSheet() == expected);

    QWidget form;
    auto* label = new QLabel("Radius", &form);
    auto* panel = new QWidget(&form);
    // A grandchild of the form, there to show how deep the style is applied.
    auto* nested = new QPushButton("OK", panel);
    CadCommandUtils::applyFormStyle(&form);
    // The form itself gets only the background, while its direct children get the whole sheet.
    CHECK(form.styleSheet() == "background-color: #f1f1f1;");
    CHECK(label->styleSheet() == expected);
    CHECK(panel->styleSheet() == expected);
    CHECK(nested->styleSheet().isEmpty()); // only direct children
    // Lets a form class derived from QWidget paint the background its style sheet names.
    CHECK(form.testAttribute(Qt::WA_StyledBackground));
    CHECK(form.autoFillBackground());
}
