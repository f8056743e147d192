// The toolpath list's rows at any width: the name gives way to the status, and of a status too
// wide for the row its end, the percentage, is what stays.
#include "panes/ToolpathRowDelegate.h"

#include <doctest/doctest.h>

#include <QApplication>
#include <QFontMetrics>

TEST_CASE("toolpath rows: a long name is shortened first, the status stays whole")
{
    const QFontMetrics metrics(QApplication::font());
    const QString status = " - Calculating 42.5%";
    const QString ellipsis(QChar(0x2026));
    const QString name = "Outside profile of the sign board";
    const int statusWidth = metrics.horizontalAdvance(status);
    const int nameWidth = metrics.horizontalAdvance(name);
    struct Case
    {
        const char* what;
        QString text;
        int width;
        QString start, end; // what the shown text begins and ends with
        bool elided;
    };
    const Case cases[] = {
        {"room for all", name + status, nameWidth + statusWidth, name, status, false},
        {"one pixel short", name + status, nameWidth + statusWidth - 1, "Outside", ellipsis + status, true},
        {"the name down to its first letters", name + status,
         statusWidth + metrics.horizontalAdvance("Ou" + ellipsis), "O", ellipsis + status, true},
        {"a separator in the name: the last one parts the status", "Left - right" + status,
         metrics.horizontalAdvance("Left - r" + ellipsis) + statusWidth, "Left", ellipsis + status, true},
        {"not even the status: its end stays", name + status,
         metrics.horizontalAdvance(ellipsis + "ting 42.5%"), ellipsis, "42.5%", true},
        {"a group's name, no status", "Roughing passes of the lid",
         metrics.horizontalAdvance("Roughing" + ellipsis), "Rough", ellipsis, true},
    };
    for (const Case& c : cases) {
        CAPTURE(c.what);
        const QString shown = ToolpathRowDelegate::fitRowText(c.text, metrics, c.width);
        CAPTURE(shown.toStdString());
        CHECK(metrics.horizontalAdvance(shown) <= c.width);
        CHECK(shown.startsWith(c.start));
        CHECK(shown.endsWith(c.end));
        CHECK(shown.contains(ellipsis) == c.elided);
    }
}
