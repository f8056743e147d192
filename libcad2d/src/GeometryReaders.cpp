#include "cad2d/GeometryReaders.h"

#include "cad2d/CircleGeometry.h"
#include "cad2d/LineGeometry.h"
#include "cad2d/PathGeometry.h"
#include "cad2d/RectangleGeometry.h"
#include "cad2d/RegularPolygonGeometry.h"
#include "cad2d/TextGeometry.h"

#include <doctest/doctest.h>

#include <QJsonArray>
#include <QJsonValue>

const std::map<std::string, GeometryReader>& geometryReaders()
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

namespace {
// Builds the table during static initialisation, so that nothing after main ever writes to it.
const bool s_readersBuilt = !geometryReaders().empty();
} // namespace

ElementGeometryPtr geometryFromJson(const QJsonObject& json)
{
    const std::string key = json.value(QStringLiteral("geometryType")).toString().toStdString();
    const auto& readers = geometryReaders();
    const auto it = readers.find(key);
    if (it == readers.end())
        return nullptr;
    return it->second(json);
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
