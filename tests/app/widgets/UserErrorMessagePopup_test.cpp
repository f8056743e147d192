/*
 * Checks an error pop-up from its text formatting to its effects outside the window. A table pins
 * the HTML made from the small markup of a message; the other cases build the dialog, find its
 * buttons and labels by text or object name, and act on them. Effects are read back from shared
 * places: the clipboard, and the desktop's URL handlers, which a recorder takes over while it
 * lives. The recorder therefore has to exist before a link is followed, and its list is cleared
 * before each attempt.
 */
#include "widgets/UserErrorMessagePopup.h"

#include "conditionwait.h"
#include "qtstrings.h"

#include <doctest/doctest.h>

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QUrl>

namespace {

// Finds a button by its exact caption. FAIL throws and ends the test case, so callers can use the
// result without a null check; the return after it just completes the function.
QPushButton* button(QWidget& dialog, const QString& text)
{
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    FAIL("no button " << text.toStdString());
    return nullptr;
}

QLabel* label(QWidget& dialog, const char* name)
{
    auto* l = dialog.findChild<QLabel*>(QString::fromLatin1(name));
    REQUIRE(l);
    return l;
}

// Records the URLs handed to the desktop, for every scheme a link could carry.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    // Handlers are registered for the whole process and call the slot by its name, so "open" must
    // stay a slot taking a QUrl, and the destructor has to give every scheme back.
    UrlRecorder()
    {
        for (const char* scheme : kSchemes)
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    ~UrlRecorder() override
    {
        for (const char* scheme : kSchemes)
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }

private:
    // Includes the schemes the pop-up must refuse: if one were opened after all, it would be
    // recorded here rather than start a program.
    static constexpr const char* kSchemes[] = {"https", "http", "file", "javascript", "mailto", "ftp"};
};

} // namespace

TEST_CASE("formatUserErrorMessage: lines, spans, lists and escaping as a table")
{
    // Each text line is trimmed and ends in a break, and one more break closes the message, so
    // even "" gives two. List items take no break of their own, which is why "- last" ends with
    // just one. A dash without a space behind it, as in "-x", is ordinary text. Quotes inside a
    // link address come out as &quot;, so they cannot end the href attribute.
    const struct
    {
        const char* message;
        const char* html;
    } cases[] = {
        {"", "<br/>\n<br/>\n"},
        {"plain\n  text  ", "plain<br/>\ntext<br/>\n<br/>\n"},
        // Two spans on a line stay two spans.
        {"**a** and **b**", "<b>a</b> and <b>b</b><br/>\n<br/>\n"},
        {"**a *b* c**", "<b>a <i>b</i> c</b><br/>\n<br/>\n"},
        {"*it* and *al*", "<i>it</i> and <i>al</i><br/>\n<br/>\n"},
        // A lone pair is an empty italic span, as the italic pattern reads it.
        {"**open", "<i></i>open<br/>\n<br/>\n"},
        {"- one\n- two\n- three\ntext keeps its words",
         "<ul><li>one</li>\n<li>two</li>\n<li>three</li>\n</ul>text keeps its words<br/>\n<br/>\n"},
        {"- last", "<ul><li>last</li>\n</ul><br/>\n"},
        {"-x", "-x<br/>\n<br/>\n"},
        {"  - **bold** item", "<ul><li><b>bold</b> item</li>\n</ul><br/>\n"},
        {"see [a](https://x.org/a?b=1&c=2) and [b](http://y)",
         "see <a href=\"https://x.org/a?b=1&amp;c=2\">a</a> and <a href=\"http://y\">b</a><br/>\n<br/>\n"},
        {"<script>x</script> & \"q\"", "&lt;script&gt;x&lt;/script&gt; &amp; &quot;q&quot;<br/>\n<br/>\n"},
        {"[a](http://x\" onclick=\"y)", "<a href=\"http://x&quot; onclick=&quot;y\">a</a><br/>\n<br/>\n"},
    };
    for (const auto& c : cases) {
        CAPTURE(c.message);
        CHECK(formatUserErrorMessage(QString::fromUtf8(c.message)) == QString::fromUtf8(c.html));
    }
}

TEST_CASE("the error pop-up: heading as plain bold text, message as rich text, buttons and sizes")
{
    UserErrorMessagePopup popup(nullptr, "<i>Cannot</i> cut", "**Depth** too big",
                                "https://example.com/help");
    CHECK(popup.windowTitle() == "Error");
    QLabel* heading = label(popup, "heading");
    CHECK(heading->textFormat() == Qt::PlainText);
    CHECK(heading->text() == "<i>Cannot</i> cut");
    CHECK(heading->font().weight() == 75);
    // Measured against a fresh label, so the check holds whatever the default font size is.
    CHECK(heading->font().pointSize() == QLabel().font().pointSize() + 2);
    QLabel* message = label(popup, "message");
    CHECK(message->text() == "<html><b>Depth</b> too big<br/>\n<br/>\n</html>");
    CHECK(message->wordWrap());
    CHECK(popup.minimumSize() == QSize(300, 200));

    popup.show();
    REQUIRE(QTest::qWaitForWindowExposed(&popup, tsupport::kConditionWaitMs));
    CHECK(button(popup, "Ok")->hasFocus());
    CHECK(button(popup, "Learn More..")->isVisible());
    CHECK(button(popup, "Copy Message")->isVisible());
    button(popup, "Ok")->click();
    CHECK_FALSE(popup.isVisible());

    // A blank address hides the button. The window has to be shown first: in a hidden window
    // isVisible is false for every child, and the check would pass for nothing.
    for (const char* address : {"", "   \t"}) {
        UserErrorMessagePopup plain(nullptr, "Heading", "Message", address);
        plain.show();
        REQUIRE(QTest::qWaitForWindowExposed(&plain, tsupport::kConditionWaitMs));
        CHECK_FALSE(button(plain, "Learn More..")->isVisible());
    }
}

TEST_CASE("the error pop-up copies heading, blank line, raw message, address and a final line feed")
{
    const QString message = "- **one** [a](https://x.org)\n*two*";
    UserErrorMessagePopup popup(nullptr, "Heading", message, "  https://example.com/more \n");
    // Emptied first, so the text found afterwards must come from the click.
    QApplication::clipboard()->clear();
    button(popup, "Copy Message")->click();
    CHECK(QApplication::clipboard()->text() == "Heading\n\n" + message + "\nhttps://example.com/more\n");
}

TEST_CASE("the error pop-up opens only web addresses: Learn More.. and links in the message")
{
    UrlRecorder recorder;
    const struct
    {
        const char* address;
        bool opened;
    } cases[] = {
        {"https://example.com/a?b=1", true},
        {" http://example.com/ ", true},
        {"HTTPS://EXAMPLE.COM/", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"mailto:someone@example.com", false},
        {"ftp://example.com/x", false},
        {"https://", false},
        {"not a url", false},
    };
    for (const auto& c : cases) {
        CAPTURE(c.address);
        recorder.urls.clear();
        UserErrorMessagePopup popup(nullptr, "Heading", "Message", c.address);
        // Called directly rather than through the button, so the address check itself is tested.
        popup.onLeanMore();
        CHECK(recorder.urls.size() == (c.opened ? 1 : 0));
        // CHECK carries on after a failure, so front() needs its own guard against an empty list.
        if (c.opened && !recorder.urls.isEmpty())
            CHECK(recorder.urls.front() == QUrl(QString::fromLatin1(c.address).trimmed()));

        // The same address as a link of the message, clicked.
        recorder.urls.clear();
        // The pop-up's own address is left empty, so a recorded URL can only come from the link.
        UserErrorMessagePopup linked(nullptr, "Heading", QString("[here](%1)").arg(c.address), "");
        // Emitting the signal stands in for a mouse click: it tests what the pop-up does with a
        // link, not how the label finds one in its text.
        emit label(linked, "message")->linkActivated(QString::fromLatin1(c.address).trimmed());
        CHECK(recorder.urls.size() == (c.opened ? 1 : 0));
    }
}

#include "UserErrorMessagePopup_test.moc"

#include "conditionwait.h"
