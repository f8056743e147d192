#include "base/uuidmap.h"

#include <doctest/doctest.h>

#include <QRegularExpression>
#include <QSet>

#include <vector>

TEST_CASE("uuidmap: UUID text form")
{
    const QRegularExpression form(
        "^\\{[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\}$");
    QSet<QString> seen;
    // Every digit outside the version and the variant is drawn: over 100 ids each position shows
    // several values, where a slip in writing the bytes out would pin one.
    std::vector<QSet<QChar>> digits(38);
    for (int i = 0; i < 100; ++i) {
        const QString id = newUuidString();
        CHECK(id.size() == 38);
        CHECK(form.match(id).hasMatch());
        seen.insert(id);
        for (int k = 0; k < id.size() && k < 38; ++k)
            digits[static_cast<std::size_t>(k)].insert(id[k]);
    }
    CHECK(seen.size() == 100);
    for (int k = 0; k < 38; ++k) {
        CAPTURE(k);
        const int values = digits[static_cast<std::size_t>(k)].size();
        if (k == 0 || k == 9 || k == 14 || k == 19 || k == 24 || k == 37 || k == 15)
            CHECK(values == 1); // braces, dashes and the version digit
        else if (k == 20)
            CHECK(values == 4); // the variant leaves two bits of this digit drawn
        else
            CHECK(values > 8);
    }
}

TEST_CASE("uuidmap: one map renews each old id once")
{
    IdMap map;
    const QString a1 = mapToNewUuid(map, "{old-a}");
    const QString a2 = mapToNewUuid(map, "{old-a}");
    const QString b = mapToNewUuid(map, "{old-b}");
    CHECK(a1 == a2);
    CHECK(a1 != b);
    CHECK(a1 != "{old-a}");
    CHECK(map.size() == 2);
    CHECK(mapToNewUuid(map, QString()).isEmpty());
    CHECK(map.size() == 2);

    CHECK(mapToNewUuidStd(map, "{old-a}") == a1.toStdString());
    CHECK(mapToNewUuidStd(map, "").empty());
    const std::string utf8 = "layer-\xc3\xa9";
    const std::string renewed = mapToNewUuidStd(map, utf8);
    CHECK(renewed == map.value(QString::fromUtf8(utf8.c_str())).toStdString());

    const QStringList out = mapToNewUuidList(map, {"{old-b}", "x", "", "x", "{old-a}"});
    REQUIRE(out.size() == 5);
    CHECK(out[0] == b);
    CHECK(out[1] == out[3]);
    CHECK(out[2].isEmpty());
    CHECK(out[4] == a1);
    CHECK(map.size() == 4);
}
