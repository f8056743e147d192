#include "cad2d/GeometryReaders.h"

#include "cad2d/CircleGeometry.h"
#include "cad2d/FiniteGeometry.h"
#include "cad2d/LineGeometry.h"
#include "cad2d/PathGeometry.h"
#include "cad2d/RectangleGeometry.h"
#include "cad2d/RegularPolygonGeometry.h"
#include "cad2d/text/TextGeometry.h"

#include <doctest/doctest.h>

#include <QJsonArray>
#include <QJsonValue>

namespace {

// The kinds' own readers, which take any number they are given.
const std::map<std::string, GeometryReader>& plainReaders()
{
    static const std::map<std::string, GeometryReader> readers{
        {"circle", &CircleGeometry::fromJson},
        {"line", &LineGeometry::fromJson},
        {"path", &PathGeometry::fromJson},
        {"rectangle", &RectangleGeometry::fromJson},
        {"regular_polygon", &RegularPolygonGeometry::fromJson},
        {"text", &TextGeometry::fromJson},
    };
    return readers;
}

} // namespace

const std::map<std::string, GeometryReader>& geometryReaders()
{
    // A record whose numbers make anything that is not finite is refused whole, whichever field it
    // was: an infinite radius or a NaN node would reach toolpaths and G-code.
    static const std::map<std::string, GeometryReader> readers = [] {
        std::map<std::string, GeometryReader> checked;
        for (const auto& [key, read] : plainReaders())
            checked.emplace(key, [read = read](const QJsonObject& json) -> ElementGeometryPtr {
                ElementGeometryPtr g = read(json);
                return g && isFiniteGeometry(*g) ? g : nullptr;
            });
        return checked;
    }();
    return readers;
}

namespace {
// Builds the tables during static initialisation, so that nothing after main ever writes to them.
const bool s_readersBuilt = !geometryReaders().empty();
} // namespace

ElementGeometryPtr readGeometry(const QJsonObject& json, GeometryFailure* failure)
{
    if (failure)
        *failure = GeometryFailure::Unreadable;
    const std::string key = json.value(QStringLiteral("geometryType")).toString().toStdString();
    const auto& readers = plainReaders();
    const auto it = readers.find(key);
    if (it == readers.end())
        return nullptr;
    ElementGeometryPtr g = it->second(json);
    if (!g)
        return nullptr;
    if (!isFiniteGeometry(*g)) {
        if (failure)
            *failure = GeometryFailure::NotFinite;
        return nullptr;
    }
    if (failure)
        *failure = GeometryFailure::None;
    return g;
}

ElementGeometryPtr geometryFromJson(const QJsonObject& json)
{
    return readGeometry(json, nullptr);
}

TEST_CASE("geometry readers: self-test six kinds")
{
    CHECK(s_readersBuilt);
    const auto& readers = geometryReaders();
    CHECK(readers.size() == 6);
    for (const char* key : {"circle", "line", "path", "rectangle", "regular_polygon", "text"})
        CHECK_MESSAGE(readers.count(key) == 1, key);
    const QJsonObject circle{{"geometryType", "circle"}, {"center", QJsonArray{1.0, 2.0}}, {"radius", 3.0}};
    const auto g = std::dynamic_pointer_cast<CircleGeometry const>(geometryFromJson(circle));
    REQUIRE(bool(g));
    CHECK(g->radius() == 3.0);
}
