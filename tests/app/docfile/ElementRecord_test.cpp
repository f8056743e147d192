// Path element records read straight from their text must give the element that the general
// reading (Qt's JSON, the path geometry reader, the element reader) gives, for good records, odd
// ones and broken ones alike.

#include "docfile/DocumentLoad.h"
#include "docfile/ElementRecord.h"
#include "docfile/RecordJson.h"
#include "elements/DocElementEx.h"

#include "cad2d/PathGeometry.h"

#include "testsupport.h"

#include <doctest/doctest.h>

#include <QJsonDocument>

#include <random>
#include <string>

namespace elementrecord_test {

// The element as the general reading makes it; a null geometry when it makes none.
ElementRecord throughQt(const std::string& text)
{
    ElementRecord out;
    const QJsonObject json = jsonObjectFromString(text);
    if (json.value(QLatin1String("id")).toString().isEmpty())
        return out;
    const auto element = DocElementEx::fromJson(json, PathGeometry::fromJson(json));
    if (!element || !element->geometry())
        return out;
    out.id = element->id();
    out.geometry = element->geometry();
    out.layer = element->layer();
    out.groups = element->groups();
    return out;
}

// Whether the text was read directly; checks that the result is the general reading's.
bool checkSame(const std::string& text)
{
    RecordJson scratch;
    ElementRecord direct;
    if (readPathRecord(scratch, text, direct) == RecordRead::Declined)
        return false;
    const ElementRecord expected = throughQt(text);
    REQUIRE(bool(direct.geometry) == bool(expected.geometry));
    if (!expected.geometry)
        return true;
    CHECK(direct.id == expected.id);
    CHECK(direct.layer == expected.layer);
    CHECK(direct.groups == expected.groups);
    CHECK(direct.geometry->toJson() == expected.geometry->toJson());
    CHECK(direct.geometry->isOpen() == expected.geometry->isOpen());
    return true;
}

// The form the save writes, with its layer and groups.
const char* const kSaved = R"({
    "behavior": 0,
    "cp1": [[0, 0], [0, 0], [3, 0], [3, 3], [0, 3], [0, 0]],
    "cp2": [[0, 0], [3, 0], [3, 3], [0, 3], [0, 0], [0, 0]],
    "geometryType": "path",
    "group_id": ["{g1}", "", 5, "{g2}"],
    "id": "{a6867a9b-aaae-4794-9287-f78fcdadd70c}",
    "layer": {"blue": 3, "green": 2, "locked": true, "name": "Ebene \u00e9", "red": 1,
              "uuid": "{l1}", "visible": false},
    "point_type": [0, 1, 1, 1, 1, 4],
    "points": [[0, 0], [3, 0], [3, 3], [0, 3], [0, 0], [0, 0]],
    "position": [10.5, -2e1],
    "smooth": [1, 0, 0, 0, 0, 1],
    "tabs": []
})";

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const auto at = text.find(from);
    REQUIRE(at != std::string::npos);
    return text.replace(at, from.size(), to);
}

} // namespace elementrecord_test

using namespace elementrecord_test;

TEST_CASE("path records read directly give the element the general reading gives")
{
    const std::string saved = kSaved;
    // The escape in the layer name sends the saved form to Qt; without it it is read here.
    const std::string plain = replaced(saved, R"(Ebene \u00e9)", "Ebene \xc3\xa9");
    struct Variant
    {
        const char* name;
        std::string text;
        bool direct;
    };
    const Variant variants[] = {
        {"saved form with an escape", saved, false},
        {"saved form", plain, true},
        {"at the origin", replaced(plain, "[10.5, -2e1]", "[-0.0, 0]"), true},
        {"no position", replaced(plain, R"("position")", R"("pos")"), true},
        {"mistyped position", replaced(plain, "[10.5, -2e1]", "\"x\""), true},
        {"short position", replaced(plain, "[10.5, -2e1]", "[4]"), true},
        {"lists of unequal length", replaced(plain, "[1, 0, 0, 0, 0, 1]", "[1, 0, 0, 0, 1]"), true},
        {"odd node kinds", replaced(plain, "[0, 1, 1, 1, 1, 4]", "[1, 0, 3.0, 2.5, \"1\", 2147483648]"),
         true},
        {"odd points",
         replaced(plain, "[[0, 0], [3, 0], [3, 3], [0, 3], [0, 0], [0, 0]]",
                  "[[0, 0], 3, [\"3\", 3], [0], {}, [1e3, -5e-1, 7]]"),
         true},
        {"no id", replaced(plain, R"("id")", R"("ident")"), true},
        {"empty id", replaced(plain, R"("{a6867a9b-aaae-4794-9287-f78fcdadd70c}")", R"("")"), true},
        {"id not a string", replaced(plain, R"("{a6867a9b-aaae-4794-9287-f78fcdadd70c}")", "12"), true},
        {"id given twice", replaced(plain, R"("behavior": 0,)", R"("id": "{first}",)"), true},
        {"layer not an object", replaced(plain, R"("layer": {)", R"("layer": 1, "x": {)"), true},
        {"layer fields mistyped",
         replaced(plain, R"("blue": 3, "green": 2, "locked": true)",
                  R"("blue": 3.5, "green": 1e10, "locked": 1)"),
         true},
        {"groups not a list", replaced(plain, R"(["{g1}", "", 5, "{g2}"])", R"("{g1}")"), true},
        {"tabs present", replaced(plain, R"("tabs": [])", R"("tabs": [{"x": 1}])"), false},
        {"tabs mistyped", replaced(plain, R"("tabs": [])", R"("tabs": 3)"), true},
        {"broken", plain.substr(0, plain.size() / 2), false},
        {"not an object", "[1]", false},
    };
    for (const Variant& v : variants) {
        const std::string name = v.name;
        CAPTURE(name);
        CHECK(checkSame(v.text) == v.direct);
    }
    RecordJson scratch;
    ElementRecord direct;
    REQUIRE(readPathRecord(scratch, plain, direct) == RecordRead::Read);
    CHECK(direct.layer.name == QString::fromUtf8("Ebene \xc3\xa9"));
    CHECK(direct.groups == QStringList{"{g1}", "{g2}"});
}

TEST_CASE("mutated path records read directly give what the general reading gives")
{
    std::mt19937_64 rng = tsupport::MakeRng();
    const std::string plain = replaced(kSaved, R"(Ebene \u00e9)", "Ebene");
    const std::string alphabet = "{}[]\",:0123456789.-+eE \n\\utrfn\x00\xc3\xa9\xff";
    int direct = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string text = plain;
        const int edits = 1 + int(rng() % 3);
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const std::size_t at = rng() % text.size();
            const char c = alphabet[rng() % alphabet.size()];
            switch (rng() % 4) {
            case 0:
                text[at] = c;
                break;
            case 1:
                text.insert(at, 1, c);
                break;
            case 2:
                text.erase(at, 1 + rng() % 8);
                break;
            default:
                text.resize(at);
            }
        }
        CAPTURE(text);
        direct += checkSame(text) ? 1 : 0;
    }
    // Most single edits leave a record that is still read here, so the comparison means something.
    CHECK(direct > 300);
}

// A record whose numbers overflow once the nodes are placed at the position, and records holding
// numbers JSON has no room for: none is read directly, and the registry's reader, which the load
// turns to next, makes nothing of them, so the record fails to read as a whole.
TEST_CASE("path records with numbers that are not finite are left to the registry, which refuses them")
{
    const std::string plain = replaced(kSaved, R"(Ebene \u00e9)", "Ebene");
    const GeometryReader& registry = geometryReaders().at("path");
    RecordJson scratch;
    ElementRecord direct;
    REQUIRE(readPathRecord(scratch, plain, direct) == RecordRead::Read);
    REQUIRE(bool(registry(jsonObjectFromString(plain))));

    // The edit names "points": the same run of nodes in "cp1" belongs to straight nodes, whose
    // handles are remade from the points, so an overflow there never reaches the shape.
    const std::string overflow = replaced(replaced(plain, "[10.5, -2e1]", "[1.7e308, -2e1]"),
                                          R"("points": [[0, 0], [3, 0])", R"("points": [[0, 0], [1e308, 0])");
    for (const std::string& text : {overflow, replaced(plain, "[10.5, -2e1]", "[1e400, -2e1]"),
                                    replaced(plain, "[10.5, -2e1]", "[NaN, -2e1]"),
                                    replaced(plain, "[10.5, -2e1]", "[10.5, -Infinity]"),
                                    replaced(plain, "[10.5, -2e1]", "[10.5, inf]")}) {
        CAPTURE(text);
        ElementRecord declined;
        CHECK(readPathRecord(scratch, text, declined) == RecordRead::Declined);
        CHECK_FALSE(bool(declined.geometry));
        // Through Qt: the overflow is refused by the reader, the rest are no JSON and have no id.
        CHECK_FALSE(bool(elementFromJson(jsonObjectFromString(text))));
    }
}
