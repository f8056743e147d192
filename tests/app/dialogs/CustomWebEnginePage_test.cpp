// What a web page may write into the log and which addresses count as its own site, without a
// browser: the console line's source, escapes and length limit, and origins compared.

#include "dialogs/web/CustomWebEnginePage.h"

#include <doctest/doctest.h>

#include <QString>
#include <QUrl>

#include <string>

TEST_CASE("console lines: source reduced, control characters escaped, long messages cut at 500")
{
    const QString page = "http://127.0.0.1:8000/page.html";
    struct Row
    {
        QString message;
        QString source;
        std::string line;
    };
    const QString a500(500, 'a');
    const Row rows[] = {
        {"hello", page, "JS CONSOLE (http://127.0.0.1:8000/page.html:12): hello"},
        // Query, fragment and user name are dropped from the source.
        {"hi", "https://me:pw@example.com/app.js?viewId=1&ws=0#eid=secret",
         "JS CONSOLE (https://example.com/app.js:12): hi"},
        {"hi", "", "JS CONSOLE (:12): hi"},
        {"a\n[info] x", page, "JS CONSOLE (http://127.0.0.1:8000/page.html:12): a\\n[info] x"},
        {"a\r\tb\x1b[2Kc", page, "JS CONSOLE (http://127.0.0.1:8000/page.html:12): a\\r\\tb\\x1b[2Kc"},
        {QString("a") + QChar(0x2028) + "b" + QChar(0x202e) + "c" + QChar(0x85), page,
         "JS CONSOLE (http://127.0.0.1:8000/page.html:12): a\\u2028b\\u202ec\\x85"},
        // Text that is not a control character stays as written, in UTF-8.
        {QString::fromUtf8("Fr\xc3\xa4s \xf0\x9f\x94\xa7 \\n"), page,
         "JS CONSOLE (http://127.0.0.1:8000/page.html:12): Fr\xc3\xa4s \xf0\x9f\x94\xa7 \\n"},
        // 500 characters stay whole; one more is cut, with a mark.
        {a500, page, "JS CONSOLE (http://127.0.0.1:8000/page.html:12): " + a500.toStdString()},
        {a500 + "b", page, "JS CONSOLE (http://127.0.0.1:8000/page.html:12): " + a500.toStdString() + "..."},
        // A cut never splits a character made of two UTF-16 units.
        {QString(499, 'a') + QString::fromUtf8("\xf0\x9f\x94\xa7") + "b", page,
         "JS CONSOLE (http://127.0.0.1:8000/page.html:12): " + std::string(499, 'a') + "..."},
        // Escapes come after the cut: 500 line breaks make 1000 characters, not a cut escape.
        {QString(500, '\n'), page,
         "JS CONSOLE (http://127.0.0.1:8000/page.html:12): " +
             [] {
                 std::string s;
                 for (int i = 0; i < 500; ++i)
                     s += "\\n";
                 return s;
             }()},
    };
    for (const Row& row : rows) {
        CAPTURE(row.message.left(40).toStdString());
        CHECK(CustomWebEnginePage::consoleLine(row.message, 12, row.source) == row.line);
    }
    // A script names its own source (//# sourceURL=...): its control characters are escaped too.
    const std::string forged = CustomWebEnginePage::consoleLine("x", 1, "a\nb");
    CHECK(forged.find('\n') == std::string::npos);
}

TEST_CASE("origins: scheme, host and port, with the scheme's default port")
{
    struct Row
    {
        const char* a;
        const char* b;
        bool same;
    };
    const Row rows[] = {
        {"https://example.com/", "https://example.com/other?x#y", true},
        {"https://example.com/", "https://EXAMPLE.com:443/", true},
        {"http://127.0.0.1:8000/", "http://127.0.0.1:8000/a", true},
        {"http://127.0.0.1:8000/", "http://127.0.0.1:8001/a", false},
        {"http://127.0.0.1:8000/", "http://localhost:8000/a", false},
        {"https://example.com/", "http://example.com/", false},
        {"https://example.com/", "https://sub.example.com/", false},
        {"https://example.com/", "https://example.com.evil.org/", false},
        {"https://example.com/", "data:text/html,hi", false},
        {"", "about:blank", false},
        {"", "", false},
    };
    for (const Row& row : rows) {
        CAPTURE(row.a);
        CAPTURE(row.b);
        CHECK(CustomWebEnginePage::sameOrigin(QUrl(row.a), QUrl(row.b)) == row.same);
    }
}
