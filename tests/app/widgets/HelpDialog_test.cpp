/*
 * Checks how the help dialog turns its page argument into text, and how its Close and Print
 * buttons work. The text is read back from the dialog's own QTextBrowser, so the checks see the
 * converted document: first block, heading level, lists and search path. Printing needs an answer
 * from within a modal loop, so a timer is started before the click and acts once the print dialog
 * is visible. Pages for the cases are written to a temporary directory, and the printed PDF is
 * read back from one as bytes.
 */
#include "widgets/HelpDialog.h"

#include "conditionwait.h"
#include "qtstrings.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTimer>

#include <functional>
#include <string>

namespace {

// REQUIRE ends the test case when there is no browser, so callers use the result without a check.
QTextBrowser* browserOf(HelpDialog& dialog)
{
    auto* browser = dialog.findChild<QTextBrowser*>();
    REQUIRE(browser);
    return browser;
}

// Matches the exact button text and returns the first hit. FAIL throws, so a caller does not go on
// with a null pointer.
QPushButton* button(QWidget& dialog, const QString& text)
{
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    FAIL("no button " << text.toStdString());
    return nullptr;
}

// Qt gives 0 for a block that is no heading and 1 to 6 for h1 to h6, which tells a converted "#
// Big" from a plain paragraph.
int headingLevelOfFirstBlock(QTextBrowser* browser)
{
    return browser->document()->firstBlock().blockFormat().headingLevel();
}

// Acts once on the print dialog that the help dialog opens, from inside its modal loop.
class PrintAnswer
{
public:
    // Construct it before clicking Print: the click does not return while the print dialog is
    // open, so the timer has to act in that time. The lambda holds this, so the object has to stay
    // where it is until the click is over.
    PrintAnswer(QWidget* owner, std::function<void(QPrintDialog*)> answer)
    {
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this, owner, answer] {
            auto* dialog = owner->findChild<QPrintDialog*>();
            if (!dialog || !dialog->isVisible())
                return;
            // Stopped first, so the answer is given once even if it runs an event loop itself.
            m_timer.stop();
            seen = true;
            answer(dialog);
        });
        m_timer.start();
    }
    // Tells a print dialog that was answered from one that did not open; without it the cancel
    // case would pass with no dialog at all.
    bool seen = false;

private:
    QTimer m_timer;
};

// The dialog fills the printer from its own fields when it is accepted: the file name goes there.
bool setFileName(QPrintDialog* print, const QString& path)
{
    // The lookup goes by the object name of the field inside Qt's print dialog. CHECK is used, not
    // REQUIRE, because this runs in a timer slot, where an exception would have to pass through
    // Qt's event delivery. The caller gets false instead and can still close the dialog.
    auto* fileName = print->findChild<QLineEdit*>("filename");
    CHECK(fileName);
    if (fileName)
        fileName->setText(path);
    return fileName != nullptr;
}

} // namespace

TEST_CASE("the help dialog shows both help pages of the resources, with its buttons, style and size")
{
    const struct
    {
        const char* page;
        const char* folder;
        const char* heading;
    } pages[] = {
        {":/docs/model-import-stl/index.md", ":/docs/model-import-stl", "Importing an STL Mesh"},
        {":/docs/cutter-check/index.md", ":/docs/cutter-check", "Cutter Check"},
    };
    for (const auto& p : pages) {
        CAPTURE(p.page);
        HelpDialog dialog(nullptr, QString::fromLatin1(p.page));
        QTextBrowser* browser = browserOf(dialog);
        CHECK(dialog.windowTitle() == "Help");
        CHECK(dialog.size() == QSize(700, 500));
        // The search path is the folder of the page, from which QTextBrowser resolves relative
        // names such as those of images.
        CHECK(browser->searchPaths() == QStringList{QString::fromLatin1(p.folder)});
        CHECK(browser->document()->firstBlock().text() == p.heading);
        CHECK(headingLevelOfFirstBlock(browser) == 1);
        // Lists came through as lists, not as paragraphs with the markers.
        CHECK_FALSE(browser->toPlainText().contains("\n- "));
        CHECK(browser->document()->defaultStyleSheet() ==
              "\np, li, h1, h2, h3 { line-height: 1.25; }\nli {margin-bottom: 0.75em;}\n"
              "h1 {margin-top: 0.5em; text-align: center;}");

        dialog.show();
        REQUIRE(QTest::qWaitForWindowExposed(&dialog, tsupport::kConditionWaitMs));
        CHECK(button(dialog, "Close")->hasFocus());
        button(dialog, "Close")->click();
        CHECK_FALSE(dialog.isVisible());
        CHECK(dialog.result() == QDialog::Accepted);
    }
}

TEST_CASE("help pages by suffix in any case, HTML text as it is, and a missing file named exactly")
{
    tsupport::TempDir dir;
    // Writes one file and returns its full path, so a case can create its page inside the table.
    const auto write = [&](const std::string& name, const std::string& bytes) {
        tsupport::WriteBytes(dir.file(name), bytes);
        return QString::fromStdString(dir.file(name));
    };
    const struct
    {
        QString page;
        QString firstBlock;
        // 0 stands for a paragraph, as for the empty file and the plain text. The bytes of nul.md
        // are given with their length, 15, so that the string goes on past the NUL; the block then
        // reads "Cut" and nothing of what follows.
        int headingLevel;
    } cases[] = {
        // Markdown files: converted, raw HTML in them shown as text.
        {write("upper.MD", "# Big\n\n<b>raw</b>"), "Big", 1},
        {write("mixed.mD", "## Mixed"), "Mixed", 2},
        {write("nul.md", std::string("# Cut\0 # hidden", 15)), "Cut", 1},
        {write("empty.md", ""), "", 0},
        // HTML files: shown as HTML.
        {write("page.Html", "<h3>Html page</h3>"), "Html page", 3},
        {write("page.hTmL", "<h2>Odd case</h2>"), "Odd case", 2},
        // Anything else is HTML text, even a name of an existing file.
        {write("notes.txt", "# not read"), QString::fromStdString(dir.file("notes.txt")), 0},
        {"<h4>Given &amp; shown</h4>", "Given & shown", 4},
        {"Plain # text *as is*", "Plain # text *as is*", 0},
        {":/docs/missing/index.md", "Could not open: :/docs/missing/index.md", 0},
        {":/docs/missing/INDEX.HTML", "Could not open: :/docs/missing/INDEX.HTML", 0},
        {"/no/such/<b>&amp;</b>.md", "Could not open: /no/such/<b>&amp;</b>.md", 0},
    };
    for (const auto& c : cases) {
        CAPTURE(c.page.toStdString());
        HelpDialog dialog(nullptr, c.page);
        QTextBrowser* browser = browserOf(dialog);
        // The line feed after a closing tag may end as a space.
        CHECK(browser->document()->firstBlock().text().trimmed() == c.firstBlock);
        CHECK(headingLevelOfFirstBlock(browser) == c.headingLevel);
    }

    // Here the whole text counts, not just the first block: the heading has lost its mark, while
    // the b tags stay as readable characters.
    HelpDialog upper(nullptr, QString::fromStdString(dir.file("upper.MD")));
    CHECK(browserOf(upper)->toPlainText().trimmed() == QString("Big\n<b>raw</b>"));
    CHECK(browserOf(upper)->searchPaths() == QStringList{QString::fromStdString(dir.path())});
    HelpDialog missing(nullptr, ":/docs/missing/index.md");
    CHECK(browserOf(missing)->toPlainText() == "Could not open: :/docs/missing/index.md");
    // isVisibleTo() asks whether the button would show along with its dialog. isVisible() would be
    // false, because this dialog has not been shown.
    CHECK(button(missing, "Print")->isVisibleTo(&missing));
    CHECK(button(missing, "Close")->isVisibleTo(&missing));
}

TEST_CASE("printing a help page: a cancelled print dialog prints nothing, an accepted one the page")
{
    tsupport::TempDir dir;
    const QString pdf = QString::fromStdString(dir.file("page.pdf"));
    HelpDialog dialog(nullptr, ":/docs/cutter-check/index.md");
    dialog.show();
    REQUIRE(QTest::qWaitForWindowExposed(&dialog, tsupport::kConditionWaitMs));

    {
        // The file name is filled in here too. With a target in place, the absent file shows that
        // the rejection is what kept the page from being printed.
        PrintAnswer cancel(&dialog, [&](QPrintDialog* print) {
            setFileName(print, pdf);
            print->reject();
        });
        button(dialog, "Print")->click();
        CHECK(cancel.seen);
        CHECK_FALSE(QFile::exists(pdf));
    }
    {
        // A dialog without the file name field is rejected: left open, it would keep the click
        // below from returning.
        PrintAnswer accept(&dialog, [&](QPrintDialog* print) {
            if (setFileName(print, pdf))
                print->accept();
            else
                print->reject();
        });
        button(dialog, "Print")->click();
        CHECK(accept.seen);
    }
    const std::string bytes = tsupport::ReadBytes(pdf.toStdString());
    // rfind() from position 0 can match at the very start only, which makes it a prefix test.
    CHECK(bytes.rfind("%PDF", 0) == 0);
    // At least one page object.
    CHECK(bytes.find("/Type /Page") != std::string::npos);
}
