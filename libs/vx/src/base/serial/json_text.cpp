// Text form of json_value: a compact writer, an indented writer and a recursive-descent
// decoder working in place on UTF-8 text.

#include "base/serial/json_text.h"
#include "base/serial/json_value.h"

#include "base/str.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace vx {

namespace {

// Deep enough for any document the program writes; a crafted one must not blow the stack.
constexpr int kMaxNestingDepth = 512;

void WriteInteger(std::string& out, std::int64_t v)
{
    // Format strings without the L specifier ignore the locale in fmt, so no digit grouping can
    // get into the number.
    fmt::format_to(std::back_inserter(out), "{}", v);
}

// Six fixed decimals, always with a point whatever the locale. NaN and infinities have no JSON
// form: they are written as null so that every reader can read the text back.
void WriteReal(std::string& out, double v)
{
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    // Values are rounded to the sixth decimal, so 0.0000004 is written as 0.000000 and does not
    // survive a round trip.
    fmt::format_to(std::back_inserter(out), "{:.6f}", v);
}

// Length of the well-formed UTF-8 sequence at text[i] (1 to 4), or 0 when the bytes there are not
// one: a stray continuation byte, a cut or overlong sequence, a surrogate, or beyond U+10FFFF.
std::size_t Utf8SequenceAt(const std::string& text, std::size_t i)
{
    // char may be signed; without the cast, bytes from 0x80 up could compare as negative numbers
    // in the range tests below.
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned lead = at(i);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    // Narrowing the range of the second byte is enough to reject overlong forms, surrogates and
    // values past U+10FFFF without decoding the code point.
    unsigned low = 0x80, high = 0xBF; // allowed range of the second byte
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII; they end
    // in the final else, as do stray continuation bytes 0x80 to 0xBF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // After 0xE0 a second byte below 0xA0 would encode something under U+0800, which fits two
        // bytes. After 0xED a second byte above 0x9F would give U+D800 to U+DFFF, the surrogates.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // F0 90 80 80 is U+10000, the first code point that needs four bytes, and F4 8F BF BF is
        // U+10FFFF, the last one there is.
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The length test comes first, so that the following bytes are looked at only when the whole
    // sequence lies inside the text.
    if (i + length > text.size() || at(i + 1) < low || at(i + 1) > high)
        return 0;
    for (std::size_t k = 2; k < length; ++k)
        if ((at(i + k) & 0xC0) != 0x80)
            return 0;
    return length;
}

// Strings hold UTF-8 by contract, but a name from an old file or a Latin-1 path can carry other
// bytes; written as they are, no reader could read the document again. Each such byte becomes
// U+FFFD, so the text is always well-formed and strict readers (ours, Python's) accept it.
void WriteQuoted(std::string& out, const std::string& text)
{
    static const char kHex[] = "0123456789abcdef";
    static const char kReplacement[] = "\xEF\xBF\xBD";
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
            ++i;
        } else if (byte < 0x20) {
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
            ++i;
        } else if (const std::size_t n = Utf8SequenceAt(text, i); n > 0) {
            out.append(text, i, n);
            i += n;
        } else {
            // Only one byte is skipped, so the scan picks up again at the very next one. In the
            // bytes E9 20 the E9 is replaced and the space after it is kept.
            out += kReplacement;
            ++i;
        }
    }
    out += '"';
}

} // namespace

// The scalar forms of both writers.
static void WriteScalar(std::string& out, int type, std::int64_t i, double r, const std::string& text)
{
    // The type decides which argument is read; the others are ignored. Nulls, unset values, arrays
    // and objects are handled by WriteText before it gets here.
    switch (type) {
    case json_value::kBool:
        out += i != 0 ? "true" : "false";
        break;
    case json_value::kInt:
    case json_value::kInt64:
        WriteInteger(out, i);
        break;
    case json_value::kDouble:
        WriteReal(out, r);
        break;
    case json_value::kString:
        WriteQuoted(out, text);
        break;
    default:
        break;
    }
}

// Appends to out without clearing it. Returns false and adds nothing when the value itself is null
// or unset.
bool json_value::Write(std::string& out) const
{
    return WriteText(out, 0, false);
}

bool json_value::WritePretty(std::string& out) const
{
    return WritePretty(out, 0);
}

// depth sets how many tabs the outermost object starts with; WriteText adds one for each container
// level below it.
bool json_value::WritePretty(std::string& out, int depth) const
{
    return WriteText(out, depth, true);
}

// The compact and the indented form differ only in the line breaks and indents of objects.
bool json_value::WriteText(std::string& out, int depth, bool pretty) const
{
    if (type_ == kNull || type_ == kUnset)
        return false;
    // A null refuses to write itself; inside a container it is written as null.
    const auto element = [&](const json_value& v) {
        // A refused write leaves out as it was, so "null" can simply be appended in its place.
        if (!v.WriteText(out, depth + 1, pretty))
            out += "null";
    };
    if (type_ == kArray) {
        out += '[';
        bool first = true;
        for (const auto& e : elements_) {
            // Skipped elements leave no gap or comma, so the elements after them move to a lower
            // index in the written text. The flag first therefore tracks what was written, not the
            // position in the container.
            if (!e->IsSet())
                continue;
            if (!first)
                out += ',';
            first = false;
            element(*e);
        }
        out += ']';
    } else if (type_ == kObject) {
        // Members get the same indent as the closing brace of their object, depth tabs, so those
        // of a root object start at column 0. The max keeps a negative depth from turning into a
        // huge string length.
        const std::string indent(pretty ? static_cast<std::size_t>(std::max(depth, 0)) : 0, '\t');
        out += '{';
        bool first = true;
        for (const auto& [key, value] : members_) {
            if (!value->IsSet())
                continue;
            if (!first)
                out += ',';
            first = false;
            if (pretty) {
                out += '\n';
                out += indent;
            }
            WriteQuoted(out, key);
            out += ':';
            element(*value);
        }
        if (pretty) {
            out += '\n';
            out += indent;
            // The newline belongs to the object, so a comma after a nested object starts the next
            // line: {"a":{"b":1},"c":2} has the line "," between the inner brace and "c".
            out += "}\n";
        } else {
            out += '}';
        }
    } else {
        WriteScalar(out, type_, int_, real_, text_);
    }
    return true;
}

namespace {

// What the decoder builds values with, so that the grammar does not depend on the value class.
struct json_builder
{
    // The range is half open and points into the decoder's scratch buffer, which the next string
    // overwrites, so an implementation must copy it.
    json_value* (*new_string)(const wchar_t* begin, const wchar_t* end);
    // The decoder lets go of key and value with this call and later releases only the object;
    // array_add works the same way for its value.
    void (*object_add)(json_value* object, json_value* key, json_value* value);
    void (*array_add)(json_value* array, json_value* value);
    json_value* (*new_true)();
    json_value* (*new_false)();
    json_value* (*new_null)();
    json_value* (*new_object)();
    json_value* (*new_array)();
    json_value* (*new_int)(int);
    json_value* (*new_int64)(std::int64_t);
    json_value* (*new_double)(double);
    void (*release)(json_value*);
    // These three serve the decoder's scratch buffer, not the values.
    void* (*malloc_fn)(std::size_t);
    void (*free_fn)(void*);
    void* (*realloc_fn)(void*, std::size_t);
    // Empty as long as nothing has failed; the decoder stores its first message here.
    std::string error;
};

// The lambdas capture nothing, which is what lets them convert to the plain function pointers of
// json_builder.
json_builder MakeValueBuilder()
{
    json_builder b;
    // The decoder collects code points as wide characters; this turns them back into the UTF-8
    // that json_value holds.
    b.new_string = [](const wchar_t* begin, const wchar_t* end) {
        return new json_value(ToUTF8(std::wstring(begin, end)));
    };
    // The key arrives as a json_value because the decoder reads it like any other value. Only its
    // text is needed, so it is deleted here.
    b.object_add = [](json_value* object, json_value* key, json_value* value) {
        std::string name;
        key->GetString(name);
        delete key;
        object->SetMember(name, value);
    };
    b.array_add = [](json_value* array, json_value* value) { array->Append(value); };
    b.new_true = [] { return new json_value(true); };
    b.new_false = [] { return new json_value(false); };
    b.new_null = [] { return new json_value(json_value::MakeNull()); };
    b.new_object = [] { return new json_value(json_value::MakeObject()); };
    b.new_array = [] { return new json_value(json_value::MakeArray()); };
    b.new_int = [](int v) { return new json_value(v); };
    b.new_int64 = [](std::int64_t v) { return new json_value(v); };
    b.new_double = [](double v) { return new json_value(v); };
    b.release = [](json_value* v) { delete v; };
    b.malloc_fn = [](std::size_t n) { return std::malloc(n); };
    b.free_fn = [](void* p) { std::free(p); };
    b.realloc_fn = [](void* p, std::size_t n) { return std::realloc(p, n); };
    return b;
}

// What the reader puts for a surrogate escape without its other half.
constexpr std::uint32_t kReplacementCharacter = 0xFFFD;

// Recursive descent over [pos_, end_) with a single cursor. Each Decode function returns a new
// value that the caller owns, or null after Fail has recorded a message; a container that fails
// halfway is released on the way out, so no partial tree is returned. One scratch buffer serves
// all strings in turn.
class json_decoder
{
public:
    // The text and the builder are borrowed and must outlive the decoder.
    json_decoder(const char* begin, const char* end, json_builder& builder)
        : pos_(begin), end_(end), builder_(builder)
    {}
    ~json_decoder()
    {
        // Without a heap block scratch_ points at local_, which must not be passed to free_fn.
        if (heap_)
            builder_.free_fn(scratch_);
    }
    json_decoder(const json_decoder&) = delete;
    json_decoder& operator=(const json_decoder&) = delete;

    // The first value of the text, or null with the builder's error set.
    json_value* DecodeValue(int depth)
    {
        // The first character alone decides the kind of value. Quotes and brackets are consumed
        // here, while numbers and literals are left for their functions to read from the start.
        // Text after the value is not looked at.
        SkipWhite();
        switch (Peek()) {
        case '"':
            ++pos_;
            return DecodeString();
        case '-':
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
            return DecodeNumber();
        case '[':
            ++pos_;
            // The depth counts open containers: the root is called with 0, so its first bracket
            // gives 1, level 512 is still accepted and the 513th fails.
            return DecodeArray(depth + 1);
        case '{':
            ++pos_;
            return DecodeObject(depth + 1);
        case 't':
            return DecodeLiteral("true", builder_.new_true);
        case 'f':
            return DecodeLiteral("false", builder_.new_false);
        case 'n':
            return DecodeLiteral("null", builder_.new_null);
        default:
            return Fail("Expected object or value");
        }
    }

private:
    enum class Kind
    {
        None,
        Null,
        True,
        False,
        Int,
        Double,
        String,
        Container
    };

    // The text ends at its end or at its first 0 byte.
    char Peek() const { return pos_ < end_ ? *pos_ : '\0'; }

    void SkipWhite()
    {
        while (pos_ < end_ && (*pos_ == ' ' || *pos_ == '\t' || *pos_ == '\n' || *pos_ == '\r'))
            ++pos_;
    }

    json_value* Fail(const char* message)
    {
        // The first message is kept and later ones are dropped. The null result lets callers write
        // "return Fail(...)".
        if (builder_.error.empty())
            builder_.error = message;
        return nullptr;
    }

    json_value* DecodeLiteral(const char* word, json_value* (*make)())
    {
        // At the end of the text Peek gives 0, which matches no letter, so a cut word such as
        // "tru" fails instead of running past end_.
        for (const char* w = word; *w; ++w, ++pos_) {
            if (Peek() != *w)
                return Fail(std::strcmp(word, "true") == 0 ? "Unexpected character found when decoding 'true'"
                            : std::strcmp(word, "false") == 0
                                ? "Unexpected character found when decoding 'false'"
                                : "Unexpected character found when decoding 'null'");
        }
        last_ = word[0] == 't' ? Kind::True : word[0] == 'f' ? Kind::False : Kind::Null;
        return make();
    }

    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

    json_value* DecodeNumber()
    {
        bool negative = false;
        if (Peek() == '-') {
            negative = true;
            ++pos_;
        }
        // Magnitudes past 64 bits do not wrap: the number is then read as a double.
        std::uint64_t magnitude = 0;
        double bigMagnitude = 0.0;
        bool overflow = false;
        while (IsDigit(Peek())) {
            const unsigned digit = static_cast<unsigned>(*pos_++ - '0');
            // Tests before multiplying whether magnitude * 10 + digit still fits. With
            // 1844674407370955161 read so far, a 5 gives exactly the largest 64-bit value and
            // passes, while a 6 switches to the double.
            if (!overflow && magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
                overflow = true;
                bigMagnitude = static_cast<double>(magnitude);
            }
            // The digit that caused the switch has not been added yet; it goes through here like
            // the ones after it.
            if (overflow)
                bigMagnitude = bigMagnitude * 10.0 + digit;
            else
                magnitude = magnitude * 10 + digit;
        }
        const double sign = negative ? -1.0 : 1.0;
        const char c = Peek();
        // A point or an exponent makes the number a double even when its value is whole: 1.0 and
        // 1e3 do not become integers.
        if (c != '.' && c != 'e' && c != 'E' && !overflow) {
            // The test is on the magnitude, so -2147483648 goes to int64 although it would fit an
            // int.
            if (magnitude < (std::uint64_t(1) << 31)) {
                last_ = Kind::Int;
                const auto v = static_cast<std::int64_t>(magnitude);
                return builder_.new_int(static_cast<int>(negative ? -v : v));
            }
            if (magnitude <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                last_ = Kind::Int;
                const auto v = static_cast<std::int64_t>(magnitude);
                return builder_.new_int64(negative ? -v : v);
            }
            // The lowest int64 has a magnitude one above the highest, so it cannot be made by
            // negating an int64. The same digits without the minus sign fall through and become a
            // double.
            if (negative && magnitude == (std::uint64_t(1) << 63)) {
                last_ = Kind::Int;
                return builder_.new_int64(std::numeric_limits<std::int64_t>::min());
            }
        }
        static const double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
        double value = overflow ? bigMagnitude : static_cast<double>(magnitude);
        if (Peek() == '.') {
            ++pos_;
            std::uint64_t fraction = 0;
            int count = 0;
            while (IsDigit(Peek())) {
                // Nine digits is as far as kPowers goes. Later digits are consumed but dropped, so
                // 0.1234567891 reads as 0.123456789.
                if (count < 9) {
                    fraction = fraction * 10 + static_cast<unsigned>(*pos_ - '0');
                    ++count;
                }
                ++pos_;
            }
            value += static_cast<double>(fraction) / kPowers[count];
        }
        // The sign waits until the fraction has been added to the magnitude; applied earlier, -1.5
        // would come out as -1 + 0.5.
        value *= sign;
        if (Peek() == 'e' || Peek() == 'E') {
            ++pos_;
            bool negativeExponent = false;
            if (Peek() == '+' || Peek() == '-')
                negativeExponent = *pos_++ == '-';
            int exponent = 0;
            while (IsDigit(Peek())) {
                // The cap keeps the int from overflowing: the exponent stops at 999999 at the
                // latest, while the remaining digits are still consumed.
                if (exponent < 100000) // far past the range of a double
                    exponent = exponent * 10 + (*pos_ - '0');
                ++pos_;
            }
            // For 25e-1 this is 10 to the power -1 times 25, that is 2.5.
            value = std::pow(10.0, negativeExponent ? -exponent : exponent) * value;
        }
        last_ = Kind::Double;
        return builder_.new_double(value);
    }

    // Makes room for as many code points as bytes remain, so a string never overflows it.
    bool PrepareScratch()
    {
        // Measured to the end of the text, not of the string, since the closing quote has not been
        // found yet. pos_ only moves forward, so room made for one string is enough for those
        // after it. With up to 32767 bytes left, local_ is used.
        const auto needed = static_cast<std::size_t>(end_ - pos_) + 1;
        if (needed <= capacity_)
            return true;
        void* grown = heap_ ? builder_.realloc_fn(scratch_, needed * sizeof(wchar_t))
                            : builder_.malloc_fn(needed * sizeof(wchar_t));
        // scratch_ and heap_ are still unchanged here, so the destructor frees the right block
        // after a failure.
        if (!grown)
            return false;
        scratch_ = static_cast<wchar_t*>(grown);
        heap_ = true;
        capacity_ = needed;
        return true;
    }

    int HexDigit(char c) const
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // Entered with pos_ just past the opening quote. Code points are gathered in scratch_, and the
    // value is built when the closing quote arrives.
    json_value* DecodeString()
    {
        if (!PrepareScratch())
            return Fail("Out of memory when decoding 'string'");
        wchar_t* out = scratch_;
        // A surrogate escape that is not half of a pair becomes U+FFFD, the character the writer
        // puts for bytes that are not UTF-8: kept as it came, it made bytes that are not UTF-8,
        // which the writer then changed, so that a text read and written no longer read the same,
        // and two keys differing only there became one.
        std::uint32_t pendingHigh = 0;
        // Must run before anything else is stored, so that the replacement lands where the
        // unpaired half stood.
        const auto flushHigh = [&out, &pendingHigh] {
            if (pendingHigh) {
                *out++ = static_cast<wchar_t>(kReplacementCharacter);
                pendingHigh = 0;
            }
        };
        for (;;) {
            const auto byte = static_cast<unsigned char>(Peek());
            if (byte == 0)
                return Fail("Unmatched ''\"' when when decoding 'string'");
            ++pos_;
            if (byte == '"') {
                // A high half may be the last thing in the string; without this it would vanish.
                flushHigh();
                break;
            }
            if (byte == '\\') {
                const char e = Peek();
                if (e == '\0')
                    return Fail("Unterminated escape sequence when decoding 'string'");
                ++pos_;
                std::uint32_t cp;
                switch (e) {
                case '"':
                case '\\':
                case '/':
                    cp = static_cast<unsigned char>(e);
                    break;
                case 'b':
                    cp = 8;
                    break;
                case 'f':
                    cp = 12;
                    break;
                case 'n':
                    cp = 10;
                    break;
                case 'r':
                    cp = 13;
                    break;
                case 't':
                    cp = 9;
                    break;
                case 'u': {
                    cp = 0;
                    for (int i = 0; i < 4; ++i) {
                        const char h = Peek();
                        if (h == '\0')
                            return Fail("Unterminated unicode escape sequence when decoding 'string'");
                        const int d = HexDigit(h);
                        if (d < 0)
                            return Fail(
                                "Unexpected character in unicode escape sequence when decoding 'string'");
                        cp = cp * 16 + static_cast<std::uint32_t>(d);
                        ++pos_;
                    }
                    if (pendingHigh && cp >= 0xDC00 && cp <= 0xDFFF) {
                        *out++ =
                            static_cast<wchar_t>(((pendingHigh - 0xD800) * 1024 + (cp - 0xDC00)) + 0x10000);
                        pendingHigh = 0;
                        continue;
                    }
                    flushHigh();
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        // Nothing is stored yet: whether this is half of a pair depends on what
                        // comes next.
                        pendingHigh = cp;
                        continue;
                    }
                    if (cp >= 0xDC00 && cp <= 0xDFFF)
                        cp = kReplacementCharacter;
                    break;
                }
                default:
                    return Fail("Unrecognized escape sequence when decoding 'string'");
                }
                flushHigh();
                *out++ = static_cast<wchar_t>(cp);
                continue;
            }
            flushHigh();
            if (byte < 0xC0) {
                *out++ = static_cast<wchar_t>(byte);
                continue;
            }
            if (byte >= 0xF8)
                return Fail("Invalid UTF-8 sequence length when decoding 'string'");
            // The lead byte gives the number of bytes to follow, and the mask below keeps its
            // payload of 5, 4 or 3 bits. C3 A9 gives 0x03, then 0x03 << 6 | 0x29 = 0xE9.
            const int follow = byte < 0xE0 ? 1 : byte < 0xF0 ? 2 : 3;
            std::uint32_t cp = byte & (follow == 1 ? 0x1F : follow == 2 ? 0x0F : 0x07);
            for (int i = 0; i < follow; ++i) {
                const auto next = static_cast<unsigned char>(Peek());
                // The 0 that Peek gives at the end of the text fails here too, so a cut sequence
                // cannot move pos_ past end_.
                if ((next & 0x80) == 0)
                    return Fail("Invalid octet in UTF-8 sequence when decoding 'string'");
                cp = (cp << 6) | (next & 0x3F);
                ++pos_;
            }
            // Each length must reach a value that the next shorter form cannot hold: C1 BF decodes
            // to 0x7F, which is plain ASCII, and is refused.
            if (follow == 1 && cp < 0x80)
                return Fail("Overlong 2 byte UTF-8 sequence detected when decoding 'string'");
            if (follow == 2 && cp < 0x800)
                return Fail("Overlong 3 byte UTF-8 sequence detected when encoding string");
            if (follow == 3 && cp <= 0xFFFF)
                return Fail("Overlong 4 byte UTF-8 sequence detected when decoding 'string'");
            // An encoded surrogate or a code point past U+10FFFF is no character either.
            if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
                cp = kReplacementCharacter;
            *out++ = static_cast<wchar_t>(cp);
        }
        last_ = Kind::String;
        return builder_.new_string(scratch_, out);
    }

    // Skips white space and consumes the closing bracket when it comes next.
    bool AtClose(char close)
    {
        SkipWhite();
        if (Peek() != close)
            return false;
        ++pos_;
        // Overwrites what the last inner value left behind. Without it, in {["a"]:1} the array
        // would pass for a string key because "a" was the last thing decoded.
        last_ = Kind::Container;
        return true;
    }

    enum class Next
    {
        More,
        Closed,
        Bad
    };

    // What follows an element: a comma, the closing bracket or anything else.
    Next AfterElement(char close)
    {
        // White space is skipped by AtClose even when it returns false, so the comma test looks at
        // the next real character.
        if (AtClose(close))
            return Next::Closed;
        if (Peek() != ',')
            return Next::Bad;
        ++pos_;
        return Next::More;
    }

    json_value* DecodeArray(int depth)
    {
        if (depth > kMaxNestingDepth)
            return Fail("Nesting too deep when decoding 'array'");
        json_value* array = builder_.new_array();
        for (;;) {
            // Tested before each element, so an empty array ends here, and so does one with a
            // comma before its bracket: [1,] reads as [1].
            if (AtClose(']'))
                return array;
            json_value* value = DecodeValue(depth);
            if (!value)
                return Abandon(array);
            builder_.array_add(array, value);
            switch (AfterElement(']')) {
            case Next::More:
                continue;
            case Next::Closed:
                return array;
            case Next::Bad:
                Fail("Unexpected character in found when decoding array value");
                return Abandon(array);
            }
        }
    }

    json_value* DecodeObject(int depth)
    {
        if (depth > kMaxNestingDepth)
            return Fail("Nesting too deep when decoding 'object'");
        json_value* object = builder_.new_object();
        for (;;) {
            if (AtClose('}'))
                return object;
            // The key is read as a value of any kind, and last_ then tells whether it was a
            // string. This has to be checked before the member's value is decoded, which changes
            // last_.
            json_value* key = DecodeValue(depth);
            if (!key)
                return Abandon(object);
            const char* error = nullptr;
            if (last_ != Kind::String)
                error = "Key name of object must be 'string' when decoding 'object'";
            else if (SkipWhite(), Peek() != ':')
                error = "No ':' found when decoding object value";
            if (error) {
                // The key is not part of the object yet, so releasing the object would not free
                // it.
                builder_.release(key);
                Fail(error);
                return Abandon(object);
            }
            ++pos_;
            json_value* value = DecodeValue(depth);
            if (!value) {
                builder_.release(key);
                return Abandon(object);
            }
            builder_.object_add(object, key, value);
            switch (AfterElement('}')) {
            case Next::More:
                continue;
            case Next::Closed:
                return object;
            case Next::Bad:
                Fail("Unexpected character in found when decoding object value");
                return Abandon(object);
            }
        }
    }

    json_value* Abandon(json_value* container)
    {
        builder_.release(container);
        return nullptr;
    }

    const char* pos_;
    const char* end_;
    json_builder& builder_;
    // Kind of the value decoded last; DecodeObject uses it to accept only strings as keys.
    Kind last_ = Kind::None;
    wchar_t local_[32768];
    wchar_t* scratch_ = local_;
    std::size_t capacity_ = sizeof(local_) / sizeof(local_[0]);
    bool heap_ = false;
};

} // namespace

bool json_value::Parse(const std::string& text)
{
    std::wstring error;
    return Parse(text, error);
}

namespace {

// Decodes the first value of the text (which ends at its first 0 byte); null and the decoder's
// message on failure.
std::unique_ptr<json_value> Decode(const std::string& text, std::string& message)
{
    json_builder builder = MakeValueBuilder();
    const char* begin = text.c_str();
    const char* end = begin + std::strlen(begin);
    // The scratch buffer is large: keep it off the caller's stack.
    auto decoder = std::make_unique<json_decoder>(begin, end, builder);
    std::unique_ptr<json_value> result(decoder->DecodeValue(0));
    // Empty on success, since only Fail sets it and every Fail ends the decoding.
    message = builder.error;
    return result;
}

} // namespace

// Decodes the text just for its message and discards the value. The result is empty when decoding
// succeeds; it gives the detail that Parse replaces with a fixed text.
std::string JsonDecodeError(const std::string& text)
{
    std::string message;
    Decode(text, message);
    return message;
}

bool json_value::Parse(const std::string& text, std::wstring& error)
{
    std::string message;
    std::unique_ptr<json_value> result = Decode(text, message);
    // On failure this value keeps its old content. On success error is left as the caller passed
    // it, so the return value must be checked, not the text.
    if (!result) {
        error = L"No JSON decoded";
        return false;
    }
    // The old content moves into result and is freed on return.
    Swap(*result);
    return true;
}

bool json_value::Parse(const std::wstring& text, std::wstring& error)
{
    return Parse(ToUTF8(text), error);
}

} // namespace vx
