#include "base/uuidmap.h"

#include <doctest/doctest.h>

#include <QRegularExpression>
#include <QSet>

TEST_CASE("uuidmap: UUID text form")
{
    const QRegularExpression form(
        "^\\{[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\}$");
    QSet<QString> seen;
    for (int i = 0; i < 100; ++i) {
        const QString id = newUuidString();
        CHECK(id.size() == 38);
        CHECK(form.match(id).hasMatch());
        seen.insert(id);
    }
    CHECK(seen.size() == 100);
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
