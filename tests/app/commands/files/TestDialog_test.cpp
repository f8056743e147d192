// "Test", the developer's dialog, run by name in the main window: the builder's passes seen
// through the counter, the check box and the text field.
#include "../modalanswers.h"
#include "../support/CommandDriver.h"

#include "document/CADDoc.h"

#include <doctest/doctest.h>

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Drives the dialog from inside the callback handed to DialogAnswers, which runs while
// driver.run("Test") is under way, and checks the command's outcome after the run returns. The
// helpers reach the widgets through their visible text alone, compared whole, so a reworded
// caption breaks the test. The callback reports back through the captured flag closed.
template <class W> W* named(QDialog* dialog, const QString& text)
{
    for (W* w : dialog->findChildren<W*>())
        if (w->text() == text)
            return w;
    return nullptr;
}

QStringList labels(QDialog* dialog)
{
    QStringList out;
    for (QLabel* label : dialog->findChildren<QLabel*>())
        out << label->text();
    return out;
}

} // namespace

TEST_CASE("Test dialog: the counter doubles while checked, Enter copies the text, every close ends well")
{
    cmdtests::CommandDriver driver;
    const char* closer = "Ok";
    SUBCASE("Ok") {}
    SUBCASE("Cancel")
    {
        closer = "Cancel";
    }
    // Starts false and is set in the callback alone, so a dialog that never appears fails the
    // check too.
    bool closed = false;
    cmdtests::DialogAnswers answers([&](QDialog* dialog) {
        dialog->show();
        CHECK(labels(dialog).contains("Test Dialog"));
        CHECK(labels(dialog).contains("checked"));
        CHECK(labels(dialog).contains("0"));
        CHECK(labels(dialog).contains("output"));
        QPushButton* increment = named<QPushButton>(dialog, "Increment");
        REQUIRE(increment);
        for (int i = 0; i < 3; ++i)
            increment->click();
        // Three clicks while checked show 2 * 3 = 6; unchecking below shows the plain 3, so the
        // doubling follows the box and not the clicks.
        CHECK(labels(dialog).contains("6"));
        QCheckBox* check = named<QCheckBox>(dialog, "Change text");
        REQUIRE(check);
        check->click();
        CHECK(labels(dialog).contains("3"));
        CHECK(labels(dialog).contains("unchecked"));
        // Unchecked, the closing buttons are greyed out.
        CHECK_FALSE(named<QPushButton>(dialog, "Ok")->isEnabled());
        // Checked again because click() does nothing on a disabled button, and the closing click
        // below needs an enabled one.
        check->click();

        QLineEdit* edit = dialog->findChild<QLineEdit*>();
        REQUIRE(edit);
        CHECK(edit->text() == "test");
        edit->setFocus();
        // Selected so that typing replaces "test" instead of adding to it.
        edit->selectAll();
        QTest::keyClicks(edit, "hello");
        CHECK(labels(dialog).contains("output"));
        QTest::keyClick(edit, Qt::Key_Return);
        CHECK(labels(dialog).contains("hello"));
        CHECK_FALSE(labels(dialog).contains("output"));

        QPushButton* button = named<QPushButton>(dialog, closer);
        REQUIRE(button);
        button->click();
        closed = !dialog->isVisible();
        return dialog->result();
    });
    const CommandResult result = driver.run("Test");
    CHECK(closed);
    CHECK(result.status == CommandResult::Ok);
    CHECK(answers.shown.size() == 1);
    CHECK(driver.doc()->elements().isEmpty());
}
