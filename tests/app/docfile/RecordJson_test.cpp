// The record reader against Qt's parser: whatever it accepts must read exactly as
// QJsonDocument::fromJson reads it, and what it cannot be sure of it must decline.

#include "docfile/DocumentLoad.h"
#include "docfile/RecordJson.h"

#include <doctest/doctest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <string>
#include <vector>

namespace recordjson_test {

// Rebuilds a Qt value from the reader's flat list, where a container is followed by its contents
// and next() gives the index just past a value with all it holds. For [[1], 2] at index 0 the
// inner array is 1, its number 2, and next(1) gives 3, the second element.
QJsonValue toQt(const RecordJson& json, std::size_t i)
{
    const RecordJson::Value& v = json[i];
    switch (v.kind) {
    case RecordJson::Kind::Null:
        return QJsonValue(QJsonValue::Null);
    case RecordJson::Kind::Bool:
        return QJsonValue(v.flag);
    case RecordJson::Kind::Number:
        return QJsonValue(v.number);
    case RecordJson::Kind::String:
        return QJsonValue(json.string(long(i)));
    case RecordJson::Kind::Array: {
        QJsonArray a;
        for (std::size_t k = 0, at = i + 1; k < v.count; ++k, at = json.next(at))
            a.append(toQt(json, at));
        return a;
    }
    case RecordJson::Kind::Object: {
        QJsonObject o;
        // Key and value lie side by side, so the value is at + 1 and the next key follows whatever
        // that value holds. Inserting in order lets a repeated key's last value replace the
        // earlier ones.
        for (std::size_t k = 0, at = i + 1; k < v.count; ++k, at = json.next(at + 1))
            o.insert(json.string(long(at)), toQt(json, at + 1));
        return o;
    }
    }
    return QJsonValue();
}

// Equal as the readers see them: Qt keeps whole numbers beyond 2^53 as exact integers, but every
// reading of a number goes through toDouble or toInt.
bool sameJson(const QJsonValue& a, const QJsonValue& b)
{
    if (a.type() != b.type())
        return false;
    // toInt falls back to -7 for a fraction or a number outside int, so 3.5 and 2147483648 must
    // fall back on both sides, while 3.0 must give 3. The sign bit is compared because -0.0 ==
    // 0.0.
    if (a.isDouble())
        return a.toDouble() == b.toDouble() && std::signbit(a.toDouble()) == std::signbit(b.toDouble()) &&
               a.toInt(-7) == b.toInt(-7);
    if (a.isArray()) {
        const QJsonArray x = a.toArray(), y = b.toArray();
        if (x.size() != y.size())
            return false;
        for (int i = 0; i < x.size(); ++i)
            if (!sameJson(x[i], y[i]))
                return false;
        return true;
    }
    if (a.isObject()) {
        const QJsonObject x = a.toObject(), y = b.toObject();
        // QJsonObject lists its keys sorted, so the order of members in the text plays no part
        // here.
        if (x.keys() != y.keys())
            return false;
        for (const QString& key : x.keys())
            if (!sameJson(x.value(key), y.value(key)))
                return false;
        return true;
    }
    return a == b;
}

// The text is a std::string so that a case can hold a zero byte inside it.
struct Case
{
    const char* name;
    std::string text;
    bool read; // whether the reader takes it, or leaves it to Qt
};

} // namespace recordjson_test

using namespace recordjson_test;

TEST_CASE("record reader: reads what Qt reads, the same way, and declines the rest")
{
    // Values of one member: the record is {"a": value}.
    const Case values[] = {
        {"plain", R"([1, 2.5, -3], "b": "x", "c": true, "d": false, "e": null, "f": {})", true},
        {"exponents", "[1e2, 1.5E-3, -2.5e+1, 0e0, 0.1e1, 1E+2]", true},
        // Both sides of the short conversion's limits: 15 digits, 22 places.
        {"digits",
         "[0.1, 0.3, -0.05, 123456789012345, 1234567890123456, 12345678901234567890123, "
         "0.0000000000000000000001, 0.00000000000000000000001, 0.123456789012345, 0.1234567890123456, "
         "3.141592653589793, -1.7976931348623157, 2.2250738585072014, 100000000000000000000000.5]",
         true},
        {"negative zero reads as zero", "[-0, -0.0, -0e5, -0.000, -0.0e-400]", true},
        {"huge", "[1e308, -1.7976931348623157e308, 9007199254740993, 99999999999999999999]", true},
        {"too huge", "1e309", false},
        {"vanishing", "1e-400", false},
        {"tiny", "4.9e-324", false},
        {"zero with big exponent", "0e-400", true},
        {"int limits", "[2147483647, 2147483648, -2147483648, -2147483649, 3.0, 3.5]", true},
        {"escapes", R"("q\"b\\s\/\n\u00e9\ud83d\ude00")", false},
        {"unknown escape", R"("\x")", false},
        {"lone surrogate escape", R"("\ud800")", false},
        {"unicode", "\"Ebene \xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xef\xbf\xbe\"", true},
        {"overlong", "\"\xc0\xaf\"", false},
        {"encoded surrogate", "\"\xed\xa0\x80\"", false},
        {"beyond unicode", "\"\xf4\x90\x80\x80\"", false},
        {"cut sequence", "\"\xe2\x82\"", false},
        {"control character", "\"\x01\t\"", false},
        {"duplicate keys: the last counts", R"(1, "b": 2, "a": [3])", true},
        {"trailing comma", "1,", false},
        {"trailing comma in array", "[1,]", false},
        {"leading point", ".5", false},
        {"trailing point", "1.", false},
        {"leading zero", "01", false},
        {"lone minus", "-", false},
        {"bare exponent", "1e", false},
        {"plus sign", "+1", false},
        {"cut word", "tru", false},
        {"word run on", "true1", false},
        {"missing comma", "[1 2]", false},
        {"unclosed", "[1, 2", false},
        {"unclosed string", "\"x", false},
        {"form feed", "\f1", false},
        {"nested 200", std::string(200, '[') + std::string(200, ']'), true},
        {"nested 300", std::string(300, '[') + std::string(300, ']'), false},
    };
    // Whole texts.
    const Case texts[] = {
        {"indented", "{\n    \"a\": [\n        1\n    ],\r\n\t\"b\": {\n    }\n}\n", true},
        {"empty key", R"({"": 1})", true},
        {"text after a zero byte", std::string("{\"a\": 1}\0garbage", 16), true},
        {"cut at a zero byte", std::string("{\"a\": 1\0}", 9), false},
        {"garbage after", R"({"a": 1} x)", false},
        {"two objects", R"({"a": 1}{})", false},
        {"top-level array", "[1, 2]", false},
        {"empty", "", false},
        {"blank", " \n ", false},
        {"byte order mark", "\xef\xbb\xbf{\"a\": 1}", false},
        {"missing colon", R"({"a" 1})", false},
        {"key not a string", "{a: 1}", false},
    };
    std::vector<Case> cases(std::begin(texts), std::end(texts));
    // Each value is set inside {"a": ...}, so a row may also close its value and add members: 1,
    // "b": 2, "a": [3] becomes an object that names a twice and must read as [3].
    for (const Case& c : values)
        cases.push_back(Case{c.name, "{\"a\": " + c.text + "}", c.read});
    // One reader serves all cases, so nothing from an earlier parse, refused or not, may show in a
    // later one.
    RecordJson json;
    for (const Case& c : cases) {
        const std::string name = c.name;
        CAPTURE(name);
        // The length goes with the pointer, so bytes past a zero are the reader's to judge: after
        // a complete object they are accepted, before its closing brace the text is refused.
        const bool read = json.parse(c.text.data(), c.text.size());
        CHECK(read == c.read);
        // A refused text is left to Qt, so there is nothing of the reader's to compare.
        if (read)
            CHECK(sameJson(toQt(json, 0), jsonObjectFromString(c.text)));
    }
    // Qt reads the negative zeros as zero; the sign must not slip through either.
    const std::string zeros = R"({"a": [-0, -0.0, -0e5, -0.000]})";
    REQUIRE(json.parse(zeros.data(), zeros.size()));
    // member() and entry() can answer -1 for absent, while the index they take is a size_t, hence
    // the cast.
    for (std::size_t k = 0; k < 4; ++k)
        CHECK_FALSE(std::signbit(json.number(json.entry(std::size_t(json.member(0, "a")), k), 1.0)));
}

TEST_CASE("record reader: lenient readings match QJsonValue's")
{
    const std::string text =
        R"({"n": 7, "f": 7.5, "big": 3e9, "neg": -2147483648, "s": "x", "t": true, "z": null, "a": [1]})";
    RecordJson json;
    REQUIRE(json.parse(text.data(), text.size()));
    const QJsonObject qt = jsonObjectFromString(text);
    // "missing" gives -1, which the accessors must take like a value of the wrong type and answer
    // with the fallback.
    for (const char* key : {"n", "f", "big", "neg", "s", "t", "z", "a", "missing"}) {
        CAPTURE(key);
        const long i = json.member(0, key);
        const QJsonValue v = qt.value(QLatin1String(key));
        CHECK(json.number(i, -7.0) == v.toDouble(-7.0));
        // 7.5 and 3e9 both give -7 here, the one for its fraction, the other for passing int;
        // -2147483648 still fits.
        CHECK(json.integer(i, -7) == v.toInt(-7));
        CHECK(json.string(i) == v.toString());
    }
    // Past the end, not an array, not an object: each must give -1 and not an index that belongs
    // to another value.
    CHECK(json.entry(std::size_t(json.member(0, "a")), 1) == -1);
    CHECK(json.entry(std::size_t(json.member(0, "n")), 0) == -1);
    CHECK(json.member(std::size_t(json.member(0, "a")), "x") == -1);
}
