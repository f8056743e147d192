#include "base/uuidmap.h"

#include <doctest/doctest.h>

#include <QRegularExpression>
#include <QSet>

#include <vector>

namespace {

bool isUuidText(const QString& id)
{
    static const QRegularExpression form(
        "^\\{[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\}$");
    return form.match(id).hasMatch();
}

} // namespace

TEST_CASE("uuidmap: UUID text form")
{
    QSet<QString> seen;
    // Every digit outside the version and the variant is drawn: over 100 ids each position shows
    // several values, where a slip in writing the bytes out would pin one.
    std::vector<QSet<QChar>> digits(38);
    for (int i = 0; i < 100; ++i) {
        const QString id = newUuidString();
        CHECK(id.size() == 38);
        CHECK(isUuidText(id));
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

TEST_CASE("uuidmap: thousands of ids keep their renewals through growth and fresh draws")
{
    // Without room made the map grows many times and draws small batches; with room for fewer
    // than it gets it grows past that; with room for all it draws in large batches whose seams
    // (every 1024 ids) fall inside the run.
    for (const int room : {0, 100, 3000}) {
        CAPTURE(room);
        IdMap map;
        map.reserve(room);
        constexpr int kIds = 3000;
        std::vector<QString> renewed;
        QSet<QString> distinct;
        for (int i = 0; i < kIds; ++i) {
            const QString id = mapToNewUuid(map, QString("{old-%1}").arg(i));
            renewed.push_back(id);
            distinct.insert(id);
            // An id met again mid-run, as the toolpaths meet the elements, keeps its renewal.
            if (i % 7 == 0)
                CHECK(mapToNewUuid(map, QString("{old-%1}").arg(i / 2)) ==
                      renewed[static_cast<std::size_t>(i / 2)]);
        }
        CHECK(map.size() == kIds);
        CHECK(distinct.size() == kIds);
        int wellFormed = 0;
        for (int i = 0; i < kIds; ++i) {
            // Texts made afresh, equal to the keys but not shared with them.
            const QString old = QString("{old-%1}").arg(i);
            CHECK(map.contains(old));
            CHECK(map.value(old) == renewed[static_cast<std::size_t>(i)]);
            wellFormed += isUuidText(renewed[static_cast<std::size_t>(i)]) ? 1 : 0;
        }
        CHECK(wellFormed == kIds);
        CHECK_FALSE(map.contains("{old-3000}"));
        CHECK(map.value("{old-3000}").isEmpty());
        CHECK(map.size() == kIds);
    }
}

TEST_CASE("uuidmap: given entries, replaced entries and an empty map")
{
    const IdMap none;
    CHECK(none.size() == 0);
    CHECK_FALSE(none.contains("a"));
    CHECK(none.value("a").isEmpty());

    IdMap map{{"L1", "L9"}, {"L2", "L8"}};
    CHECK(map.size() == 2);
    CHECK(map.value("L1") == "L9");
    CHECK(mapToNewUuid(map, "L2") == "L8"); // a given entry is not renewed again
    map.insert("L1", "L7");
    CHECK(map.value("L1") == "L7");
    CHECK(map.size() == 2);
    CHECK(mapToNewUuid(map, "L1") == "L7");

    // Lists: a list equal to the last one renewed gets the same renewal, also after an entry
    // has been replaced by hand, which must show in it.
    const QStringList groups{"g-inner", "L1"};
    const QStringList first = mapToNewUuidList(map, groups);
    CHECK(first[1] == "L7");
    CHECK(mapToNewUuidList(map, QStringList{"g-inner", "L1"}) == first);
    map.insert("L1", "L6");
    CHECK(mapToNewUuidList(map, groups) == QStringList{first[0], "L6"});
    const QStringList outer = mapToNewUuidList(map, {"g-outer"});
    CHECK(outer == QStringList{map.value("g-outer")});
    CHECK(outer[0] != first[0]);
    CHECK(mapToNewUuidList(map, {}).isEmpty());
}
