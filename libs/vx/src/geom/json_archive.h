/*
 * Declares converters for plain values and the shared geometry types. The direction functions take
 * both sides by reference and report a failed load by false, apart from single-precision values,
 * whose failure is thrown. The From functions return a new value and the To functions read a const
 * one, so neither needs a direction.
 */
#pragma once
// Moves data between program objects and json_value. The direction functions serve saving and
// loading with one body: direction 1 loads (JSON to object), anything else saves.

#include "base/serial/json_value.h"

#include <cstdint>
#include <string>
#include <vector>

// Forward declarations are enough because these types appear below only in references; a caller
// must include the headers of those it uses.
struct CFace;
class CPolyline;
class CPolyline2d;
class CPolylinef;
class Dimension;
struct Point;
struct Point2d;
struct Pointf;

namespace vx {

struct Bounds;

// Thrown when a single-precision coordinate cannot be read.
class json_archive_error
{
public:
    // The class has no base, so a handler for std::exception does not catch it.
    explicit json_archive_error(std::wstring message) : message_(std::move(message)) {}
    const std::wstring& Message() const { return message_; }

private:
    std::wstring message_;
};

namespace json_archive {

constexpr int kLoad = 1;
constexpr int kSave = 0;

bool Double(json_value& v, int direction, double& data);
bool Float(json_value& v, int direction, float& data);
bool Int(json_value& v, int direction, int& data);
bool Int64(json_value& v, int direction, std::int64_t& data);
bool Byte(json_value& v, int direction, unsigned char& data);
bool Bool(json_value& v, int direction, bool& data);
bool IntFlag(json_value& v, int direction, int& data);
bool String(json_value& v, int direction, std::string& data);
bool WString(json_value& v, int direction, std::wstring& data);
// From here on, functions hide the global types of the same name inside this namespace, hence the
// leading :: on those types; Bounds needs its vx:: for the same reason.
bool Dimension(json_value& v, int direction, ::Dimension& data);
bool Point(json_value& v, int direction, ::Point& data);
bool Pointf(json_value& v, int direction, ::Pointf& data);
bool Point2d(json_value& v, int direction, ::Point2d& data);
bool Bounds(json_value& v, int direction, vx::Bounds& data);
bool Polylinef(json_value& v, int direction, std::vector<::Pointf>& data);
bool Polyline(json_value& v, int direction, CPolyline& data);
bool Polyline2d(json_value& v, int direction, CPolyline2d& data);
bool Face(json_value& v, int direction, CFace& data);
bool ArrayBegin(json_value& v, int direction);
bool Bytes(json_value& v, int direction, std::string& data);
bool ByteVector(json_value& v, int direction, std::vector<unsigned char>& data);

// Direction 0 writes the expected value; direction 1 checks that the value holds it.
bool ExpectInt(json_value& v, int direction, int expected);
bool ExpectString(json_value& v, int direction, const char* expected);

json_value FromPoint(const ::Point& p);
json_value FromPointf(const ::Pointf& p);
json_value FromPoint2d(const ::Point2d& p);
json_value FromBounds(const vx::Bounds& b);
json_value FromFace(const CFace& face, double scale);
json_value FromPolylinef(const CPolylinef& polyline);

bool ToPoint(const json_value& v, ::Point& p);
bool ToPointf(const json_value& v, ::Pointf& p);
bool ToBounds(const json_value& v, vx::Bounds& b);
bool ToPolylinef(const json_value& v, CPolylinef& polyline);

} // namespace json_archive
} // namespace vx
