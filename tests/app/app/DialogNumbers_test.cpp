// Numbers typed into a dialog the main window opens: "Job Setup" reads expressions with units as
// the toolpath forms do, and refuses with the forms' message what does not evaluate, where it used
// to take the digits a text starts with.

#include "scopedhook.h"
#include "windowfixture.h"

#include "document/CADDoc.h"
#include "forms/FormFields.h"
#include "widgets/DialogRunner.h"

#include <doctest/doctest.h>

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cmath>
#include <functional>
#include <vector>

using namespace windowtests;

namespace {

// A text typed by the user and what it is worth in millimetres when lengths are shown in
// millimetres and in inches; NaN where it is no value at all.
struct Typed
{
    const char* text;
    double metricMM;
    double inchMM;
};

const double kNone = std::nan("");

const std::vector<Typed> kTexts = {
    {"1/4in", 6.35, 6.35}, {"0.25in", 6.35, 6.35},   {"1/4", 0.25, 6.35},
    {"2*3", 6, 152.4},     {"600abc", kNone, kNone}, {"5abc", kNone, kNone},
};

// Every form box as "<title>: <message>", and modal dialogs run by the given steps.
struct Answers
{
    explicit Answers(std::function<int(QDialog*)> steps)
        : runner(dialogrunner::setModalRunner, std::move(steps))
    {}

    QStringList boxes;
    tsupport::ScopedHook<MessageBoxHandler> box{
        setMessageBoxHandler,
        [this](QWidget*, const QString& message, const QString& title) { boxes << title + ": " + message; }};
    tsupport::ScopedHook<dialogrunner::ModalRunner> runner;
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

TEST_CASE("Job Setup from the main window reads every length with units or refuses it")
{
    struct Field
    {
        const char* name;
        const char* label;
        double JobSetup::*value;
        // The sides are floored at 25 mm by the document, so they get texts worth more than that:
        // the floor must not hide a misreading.
        bool side;
    };
    const Field fields[] = {
        {"height", "Height", &JobSetup::height, true},
        {"width", "Width", &JobSetup::width, true},
        {"thickness", "Thickness", &JobSetup::thickness, false},
        {"retractheight", "Retract Height", &JobSetup::retract, false},
    };
    const std::vector<Typed> sideTexts = {
        {"2in", 50.8, 50.8},      {"2.5in", 63.5, 63.5},  {"60/2", 30, 762},      {"20*3", 60, 1524},
        {"600abc", kNone, kNone}, {"5abc", kNone, kNone}, {"50.8mm", 50.8, 50.8}, {"40", 40, 1016},
    };
    for (const bool metric : {true, false}) {
        for (const Field& field : fields) {
            const auto& texts = field.side ? sideTexts : kTexts;
            for (const Typed& typed : texts) {
                CAPTURE(metric);
                CAPTURE(field.name);
                CAPTURE(typed.text);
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
                const double stored = doc->jobSetup().*field.value;
                if (std::isnan(want)) {
                    CHECK(
                        answers.boxes ==
                        QStringList{QStringLiteral("Error: Error in '%1', Invalid Token").arg(field.label)});
                    CHECK(stored == before.*field.value);
                } else {
                    CHECK(answers.boxes.isEmpty());
                    CHECK(stored == doctest::Approx(want).epsilon(1e-9));
                }
            }
        }
    }
}
