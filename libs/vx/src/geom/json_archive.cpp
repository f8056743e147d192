/*
 * Converts scalars, points, boxes, faces, point lists and byte strings to and from json_value in
 * two styles. The direction functions build on each other: a face goes through the float point
 * list, that through Pointf, and that through Float. The From functions build a fresh value, and
 * the To functions read a const one. The styles treat bad input differently: a float coordinate
 * throws in the direction functions, while ToPointf returns false. Some loaders empty or partly
 * fill their target before they fail, so check the result before using the data.
 */
#include "geom/json_archive.h"

#include "base/dimension.h"
#include "base/serial/base64.h"
#include "geom/Bounds.h"
#include "geom/Plane.h"
#include "geom/Primitives.h"
#include "geom/polyline/Polyline.h"
#include "geom/polyline/Polyline2d.h"
#include "geom/polyline/Polylinef.h"

namespace vx::json_archive {

namespace {

bool Loading(int direction)
{
    return direction == kLoad;
}

// Tries every member even after one has failed, so out may be partly written when the result is
// false; ToPointT therefore passes a scratch point.
template <typename Scalar>
bool ReadCoordinates(const json_value* const (&members)[3], int count, Scalar* const (&out)[3])
{
    bool all = true;
    for (int i = 0; i < count; ++i) {
        double d = 0.0;
        if (members[i] && members[i]->GetDouble(d, true))
            *out[i] = static_cast<Scalar>(d);
        else
            all = false;
    }
    return all;
}

// Reads x, y, z from an array's first elements or an object's members; a missing element counts
// as a failed read.
template <typename P> bool ToPointT(const json_value& v, P& p)
{
    // Pointers stay null for elements that a short array lacks: [1, 2] leaves members[2] null, and
    // ReadCoordinates fails. Elements after the third are ignored.
    const json_value* members[3] = {nullptr, nullptr, nullptr};
    if (v.IsArray()) {
        for (std::size_t i = 0; i < 3 && i < v.Size(); ++i)
            members[i] = &v.At(i);
    } else if (v.IsObject()) {
        members[0] = &v.Get("x");
        members[1] = &v.Get("y");
        members[2] = &v.Get("z");
    } else {
        // This exit leaves p as it was, whereas a failed coordinate below resets it to a default
        // point.
        return false;
    }
    P read = p;
    decltype(p.x)* out[3] = {&read.x, &read.y, &read.z};
    if (!ReadCoordinates(members, 3, out)) {
        p = P();
        return false;
    }
    p = read;
    return true;
}

} // namespace

bool Double(json_value& v, int direction, double& data)
{
    if (Loading(direction))
        return v.GetDouble(data, true);
    v.SetDouble(data);
    return true;
}

// Throws instead of returning false, so a load that returns has read its value. Pointf, Polylinef
// and Face rely on this for their coordinates.
bool Float(json_value& v, int direction, float& data)
{
    if (Loading(direction)) {
        double d = 0.0;
        if (!v.GetDouble(d, true))
            throw json_archive_error(L"Cannot Read Double");
        data = static_cast<float>(d);
        return true;
    }
    v.SetDouble(data);
    return true;
}

bool Int(json_value& v, int direction, int& data)
{
    if (Loading(direction))
        return v.GetInt(data, true);
    v.SetInt(data);
    return true;
}

bool Int64(json_value& v, int direction, std::int64_t& data)
{
    if (Loading(direction))
        return v.GetInt64(data, true);
    v.SetInt64(data);
    return true;
}

bool Byte(json_value& v, int direction, unsigned char& data)
{
    if (Loading(direction)) {
        int i = data;
        const bool ok = v.GetInt(i, true);
        // Only the low eight bits are kept, and ok is not affected: 300 becomes 44 and -1 becomes
        // 255.
        data = static_cast<unsigned char>(i & 0xFF);
        return ok;
    }
    v.SetInt(data);
    return true;
}

bool Bool(json_value& v, int direction, bool& data)
{
    if (Loading(direction))
        return v.GetBool(data, true);
    v.SetBool(data);
    return true;
}

// Stores an int as a JSON boolean. Only 1 counts as true, and data is normalised on saving too: 5
// is saved as false and the caller's variable becomes 0.
bool IntFlag(json_value& v, int direction, int& data)
{
    bool flag = data == 1;
    bool ok = true;
    if (Loading(direction))
        ok = v.GetBool(flag, true);
    else
        v.SetBool(flag);
    data = flag ? 1 : 0;
    return ok;
}

bool String(json_value& v, int direction, std::string& data)
{
    if (Loading(direction))
        return v.GetString(data);
    v.SetString(data);
    return true;
}

bool WString(json_value& v, int direction, std::wstring& data)
{
    if (Loading(direction))
        return v.GetString(data);
    v.SetString(data);
    return true;
}

bool Dimension(json_value& v, int direction, ::Dimension& data)
{
    if (Loading(direction))
        return v.GetDimension(data);
    v.SetDimension(data);
    return true;
}

bool Point(json_value& v, int direction, ::Point& data)
{
    if (!Loading(direction)) {
        v["x"].SetDouble(data.x);
        v["y"].SetDouble(data.y);
        v["z"].SetDouble(data.z);
        return true;
    }
    // Every coordinate is tried; a failed one keeps its old value.
    const bool x = v["x"].GetDouble(data.x, true);
    const bool y = v["y"].GetDouble(data.y, true);
    const bool z = v["z"].GetDouble(data.z, true);
    return x && y && z;
}

// The results of Float can be dropped because a failed read throws. When y throws, x already holds
// its new value.
bool Pointf(json_value& v, int direction, ::Pointf& data)
{
    Float(v["x"], direction, data.x);
    Float(v["y"], direction, data.y);
    Float(v["z"], direction, data.z);
    return true;
}

bool Point2d(json_value& v, int direction, ::Point2d& data)
{
    if (!Loading(direction)) {
        v["x"].SetDouble(data.x);
        v["y"].SetDouble(data.y);
        return true;
    }
    // Two statements, so that y is read even when x fails; one && expression would skip it.
    const bool x = v["x"].GetDouble(data.x, true);
    const bool y = v["y"].GetDouble(data.y, true);
    return x && y;
}

// Loads into copies of the corners and assigns data only when both were read, so a failed load
// leaves the box unchanged.
bool Bounds(json_value& v, int direction, vx::Bounds& data)
{
    ::Point lo = data.min;
    ::Point hi = data.max;
    if (!Loading(direction)) {
        Point(v["min"], direction, lo);
        Point(v["max"], direction, hi);
        return true;
    }
    const bool a = Point(v["min"], direction, lo);
    const bool b = Point(v["max"], direction, hi);
    if (!(a && b))
        return false;
    data = vx::Bounds(lo, hi);
    return true;
}

// Loading empties data before the array test, so a value that is no array gives false and an empty
// list. An unreadable coordinate throws out of Float, with the earlier points already in data.
bool Polylinef(json_value& v, int direction, std::vector<::Pointf>& data)
{
    if (!Loading(direction)) {
        v.SetArray();
        for (auto p : data) {
            json_value point;
            Pointf(point, direction, p);
            v.Append(point);
        }
        return true;
    }
    data.clear();
    if (!v.IsArray())
        return false;
    for (std::size_t i = 0; i < v.Size(); ++i) {
        ::Pointf p;
        Pointf(v.At(i), direction, p);
        data.push_back(p);
    }
    return true;
}

// Loading stops at the first point that cannot be read in full and keeps those before it: if the
// third of five is bad, the result is false and data holds two.
bool Polyline(json_value& v, int direction, CPolyline& data)
{
    if (!Loading(direction)) {
        v.SetArray();
        for (auto p : data.GetPoints()) {
            auto* point = new json_value;
            Point(*point, direction, p);
            v.Append(point);
        }
        return true;
    }
    data.Clear();
    if (!v.IsArray())
        return false;
    for (std::size_t i = 0; i < v.Size(); ++i) {
        ::Point p(0.0, 0.0, 0.0);
        if (!Point(v.At(i), direction, p))
            return false;
        data.AddPoint(p);
    }
    return true;
}

bool Polyline2d(json_value& v, int direction, CPolyline2d& data)
{
    if (!Loading(direction)) {
        bool ok = ArrayBegin(v, direction);
        for (auto p : data.GetPoints()) {
            auto* point = new json_value;
            // Point2d stands left of && so that it runs for each point whatever ok holds.
            ok = Point2d(*point, direction, p) && ok;
            v.Append(point);
        }
        return ok;
    }
    data.Clear();
    if (!v.IsArray())
        return false;
    for (std::size_t i = 0; i < v.Size(); ++i) {
        ::Point2d p;
        if (!Point2d(v.At(i), direction, p))
            return false;
        data.AddPoint(p);
    }
    return true;
}

// A face is an array of three corners, then the normal. Loading fills a local list first and needs
// at least four entries, so data is untouched on failure, a thrown one included; further entries
// are ignored.
bool Face(json_value& v, int direction, CFace& data)
{
    std::vector<::Pointf> points;
    if (!Loading(direction)) {
        points = {data.p1, data.p2, data.p3, data.normal};
        return Polylinef(v, direction, points);
    }
    if (!Polylinef(v, direction, points) || points.size() < 4)
        return false;
    data.p1 = points[0];
    data.p2 = points[1];
    data.p3 = points[2];
    data.normal = points[3];
    return true;
}

bool ArrayBegin(json_value& v, int direction)
{
    if (Loading(direction))
        return v.IsArray();
    v.SetArray();
    return true;
}

// Raw bytes travel as Base64 text. The length is cast to unsigned and must fit that type. A failed
// load leaves data as it was, whereas ByteVector empties it first.
bool Bytes(json_value& v, int direction, std::string& data)
{
    if (!Loading(direction)) {
        std::string text = Base64Encode(data.data(), static_cast<unsigned>(data.size()));
        return String(v, direction, text);
    }
    std::string text;
    if (!v.GetString(text))
        return false;
    data = Base64Decode(text);
    return true;
}

bool ByteVector(json_value& v, int direction, std::vector<unsigned char>& data)
{
    if (!Loading(direction)) {
        std::string text =
            Base64Encode(reinterpret_cast<const char*>(data.data()), static_cast<unsigned>(data.size()));
        return String(v, direction, text);
    }
    data.clear();
    std::string text;
    if (!v.GetString(text))
        return false;
    const std::string bytes = Base64Decode(text);
    data.assign(bytes.begin(), bytes.end());
    return true;
}

// A direction other than 0 and 1 returns false without reading v, whereas ExpectString treats it
// as a load.
bool ExpectInt(json_value& v, int direction, int expected)
{
    if (direction == kSave) {
        v.SetInt(expected);
        return true;
    }
    int read = 0;
    return direction == kLoad && v.GetInt(read, true) && read == expected;
}

bool ExpectString(json_value& v, int direction, const char* expected)
{
    if (direction == kSave) {
        v.SetString(expected);
        return true;
    }
    std::string read;
    return v.GetString(read) && read == expected;
}

json_value FromPoint(const ::Point& p)
{
    json_value v;
    v["x"].SetDouble(p.x);
    v["y"].SetDouble(p.y);
    v["z"].SetDouble(p.z);
    return v;
}

json_value FromPointf(const ::Pointf& p)
{
    return FromPoint(::Point(p.x, p.y, p.z));
}

json_value FromPoint2d(const ::Point2d& p)
{
    json_value v;
    v["x"].SetDouble(p.x);
    v["y"].SetDouble(p.y);
    return v;
}

json_value FromBounds(const vx::Bounds& b)
{
    json_value v;
    v["min"] = FromPoint(b.min);
    v["max"] = FromPoint(b.max);
    return v;
}

// Uses the same order as Face. Only the corners are scaled, since the normal is a direction: with
// scale 2, corner (1, 2, 3) becomes (2, 4, 6) and normal (0, 0, 1) stays.
json_value FromFace(const CFace& face, double scale)
{
    const auto scaled = [scale](const ::Pointf& p) { return ::Point(p.x * scale, p.y * scale, p.z * scale); };
    json_value v = json_value::MakeArray();
    v.Append(new json_value(FromPoint(scaled(face.p1))));
    v.Append(new json_value(FromPoint(scaled(face.p2))));
    v.Append(new json_value(FromPoint(scaled(face.p3))));
    v.Append(new json_value(FromPointf(face.normal)));
    return v;
}

json_value FromPolylinef(const CPolylinef& polyline)
{
    json_value v = json_value::MakeArray();
    v.Reserve(polyline.Size());
    for (const auto& p : polyline.GetPoints())
        v.Append(new json_value(FromPointf(p)));
    return v;
}

bool ToPoint(const json_value& v, ::Point& p)
{
    return ToPointT(v, p);
}

bool ToPointf(const json_value& v, ::Pointf& p)
{
    return ToPointT(v, p);
}

// Once v is an object, b is assigned even if a corner fails, with a default point in that corner's
// place.
bool ToBounds(const json_value& v, vx::Bounds& b)
{
    if (!v.IsObject())
        return false;
    ::Point lo, hi;
    const bool a = ToPoint(v.Get("min"), lo);
    const bool c = ToPoint(v.Get("max"), hi);
    b = vx::Bounds(lo, hi);
    return a && c;
}

// Skips points that cannot be read and still returns true, so indices can shift: a good, a bad and
// a good entry give two points. The array test comes before Clear, so a value that is no array
// leaves polyline unchanged.
bool ToPolylinef(const json_value& v, CPolylinef& polyline)
{
    if (!v.IsArray())
        return false;
    polyline.Clear();
    for (std::size_t i = 0; i < v.Size(); ++i) {
        ::Pointf p;
        if (ToPointf(v.At(i), p))
            polyline.Add(p);
    }
    return true;
}

} // namespace vx::json_archive
