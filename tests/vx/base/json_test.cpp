/*
 * These tests fix the behaviour of json_value as a container, in typed reads, as written text and
 * as parsed text. Most build a value or a text, send it through Compact or Parsed, and compare the
 * result with exact literals, so a change of spacing, number format or member order fails them.
 * Text also goes back through the parser to show that writer and reader agree. The random tests
 * use Python's json as an independent judge: a script produces or receives documents one per line,
 * and line order alone pairs each result with its source.
 */
#include "base/serial/json_text.h"
#include "base/serial/json_value.h"

#include "jsontest.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <cmath>
#include <limits>
#include <sstream>

using vx::json_value;

using jsontest::Compact;
using jsontest::Parsed;

TEST_CASE("json_value: unset, objects and arrays")
{
    json_value v;
    CHECK_FALSE(v.IsSet());
    std::string out;
    // An unset value has no text form: Write answers false and adds nothing to the string. Get on
    // something that is not an object gives an unset value instead of failing.
    CHECK_FALSE(v.Write(out));
    CHECK(out.empty());
    CHECK_FALSE(v.Get("anything").IsSet());

    json_value i(7);
    // The bare lookup already changes the value: the integer 7 becomes an object, and "k" is added
    // as a member that stays unset until something is assigned to it.
    i["k"];
    CHECK(i.IsObject());
    CHECK(i.MemberCount() == 1);
    CHECK_FALSE(i.Get("k").IsSet());

    json_value o;
    o["b"] = json_value(1);
    o["a"] = json_value(2);
    o["c"] = json_value(3);
    // Members are indexed in name order, not in the order they were added, so b, a, c come back as
    // a, b, c. Index 3, one past the end, gives an empty name.
    CHECK(o.MemberName(0) == "a");
    CHECK(o.MemberName(1) == "b");
    CHECK(o.MemberName(2) == "c");
    CHECK(o.MemberName(3).empty());
    CHECK_FALSE(o.RemoveMember("zz"));
    CHECK(o.MemberCount() == 3);
    CHECK(o.RemoveMember("b"));
    CHECK(Compact(o) == R"({"a":2,"c":3})");

    // Append on an object drops its members and turns it into an array, so {"a":2,"c":3} becomes
    // [5] with nothing of the old content left.
    o.Append(5);
    CHECK(o.IsArray());
    CHECK(o.MemberCount() == 0);
    CHECK(Compact(o) == "[5]");

    json_value a;
    a.Append("text"); // a literal must not become a bool
    a.Append(true);
    a.Append(2.5);
    a.RemoveAt(1);
    CHECK(Compact(a) == R"(["text",2.500000])");

    // Deep copies are independent; a value can take a copy of its own child.
    json_value tree;
    tree["x"]["y"] = json_value(1);
    json_value copy = tree;
    copy["x"]["y"] = json_value(2);
    CHECK(Compact(tree) == R"({"x":{"y":1}})");
    tree = json_value(tree.Get("x"));
    CHECK(Compact(tree) == R"({"y":1})");
    json_value arr;
    arr.Append(1);
    // The element must be a copy of the array as it was before the call: [1] goes into [1] and
    // gives [1,[1]], not an array that contains itself.
    arr.Append(arr);
    CHECK(Compact(arr) == "[1,[1]]");
}

TEST_CASE("json_value: typed reads with and without conversion")
{
    // The targets start at 99 so that a refused read can be seen to leave them alone. The second
    // argument of the getters allows conversion between types; without it the stored type must
    // match.
    int i = 99;
    std::int64_t i64 = 99;
    double d = 99;
    bool b = false;

    CHECK_FALSE(json_value(std::int64_t(3000000000)).GetInt(i, true));
    CHECK_FALSE(json_value(std::int64_t(-3000000000)).GetInt(i, true)); // both bounds checked
    CHECK(i == 99);
    CHECK(json_value(std::int64_t(-5)).GetInt(i, true));
    CHECK(i == -5);
    // Fractions are rounded down, not cut off: 2.9 gives 2, but -2.1 gives -3 where a plain C++
    // cast would give -2.
    CHECK(json_value(2.9).GetInt(i, true));
    CHECK(i == 2);
    CHECK(json_value(-2.1).GetInt(i, true));
    CHECK(i == -3);
    // Doubles outside the target's range, and NaN, have to be refused before any cast, because
    // casting them to an integer is undefined in C++.
    CHECK_FALSE(json_value(3e9).GetInt(i, true));
    CHECK_FALSE(json_value(-3e9).GetInt(i, true));
    CHECK_FALSE(json_value(std::nan("")).GetInt(i, true));
    CHECK(json_value(5e9).GetInt64(i64, true));
    CHECK(i64 == 5000000000);
    // The limits are about 9.22e18 either way, so 1e19 and -1e19 are refused. The literal two
    // lines down is exactly -2^63, the smallest int64, and must still be accepted.
    CHECK_FALSE(json_value(1e19).GetInt64(i64, true));
    CHECK_FALSE(json_value(-1e19).GetInt64(i64, true));
    CHECK(json_value(-9.2233720368547758e18).GetInt64(i64, true));
    CHECK(i64 == std::numeric_limits<std::int64_t>::min());

    // Strings convert to integers by their leading digits, so "42abc" gives 42 and "abc" succeeds
    // with 0. There is no such conversion to bool, not even for "1".
    CHECK_FALSE(json_value(std::string("1")).GetBool(b, true));
    CHECK(json_value(std::string("42abc")).GetInt(i, true));
    CHECK(i == 42);
    CHECK(json_value(std::string("abc")).GetInt(i, true));
    CHECK(i == 0);
    // Without the conversion flag even a lossless widening is refused, here int to double and
    // further down int to int64.
    CHECK_FALSE(json_value(4).GetDouble(d));
    CHECK(json_value(true).GetDouble(d, true));
    CHECK(d == 1.0);
    // NaN compares unequal to zero, so it converts to true.
    CHECK(json_value(std::nan("")).GetBool(b, true));
    CHECK(b);
    CHECK_FALSE(json_value(1).GetInt64(i64));
    CHECK_FALSE(json_value::MakeNull().GetInt(i, true));
    CHECK_FALSE(json_value::MakeArray().GetDouble(d, true));

    std::wstring w;
    // The second character lies beyond 16 bits, so a conversion that cuts code points short would
    // show up here.
    CHECK(json_value(std::wstring(L"\u00e9\U0001F600")).GetString(w));
    CHECK(w == L"\u00e9\U0001F600");
}

TEST_CASE("json text: writer samples")
{
    json_value o;
    o["b"] = json_value(1);
    o["a"] = json_value(std::string("x\"y"));
    CHECK(Compact(o) == R"({"a":"x\"y","b":1})");

    // Doubles are written with six fixed decimals. Anything smaller than that is lost in the text:
    // 1e-7 becomes 0.000000 and would read back as zero.
    CHECK(Compact(json_value(0.5)) == "0.500000");
    CHECK(Compact(json_value(1e-7)) == "0.000000");
    CHECK(Compact(json_value(-3)) == "-3");
    CHECK(Compact(json_value(true)) == "true");

    json_value a;
    a.Append(1);
    // An unset element is left out together with its comma. The pointer must also be taken as a
    // value here; had it turned into a bool, the text would contain true.
    a.Append(new json_value);
    a.Append(2);
    CHECK(Compact(a) == "[1,2]");

    json_value p;
    p["a"]["b"] = json_value(1);
    p["c"] = json_value(2);
    std::string pretty;
    REQUIRE(p.WritePretty(pretty));
    // The comma between members stands on a line of its own, and the closing brace of the inner
    // object is indented like its members, not like the line that opened it.
    CHECK(pretty == "{\n\"a\":{\n\t\"b\":1\n\t}\n,\n\"c\":2\n}\n");

    std::string empty;
    REQUIRE(json_value::MakeObject().WritePretty(empty));
    CHECK(empty == "{\n}\n");

    // A null at the top level is refused and the target keeps its old text, whereas a null inside
    // an object or array is written as null.
    std::string refused = "keep";
    CHECK_FALSE(json_value::MakeNull().Write(refused));
    CHECK(refused == "keep");
}

TEST_CASE("json text: what the writer writes, any reader reads")
{
    json_value o;
    o["k\"ey\\"] = json_value(std::string("tab\there\x01"));
    // JSON has no spelling for NaN or infinity, so both are written as null and the number cannot
    // be recovered from the text.
    o["nan"] = json_value(std::nan(""));
    o["inf"] = json_value(-std::numeric_limits<double>::infinity());
    o["null"] = json_value::MakeNull();
    o["list"].Append(json_value::MakeNull());
    const std::string text = Compact(o);
    CHECK(text == R"({"inf":null,"k\"ey\\":"tab\u0009here\u0001","list":[null],"nan":null,"null":null})");
    auto r = tsupport::RunPython(
        "import json,sys; print(json.dumps(json.loads(sys.stdin.read()), sort_keys=True))", {}, text);
    REQUIRE(r.exitCode == 0);
    CHECK(r.out == "{\"inf\": null, \"k\\\"ey\\\\\": \"tab\\there\\u0001\", \"list\": [null], \"nan\": null, "
                   "\"null\": null}\n");

    // And our own reader gets the same value back.
    CHECK(Compact(Parsed(text)) == text);
}

TEST_CASE("json text: bytes that are not UTF-8 are written as U+FFFD, so the text reads back")
{
    const std::string fffd = "\xEF\xBF\xBD";
    // Each byte that cannot be decoded gives its own U+FFFD: the two bytes of a cut three-byte
    // sequence give two, and a surrogate encoded in three bytes gives three.
    struct Case
    {
        const char* name;
        std::string in, out;
    } cases[] = {
        {"Latin-1 name", "caf\xE9", "caf" + fffd},
        {"stray continuation", "a\x80z", "a" + fffd + "z"},
        {"sequence cut short",
         "\xE2\x82"
         "A",
         fffd + fffd + "A"},
        {"cut at the end", "x\xF0\x9F\x98", "x" + fffd + fffd + fffd},
        {"overlong", "\xC0\xAF", fffd + fffd},
        {"overlong three bytes", "\xE0\x80\xAF", fffd + fffd + fffd},
        {"surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
        {"no such lead", "\xF8\xFF", fffd + fffd},
        {"well-formed stays", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF",
         "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},
    };
    for (const Case& c : cases) {
        INFO(std::string(c.name));
        json_value o;
        // The same bytes serve as name and value, so both have to go through the same replacement.
        o[c.in] = json_value(c.in);
        const std::string text = Compact(o);
        CHECK(text == "{\"" + c.out + "\":\"" + c.out + "\"}");
        std::string pretty;
        REQUIRE(o.WritePretty(pretty));
        for (const std::string& written : {text, pretty}) {
            const json_value back = Parsed(written);
            CHECK(back.Get(c.out).IsString());
        }
    }
}

TEST_CASE("json text: random byte strings always give text that strict readers read")
{
    auto rng = tsupport::MakeRng();
    // Pieces that make up well-formed and broken sequences alike.
    const std::string pieces[] = {"a",    "\"",   "\\",   "\x01", "\xC3", "\xA9", "\xE2",
                                  "\x82", "\xAC", "\xF0", "\x9F", "\x98", "\x80", "\xED",
                                  "\xA0", "\xF4", "\x90", "\xC0", "\xFF", "\xE9"};
    // Line n of input holds the raw bytes as hex and line n of lines our text for them. Hex is
    // needed because the raw bytes are often not valid UTF-8, while Python opens that file as
    // text.
    std::string input, lines;
    for (int n = 0; n < 400; ++n) {
        std::string raw;
        // The length is drawn once, from 0 to 11 pieces, so empty names and values occur too.
        for (std::size_t k = rng() % 12; k > 0; --k)
            raw += pieces[rng() % std::size(pieces)];
        json_value o;
        o[raw] = json_value(raw);
        const std::string text = Compact(o);
        CHECK(Parsed(text).MemberCount() == 1); // our own strict decoder
        static const char kHex[] = "0123456789abcdef";
        // The byte must be unsigned: 0xE9 gives 14 and 9, hence "e9", while a negative char would
        // index before the start of kHex.
        for (unsigned char c : raw) {
            input += kHex[c >> 4];
            input += kHex[c & 15];
        }
        input += '\n';
        lines += text + '\n';
    }
    // Python decodes our bytes strictly; apart from the replacement characters the text must be
    // the input's own characters.
    const auto r = tsupport::RunPython(R"PY(
import json, sys
raws = open(sys.argv[1]).read().split('\n')
bad = 0
for i, line in enumerate(sys.stdin.buffer.read().split(b'\n')[:-1]):
    doc = json.loads(line.decode('utf-8'))
    raw = bytes.fromhex(raws[i]).decode('utf-8', 'replace').replace('\ufffd', '')
    for k, v in doc.items():
        if k != v or k.replace('\ufffd', '') != raw:
            bad += 1
print('bad', bad)
)PY",
                                       {[&] {
                                           // The lambda returns only a path, and Python opens the
                                           // file after the lambda has ended. Being static, the
                                           // directory object outlives that call.
                                           static tsupport::TempDir dir;
                                           tsupport::WriteBytes(dir.file("raw.txt"), input);
                                           return dir.file("raw.txt");
                                       }()},
                                       lines);
    INFO(r.err);
    REQUIRE(r.exitCode == 0);
    CHECK(r.out == "bad 0\n");
}

TEST_CASE("json text: parser values")
{
    // White space before the value is skipped and text after it is ignored. An exponent alone
    // makes a number a double, so -7e2 reads as -700.0.
    json_value v = Parsed("  [1, 2.5, -7e2, true, null]  trailing");
    REQUIRE(v.Size() == 5);
    CHECK(v.At(0).IsInt());
    CHECK(v.At(1).IsDouble());
    double d = 0;
    CHECK(v.At(1).GetDouble(d));
    CHECK(d == 2.5);
    CHECK(v.At(2).GetDouble(d));
    CHECK(d == -700.0);
    CHECK(v.At(3).IsBool());
    CHECK(v.At(4).IsNull());

    // The type follows the digits without their sign: 2147483648 is an int64 with or without a
    // minus, although the negative one would fit an int.
    CHECK(Parsed("2147483648").IsInt64());
    CHECK(Parsed("2147483647").IsInt());
    CHECK(Parsed("-2147483648").IsInt64());
    int i = 1;
    CHECK(Parsed("-").GetInt(i));
    CHECK(i == 0);
    std::int64_t big = 0;
    // The magnitude 2^63 is one more than the largest int64, so collecting the digits as a
    // positive int64 and negating them afterwards would overflow.
    CHECK(Parsed("-9223372036854775808").GetInt64(big));
    CHECK(big == std::numeric_limits<std::int64_t>::min());
    CHECK(Parsed("123456789012345678901234").GetDouble(d)); // past 64 bits: a double, not a wrap
    CHECK(d == doctest::Approx(1.2345678901234568e23));
    // Only nine decimals count; the tenth digit is dropped.
    CHECK(Parsed("0.1234567891").GetDouble(d));
    CHECK(d == 0.123456789);
    CHECK(Parsed("1e-05").GetDouble(d));
    CHECK(d == doctest::Approx(1e-5));

    // The reader is more lenient than the JSON standard: it accepts a comma before the closing
    // bracket or brace, and further down a raw line break inside a string. Of two equal names the
    // last one wins.
    CHECK(Compact(Parsed("[1,]")) == "[1]");
    CHECK(Compact(Parsed(R"({"a":1,})")) == R"({"a":1})");
    CHECK(Compact(Parsed(R"({"a":1,"a":2})")) == R"({"a":2})");

    std::string s;
    CHECK(Parsed(R"("\ud83d\ude00")").GetString(s));
    CHECK(s == "\xF0\x9F\x98\x80");
    CHECK(Parsed(R"("\ud83d")").GetString(s));
    CHECK(s == "\xEF\xBF\xBD"); // a half pair reads as U+FFFD
    CHECK(Parsed("\"a\nb\"").GetString(s));
    CHECK(s == "a\nb");
    CHECK(Parsed(R"("\"\\\/\b\f\n\r\t")").GetString(s));
    CHECK(s == "\"\\/\b\f\n\r\t");

    // A failed parse leaves the target as it was.
    json_value keep(5);
    std::wstring error;
    CHECK_FALSE(keep.Parse("[1 2]", error));
    // Parse reports this one general text. The precise cause comes from JsonDecodeError, which for
    // the same input names the unexpected character in the array.
    CHECK(error == L"No JSON decoded");
    CHECK(Compact(keep) == "5");
}

TEST_CASE("json text: every decoder error")
{
    struct Case
    {
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {"", "Expected object or value"},
        {"   \t\n", "Expected object or value"},
        {"+1", "Expected object or value"},
        {"tru", "Unexpected character found when decoding 'true'"},
        {"fals!", "Unexpected character found when decoding 'false'"},
        {"nul", "Unexpected character found when decoding 'null'"},
        {"\"ab", "Unmatched ''\"' when when decoding 'string'"},
        {"\"\\", "Unterminated escape sequence when decoding 'string'"},
        {"\"\\x\"", "Unrecognized escape sequence when decoding 'string'"},
        {"\"\\u12", "Unterminated unicode escape sequence when decoding 'string'"},
        {"\"\\u12G4\"", "Unexpected character in unicode escape sequence when decoding 'string'"},
        {"\"\xC3(\"", "Invalid octet in UTF-8 sequence when decoding 'string'"},
        {"\"\xC1\x81\"", "Overlong 2 byte UTF-8 sequence detected when decoding 'string'"},
        {"\"\xE0\x81\x81\"", "Overlong 3 byte UTF-8 sequence detected when encoding string"},
        {"\"\xF0\x81\x81\x81\"", "Overlong 4 byte UTF-8 sequence detected when decoding 'string'"},
        {"\"\xF8\"", "Invalid UTF-8 sequence length when decoding 'string'"},
        {"[1 2]", "Unexpected character in found when decoding array value"},
        {"{\"a\":1 \"b\":2}", "Unexpected character in found when decoding object value"},
        {"{1:2}", "Key name of object must be 'string' when decoding 'object'"},
        {"{[\"a\"]:2}", "Key name of object must be 'string' when decoding 'object'"},
        {"{\"a\" 1}", "No ':' found when decoding object value"},
        {"[1,", "Expected object or value"},
    };
    // Messages are compared literally, so rewording one fails here. Parse must refuse the same
    // texts, which keeps it in step with JsonDecodeError.
    for (const auto& c : cases) {
        CAPTURE(c.text);
        CHECK(vx::JsonDecodeError(c.text) == c.message);
        json_value v;
        CHECK_FALSE(v.Parse(c.text));
    }
    CHECK(vx::JsonDecodeError(R"({"a":[1,{"b":null}]})").empty());
}

TEST_CASE("json text: a surrogate escape without its other half reads as U+FFFD")
{
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case
    {
        const char* text;
        std::string read;
    } cases[] = {
        {R"("\uDE00")", fffd}, // a script cut a string between the halves
        {R"("\uD83D")", fffd},
        {R"("\uDE00\uD83D")", fffd + fffd}, // reversed pair
        {R"("\uD83Dx\u0041")", fffd + "xA"},
        {R"("\uD83D\n\uDE00")", fffd + "\n" + fffd},
        {R"("\uD83D\uD83D\uDE00")", fffd + "\xF0\x9F\x98\x80"},
        {R"("\uD83D\u00e9")", fffd + "\xC3\xA9"},
        // The edges of the surrogate range: outside it, characters; inside, halves.
        {R"("\uD7FF\uE000")", "\xED\x9F\xBF\xEE\x80\x80"},
        {R"("\uD800\uDC00")", "\xF0\x90\x80\x80"},
        {R"("\uDBFF\uDFFF")", "\xF4\x8F\xBF\xBF"},
        {R"("\uD800")", fffd},
        {R"("\uDBFF")", fffd},
        {R"("\uDC00")", fffd},
        {R"("\uDFFF")", fffd},
        // Encoded as bytes instead of escapes, the same halves are no characters either.
        {"\"\xED\xA0\x80\"", fffd},
        {"\"\xED\xBF\xBF\"", fffd},
    };
    // After an unpaired half the next escape is judged afresh: in D83D D83D DE00 the first becomes
    // U+FFFD and the other two still form one character. The reader gives one U+FFFD for a
    // surrogate encoded in three bytes, where the writer gives three.
    for (const Case& c : cases) {
        CAPTURE(c.text);
        std::string s;
        REQUIRE(Parsed(c.text).GetString(s));
        CHECK(s == c.read);
        // What is read is what is written: a second round changes nothing.
        const std::string written = Compact(Parsed(c.text));
        CHECK(Compact(Parsed(written)) == written);
    }

    SUBCASE("keys that become equal are a duplicate: the last one stays, as for any duplicate")
    {
        const json_value v = Parsed(R"({"\uDE00":1,"\uDE01":2,"k\uD800":3,"k\uDBFF":4})");
        // Both first names read as U+FFFD, so 2 replaces 1, and both names with k become equal, so
        // 4 replaces 3. The k sorts first because its byte 0x6B is below 0xEF.
        CHECK(Compact(v) == "{\"k" + fffd + "\":4,\"" + fffd + "\":2}"); // keys in byte order
        CHECK(Compact(Parsed(Compact(v))) == Compact(v));
    }
}

TEST_CASE("json text: random surrogate escapes in keys and values agree with Python's json" *
          doctest::test_suite("slow"))
{
    const auto seed = tsupport::TestSeed();
    CAPTURE(seed);
    // Python reads the documents too, turns every half pair into U+FFFD and keeps the last of
    // equal keys; our reading, written out, must equal that.
    const std::string script = R"PY(
import json, random, sys
rnd = random.Random(int(sys.argv[1]))
pieces = ['\\ud83d', '\\ude00', '\\ud800', '\\udc00', '\\udbff', '\\udfff', '\\ud7ff',
          '\\ue000', 'a', '\\n', '\\u0041', '\u00e9', '\\"', '\\\\']
def text():
    return ''.join(rnd.choice(pieces) for _ in range(rnd.randint(0, 6)))
docs = []
for _ in range(3000):
    members = ['"%s":"%s"' % (text(), text()) for _ in range(rnd.randint(1, 4))]
    docs.append('{' + ','.join(members) + '}')
def fix(s):
    return s.encode('utf-16-le', 'surrogatepass').decode('utf-16-le', 'replace')
def pairs(ps):
    out = {}
    for k, v in ps:
        out[fix(k)] = fix(v)
    return out
if sys.argv[2] == 'make':
    print('\n'.join(docs))
else:
    ours = sys.stdin.read().split('\n')
    bad = 0
    for i, d in enumerate(docs):
        want = json.loads(d, object_pairs_hook=pairs)
        got = json.loads(ours[i])
        if want != got:
            bad += 1
            if bad < 5: print('mismatch', d, ours[i])
    print('bad', bad)
)PY";
    auto made = tsupport::RunPython(script, {std::to_string(seed), "make"});
    REQUIRE(made.exitCode == 0);
    std::istringstream lines(made.out);
    std::string line, ours;
    int count = 0;
    bool stable = true;
    while (std::getline(lines, line)) {
        json_value v;
        REQUIRE_MESSAGE(v.Parse(line), line);
        const std::string once = Compact(v);
        // Collected in one flag, so that the loop does not add a separate check for every
        // document.
        stable = stable && Compact(Parsed(once)) == once;
        ours += once + "\n";
        ++count;
    }
    // Guards the pairing by line: a document split over two lines or missing from the output would
    // shift all later comparisons.
    CHECK(count == 3000);
    CHECK(stable);
    auto checked = tsupport::RunPython(script, {std::to_string(seed), "check"}, ours);
    REQUIRE_MESSAGE(checked.exitCode == 0, checked.err);
    CHECK(checked.out == "bad 0\n");
}

TEST_CASE("json text: deep nesting is refused, not a stack overflow")
{
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    json_value v;
    // Parse and JsonDecodeError must both come back with a failure at 100000 levels, while 200
    // levels must still be accepted, so the depth limit has to lie between the two.
    CHECK_FALSE(v.Parse(deep));
    CHECK_FALSE(vx::JsonDecodeError(deep).empty());
    const std::string fine = std::string(200, '[') + std::string(200, ']');
    CHECK(v.Parse(fine));
}

TEST_CASE("json text: random documents agree with Python's json")
{
    const auto seed = tsupport::TestSeed();
    // Generates documents from the seed; with "check" it reads our compact forms from standard
    // input and compares them, strictly parsed, with the documents.
    const std::string script = R"PY(
import json, random, sys
rnd = random.Random(int(sys.argv[1]))
def text():
    alphabet = 'ab"\\/ \t\n\x01\x1f\u00e9\u20ac\U0001F600{}[],:'
    return ''.join(rnd.choice(alphabet) for _ in range(rnd.randint(0, 8)))
def value(depth):
    k = rnd.randint(0, 8 if depth < 4 else 4)
    if k == 0: return None
    if k == 1: return rnd.random() < 0.5
    if k == 2: return rnd.randint(-2**31, 2**31 - 1)
    if k == 3: return rnd.randint(-2**63, 2**63 - 1)
    if k == 4: return rnd.choice([rnd.uniform(-1e4, 1e4), rnd.uniform(-1, 1), 1.5e20, -2.5e-3, 0.0, 1e-05])
    if k in (5, 6): return text()
    if k == 7: return [value(depth + 1) for _ in range(rnd.randint(0, 4))]
    return {text(): value(depth + 1) for _ in range(rnd.randint(0, 4))}
docs = [value(0) for _ in range(2000)]
def same(a, b):
    if isinstance(a, float) or isinstance(b, float):
        return isinstance(a, (int, float)) and isinstance(b, (int, float)) and abs(a - b) <= 1e-6 + 1e-9 * abs(a)
    if isinstance(a, list):
        return isinstance(b, list) and len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    if isinstance(a, dict):
        return isinstance(b, dict) and a.keys() == b.keys() and all(same(a[k], b[k]) for k in a)
    return type(a) == type(b) and a == b
if sys.argv[2] == 'make':
    for i, d in enumerate(docs):
        print(json.dumps(d, ensure_ascii=(i % 2 == 0)))
else:
    ours = sys.stdin.read().split('\n')
    bad = 0
    for i, d in enumerate(docs):
        got = json.loads(ours[i]) if ours[i] != '' else None
        if not same(d, got):
            bad += 1
            if bad < 5: print('mismatch', i, json.dumps(d), ours[i])
    print('bad', bad)
)PY";
    auto made = tsupport::RunPython(script, {std::to_string(seed), "make"});
    REQUIRE(made.exitCode == 0);
    std::istringstream lines(made.out);
    std::string line, ours;
    int count = 0;
    while (std::getline(lines, line)) {
        json_value v;
        REQUIRE_MESSAGE(v.Parse(line), line);
        // The string must be new for each document. A refused Write leaves its target untouched,
        // so a shared one would repeat the previous document in place of the empty line that the
        // script reads as null.
        std::string out;
        v.Write(out); // a top-level null writes nothing: an empty line
        ours += out + "\n";
        ++count;
    }
    CHECK(count == 2000);
    auto checked = tsupport::RunPython(script, {std::to_string(seed), "check"}, ours);
    REQUIRE_MESSAGE(checked.exitCode == 0, checked.err);
    CHECK(checked.out == "bad 0\n");
}
