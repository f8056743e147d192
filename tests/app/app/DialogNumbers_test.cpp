// Numbers typed into the dialogs the main window opens: the tool database's "Edit Tool" and "Job
// Setup" read expressions with units as the toolpath forms do, and refuse with the forms' message
// what does not evaluate, where they used to take the digits a text starts with.

#include "windowfixture.h"

#include "document/CADDoc.h"
#include "forms/FormFields.h"
#include "shell/QuarvelApp.h"
#include "tools/ToolDatabase.h"
#include "tools/ToolLibrary2.h"
#include "tools/qvTool.h"
#include "widgets/DialogRunner.h"

#include <doctest/doctest.h>

#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

using namespace windowtests;

namespace {

// A text typed by the user and what it is worth in millimetres when lengths are shown in
// millimetres and in inches; NaN where it is no value at all. A unit binds to the number before
// it: 1/4in is one millimetre over four inches where millimetres are shown.
struct Typed
{
    const char* text;
    double metricMM;
    double inchMM;
};

const double kNone = std::nan("");

const Typed kTexts[] = {
    {"1/4in", 1 / 101.6, 6.35}, {"0.25in", 6.35, 6.35},   {"1/4", 0.25, 6.35},
    {"2*3", 6, 152.4},          {"600abc", kNone, kNone}, {"5abc", kNone, kNone},
};

// Every form box as "<title>: <message>", and modal dialogs run by the given steps.
struct Answers
{
    explicit Answers(std::function<int(QDialog*)> steps)
    {
        previousBox = setMessageBoxHandler([this](QWidget*, const QString& message, const QString& title) {
            boxes << title + ": " + message;
        });
        previousRunner = dialogrunner::setModalRunner(std::move(steps));
    }
    ~Answers()
    {
        setMessageBoxHandler(previousBox);
        dialogrunner::setModalRunner(previousRunner);
    }
    Answers(const Answers&) = delete;
    Answers& operator=(const Answers&) = delete;

    QStringList boxes;
    MessageBoxHandler previousBox;
    dialogrunner::ModalRunner previousRunner;
};

// Types the text into the field as a user does and presses the dialog's OK button; a dialog that
// refuses stays open and is cancelled here.
int typeAndConfirm(QDialog* dialog, const char* field, const char* okButton, const QString& text)
{
    auto* edit = dialog->findChild<QLineEdit*>(field);
    auto* ok = dialog->findChild<QPushButton*>(okButton);
    REQUIRE(edit);
    REQUIRE(ok);
    dialog->setResult(QDialog::Rejected);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
    QTest::mouseClick(ok, Qt::LeftButton);
    return dialog->result();
}

} // namespace

TEST_CASE("Edit Tool from the main window's tool database reads lengths with units or refuses them")
{
    for (const bool metric : {true, false}) {
        for (const Typed& typed : kTexts) {
            const std::string text = typed.text;
            CAPTURE(metric);
            CAPTURE(text);
            WindowFixture f;
            QuarvelApp* app = f.folder.app();
            QDir().mkpath(app->toolsFolder());
            auto tool = std::make_shared<qvTool>();
            tool->setName("Slot cutter");
            tool->setType(qvTool::EndMill);
            tool->setNumber(4);
            tool->setDiameter(3.175);
            // The editor checks every field: the others hold values in their ranges.
            tool->setPlungerate(100);
            tool->setSlotFeedrate(254);
            tool->setSlotDepth(1);
            tool->setSurfacingFeedrate(300);
            tool->setSurfacingStepover(20);
            tool->setDisplayMm(metric);
            auto library = std::make_shared<ToolLibrary2>(app->toolsFolder(), "Mine.csv");
            library->tools = {tool};
            REQUIRE(library->save());
            app->tools()->load({app->toolsFolder()});

            bool edited = false;
            Answers answers([&](QDialog* dialog) -> int {
                if (dialog->windowTitle() == "Edit Tool") {
                    edited = true;
                    return typeAndConfirm(dialog, "diameter", "okButton", QString::fromLatin1(typed.text));
                }
                // The browser: pick the tool and press "Edit".
                auto* tree = dialog->findChild<QTreeWidget*>("treeWidget");
                REQUIRE(tree);
                const auto items = tree->findItems("Slot cutter", Qt::MatchContains | Qt::MatchRecursive);
                REQUIRE(items.size() == 1);
                tree->setCurrentItem(items.front());
                QTest::mouseClick(dialog->findChild<QPushButton*>("editToolButton"), Qt::LeftButton);
                return int(QDialog::Rejected);
            });
            f.window.onToolDatabaseAction();
            REQUIRE(edited);

            app->tools()->load({app->toolsFolder()});
            REQUIRE(app->tools()->size() == 1);
            REQUIRE(app->tools()->front()->tools.size() == 1);
            const double diameter = app->tools()->front()->tools.front()->diameter();
            const double want = metric ? typed.metricMM : typed.inchMM;
            if (std::isnan(want)) {
                CHECK(answers.boxes == QStringList{"Error: Error in 'Diameter', Invalid Token"});
                CHECK(diameter == doctest::Approx(3.175));
            } else {
                // The editor keeps what its field shows: 3 decimals of a millimetre, 4 of an inch.
                CHECK(answers.boxes.isEmpty());
                CHECK(std::fabs(diameter - want) <= (metric ? 0.0005 : 0.00127));
            }
        }
    }
}

TEST_CASE("Job Setup from the main window reads every length with units or refuses it")
{
    struct Field
    {
        const char* name;
        const char* label;
        double minMM, maxMM, minIn, maxIn;
        double JobSetup::*value;
        double stockFloorMM; // the document keeps no stock side under 25 mm, whatever the dialog took
    };
    const Field fields[] = {
        {"height", "Height", 1, 5000, 0.1, 200, &JobSetup::height, 25},
        {"width", "Width", 1, 5000, 0.1, 200, &JobSetup::width, 25},
        {"thickness", "Thickness", 0.1, 500, 0.005, 20, &JobSetup::thickness, 0},
        {"retractheight", "Retract Height", 0.25, 50, 0.01, 20, &JobSetup::retract, 0},
    };
    for (const bool metric : {true, false}) {
        for (const Field& field : fields) {
            for (const Typed& typed : kTexts) {
                const std::string name = field.name, text = typed.text;
                CAPTURE(metric);
                CAPTURE(name);
                CAPTURE(text);
                WindowFixture f;
                CADDoc* doc = f.window.document();
                REQUIRE(doc);
                doc->setDisplayMM(metric);
                const JobSetup before = doc->jobSetup();
                Answers answers([&](QDialog* dialog) {
                    return typeAndConfirm(dialog, field.name, "ok", QString::fromLatin1(typed.text));
                });
                f.window.runCommand("JobSetup");

                const double want = metric ? typed.metricMM : typed.inchMM;
                const double lo = metric ? field.minMM : field.minIn * 25.4;
                const double hi = metric ? field.maxMM : field.maxIn * 25.4;
                const double stored = doc->jobSetup().*field.value;
                if (std::isnan(want)) {
                    CHECK(
                        answers.boxes ==
                        QStringList{QStringLiteral("Error: Error in '%1', Invalid Token").arg(field.label)});
                    CHECK(stored == before.*field.value);
                } else if (want < lo - 1e-9 || want > hi + 1e-9) {
                    REQUIRE(answers.boxes.size() == 1);
                    CHECK(answers.boxes.front().startsWith(
                        QStringLiteral("Error: '%1' must be").arg(field.label)));
                    CHECK(stored == before.*field.value);
                } else {
                    CHECK(answers.boxes.isEmpty());
                    CHECK(stored == doctest::Approx(std::max(want, field.stockFloorMM)).epsilon(1e-9));
                }
            }
        }
    }
}
