/*
 * Turns SVG attribute text into plain records: a colour, a style laid over the parent's, and a
 * transform matrix. parseStyle collects the texts of an element's attributes, lets the
 * declarations of its style attribute replace them, and hands each text to parseColor,
 * leadingNumber or a keyword comparison. parseTransform multiplies the items of a transform list
 * into one matrix. Text that cannot be read gives a default value instead of an error. Much of the
 * work is done on string views, so the text behind them has to outlive them.
 */
#include "import/SvgStyle.h"

#include "svg/PathDataCursor.h"

#include <tinyxml2.h>

#include <algorithm>
#include <vector>

namespace importlib::SvgImport {

namespace {

// Narrower than isCSpace: vertical tab and form feed are not trimmed, while the number readers do
// skip them.
bool isTrimmed(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The six characters strtof and atoi skip before a number.
bool isCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// ASCII letters only, so the result does not depend on the locale and the bytes of UTF-8 text pass
// unchanged.
std::string lowered(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// -1 marks a character that is no hex digit; hexComponent stops there.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Limits instead of wrapping: 300 becomes 255 and -5 becomes 0, where a bare cast would give 44
// and 251.
std::uint8_t clampChannel(long long value)
{
    return static_cast<std::uint8_t>(std::clamp<long long>(value, 0, 255));
}

// atoi's reading, saturated instead of overflowing.
long long leadingInteger(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && isCSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // The cap is applied after each digit, so value * 10 + 9 stays near 10^10 and long long cannot
    // overflow however many digits follow.
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<long long>(value * 10 + (text[i] - '0'), 1000000000LL);
    return negative ? -value : value;
}

// The last character decides the form: "50%" is a percentage, "128" a plain integer. Without the
// percent sign a fraction is cut off, so "12.7" gives 12.
std::uint8_t rgbChannel(std::string_view token)
{
    if (!token.empty() && token.back() == '%') {
        // The integer part of the percentage, then scaled in integers: 50% is 127.
        const float percent = leadingNumber(token.substr(0, token.size() - 1));
        // The clamp comes before the cast because converting a float outside the integer's range
        // is undefined. Its limits lie far beyond 0 to 100, so clampChannel still does the final
        // limiting: 120% gives 306 and then 255.
        const long long whole = static_cast<long long>(std::clamp(percent, -1000.0f, 1000.0f));
        return clampChannel(whole * 255 / 100);
    }
    return clampChannel(leadingInteger(token));
}

// The tokens are views into the given text, which the caller must keep alive and unchanged while
// using them.
std::vector<std::string_view> splitBlanks(std::string_view text)
{
    std::vector<std::string_view> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isCSpace(text[i]))
            ++i;
        const std::size_t start = i;
        while (i < text.size() && !isCSpace(text[i]))
            ++i;
        // Blanks at the end of the text leave an empty run here, which must not become a token.
        if (i > start)
            tokens.push_back(text.substr(start, i - start));
    }
    return tokens;
}

} // namespace

const std::unordered_map<std::string, RgbaColor>& namedColors()
{
    // Keys are lower case because parseColor lowers the text before the lookup; a name added with
    // a capital would not be found.
    static const std::unordered_map<std::string, RgbaColor> table = {
        {"black", {0, 0, 0, 255}},           {"white", {255, 255, 255, 255}},
        {"red", {255, 0, 0, 255}},           {"green", {0, 128, 0, 255}},
        {"blue", {0, 0, 255, 255}},          {"yellow", {255, 255, 0, 255}},
        {"cyan", {0, 255, 255, 255}},        {"magenta", {255, 0, 255, 255}},
        {"lime", {0, 255, 0, 255}},          {"maroon", {128, 0, 0, 255}},
        {"navy", {0, 0, 128, 255}},          {"olive", {128, 128, 0, 255}},
        {"purple", {128, 0, 128, 255}},      {"teal", {0, 128, 128, 255}},
        {"silver", {192, 192, 192, 255}},    {"gray", {128, 128, 128, 255}},
        {"grey", {128, 128, 128, 255}},      {"orange", {255, 165, 0, 255}},
        {"pink", {255, 192, 203, 255}},      {"brown", {165, 42, 42, 255}},
        {"coral", {255, 127, 80, 255}},      {"crimson", {220, 20, 60, 255}},
        {"gold", {255, 215, 0, 255}},        {"indigo", {75, 0, 130, 255}},
        {"ivory", {255, 255, 240, 255}},     {"khaki", {240, 230, 140, 255}},
        {"lavender", {230, 230, 250, 255}},  {"salmon", {250, 128, 114, 255}},
        {"sienna", {160, 82, 45, 255}},      {"tan", {210, 180, 140, 255}},
        {"tomato", {255, 99, 71, 255}},      {"violet", {238, 130, 238, 255}},
        {"wheat", {245, 222, 179, 255}},     {"aqua", {0, 255, 255, 255}},
        {"fuchsia", {255, 0, 255, 255}},     {"darkblue", {0, 0, 139, 255}},
        {"darkgreen", {0, 100, 0, 255}},     {"darkred", {139, 0, 0, 255}},
        {"lightblue", {173, 216, 230, 255}}, {"lightgreen", {144, 238, 144, 255}},
        {"lightgray", {211, 211, 211, 255}}, {"lightgrey", {211, 211, 211, 255}},
        {"darkgray", {169, 169, 169, 255}},  {"darkgrey", {169, 169, 169, 255}},
    };
    return table;
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && isTrimmed(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isTrimmed(text.back()))
        text.remove_suffix(1);
    return text;
}

// Reading also stops at the end of the text, so a position past the end gives 0 instead of an
// access out of bounds.
int hexComponent(std::string_view text, std::size_t position, int length)
{
    int value = 0;
    int digits = 0;
    for (int i = 0; i < length && position + static_cast<std::size_t>(i) < text.size(); ++i) {
        const int digit = hexValue(text[position + static_cast<std::size_t>(i)]);
        if (digit < 0)
            break;
        value = value * 16 + digit;
        ++digits;
    }
    // Multiplying by 17 repeats the hex digit: "8" is 8 * 16 + 8 = 136. The requested length
    // decides, so a lone digit found when two were asked for is not doubled: "1g" gives 1.
    if (length == 1 && digits == 1)
        value *= 17;
    return value;
}

float leadingNumber(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && isCSpace(text[i]))
        ++i;
    // The cursor would step over a comma as a separator; strtof reads nothing there.
    if (i < text.size() && text[i] == ',')
        return 0.0f;
    // The cursor starts at the number itself, and what follows the number is not looked at, so a
    // unit does no harm: "2.5px" gives 2.5.
    svg::PathDataCursor cursor(text.substr(i));
    float value = 0.0f;
    cursor.readNumber(value);
    return value;
}

// The forms are tried from the most specific to the table of names, on a lowered and trimmed copy,
// so " Red " and "RED" match too. The view s points into that copy, which therefore has to stay
// alive to the end.
RgbaColor parseColor(std::string_view text)
{
    const std::string lower = lowered(text);
    const std::string_view s = trim(lower);
    if (s.empty() || s == "none" || s == "transparent")
        return {0, 0, 0, 0};
    if (s.front() == '#') {
        // The sizes include the '#'. "#f80" gives 255, 136, 0. Any other length falls through to
        // the table, is not found there and ends as opaque black.
        if (s.size() == 4) {
            return {static_cast<std::uint8_t>(hexComponent(s, 1, 1)),
                    static_cast<std::uint8_t>(hexComponent(s, 2, 1)),
                    static_cast<std::uint8_t>(hexComponent(s, 3, 1)), 255};
        }
        if (s.size() == 7) {
            return {static_cast<std::uint8_t>(hexComponent(s, 1, 2)),
                    static_cast<std::uint8_t>(hexComponent(s, 3, 2)),
                    static_cast<std::uint8_t>(hexComponent(s, 5, 2)), 255};
        }
    }
    const std::size_t close = s.find(')');
    // The first four characters are known to hold no ')', so a found close is at least 4 and close
    // - 4 cannot wrap around. Text after the bracket is ignored.
    if (s.substr(0, 4) == "rgb(" && close != std::string_view::npos) {
        std::string inner(s.substr(4, close - 4));
        // Commas become blanks so that one splitter handles both notations: "255, 50%, 0" gives
        // the tokens "255", "50%" and "0", hence 255, 127, 0. The tokens point into inner, which
        // must outlive them.
        std::replace(inner.begin(), inner.end(), ',', ' ');
        const std::vector<std::string_view> tokens = splitBlanks(inner);
        RgbaColor color{0, 0, 0, 255};
        std::uint8_t* channels[3] = {&color.r, &color.g, &color.b};
        // Missing channels keep their 0 and tokens after the third are ignored.
        for (std::size_t i = 0; i < 3 && i < tokens.size(); ++i)
            *channels[i] = rgbChannel(tokens[i]);
        return color;
    }
    const auto& table = namedColors();
    const auto found = table.find(std::string(s));
    return found != table.end() ? found->second : RgbaColor{0, 0, 0, 255};
}

// Cuts the text at semicolons and each piece at its first colon, so a value may contain further
// colons. Values keep their case, which matters to the keyword comparisons in parseStyle.
std::map<std::string, std::string> styleDeclarations(std::string_view style)
{
    std::map<std::string, std::string> declarations;
    while (true) {
        const std::size_t end = style.find(';');
        // With no semicolon left, end is npos and substr takes the whole rest, so the last
        // declaration needs no closing semicolon.
        const std::string_view piece = style.substr(0, end);
        const std::size_t colon = piece.find(':');
        // A piece without a colon, such as the empty one after a final semicolon, is dropped.
        if (colon != std::string_view::npos)
            declarations[lowered(trim(piece.substr(0, colon)))] = std::string(trim(piece.substr(colon + 1)));
        if (end == std::string_view::npos)
            break;
        style.remove_prefix(end + 1);
    }
    return declarations;
}

// NAME has to be lower case, as the keys of the map are. A declaration with an empty value still
// counts as present and hides the attribute; nullopt means that neither exists.
std::optional<std::string> styleProperty(const std::map<std::string, std::string>& declarations,
                                         const tinyxml2::XMLElement& element, const char* name)
{
    const auto found = declarations.find(name);
    if (found != declarations.end())
        return found->second;
    if (const char* attribute = element.Attribute(name))
        return std::string(attribute);
    return std::nullopt;
}

// Works in three steps: gather the attribute texts, replace them by the style declarations, then
// apply what is set to a copy of the parent's style. A new property needs an enumerator, its name
// at the same place in kNames and a line that applies it.
ImportStyle parseStyle(const tinyxml2::XMLElement& element, const ImportStyle& parent)
{
    // The properties in the order they apply; "display" after "visibility", so that display none
    // wins on the same element.
    enum Property
    {
        // The values index both kNames and text, so the order here and in kNames must agree.
        Fill,
        Stroke,
        StrokeWidth,
        Opacity,
        FillOpacity,
        StrokeOpacity,
        LineJoin,
        LineCap,
        FillRule,
        Visibility,
        Display,
        PropertyCount
    };
    static constexpr const char* kNames[PropertyCount] = {
        "fill",         "stroke",         "stroke-width",    "opacity",
        "fill-opacity", "stroke-opacity", "stroke-linejoin", "stroke-linecap",
        "fill-rule",    "visibility",     "display"};

    // One pass over the attributes instead of a lookup per property: every element of a drawing
    // comes through here, and most have no style at all.
    std::optional<std::string_view> text[PropertyCount];
    // The style attribute is only noted in the loop and read after it, so its declarations win
    // wherever it stands among the attributes.
    const char* styleText = nullptr;
    for (const tinyxml2::XMLAttribute* a = element.FirstAttribute(); a; a = a->Next()) {
        const std::string_view name = a->Name();
        if (name == "style") {
            styleText = a->Value();
            continue;
        }
        for (int i = 0; i < PropertyCount; ++i) {
            if (name == kNames[i]) {
                // The first of several attributes with the same name is kept.
                if (!text[i])
                    text[i] = std::string_view(a->Value());
                break;
            }
        }
    }
    // Declared outside the block below because text holds views into its strings; inside it they
    // would dangle by the time the properties are applied.
    std::map<std::string, std::string> declarations;
    if (styleText) {
        declarations = styleDeclarations(styleText);
        for (int i = 0; i < PropertyCount; ++i) {
            const auto found = declarations.find(kNames[i]);
            if (found != declarations.end())
                text[i] = std::string_view(found->second);
        }
    }

    // Starting from the parent's values is what makes a property without a text inherited.
    ImportStyle style = parent;
    // "none" and a reference to a paint server turn the paint off and leave the colour as
    // inherited. "transparent" takes the other way: the paint stays on, with alpha 0.
    const auto paint = [](std::string_view value, bool& has, RgbaColor& color) {
        if (value == "none" || value.substr(0, 3) == "url") {
            has = false;
            return;
        }
        has = true;
        color = parseColor(value);
    };
    if (text[Fill])
        paint(*text[Fill], style.hasFill, style.fill);
    if (text[Stroke])
        paint(*text[Stroke], style.hasStroke, style.stroke);
    if (text[StrokeWidth])
        style.strokeWidth = leadingNumber(*text[StrokeWidth]);
    if (text[Opacity])
        style.opacity = leadingNumber(*text[Opacity]);
    if (text[FillOpacity])
        style.fillOpacity = leadingNumber(*text[FillOpacity]);
    if (text[StrokeOpacity])
        style.strokeOpacity = leadingNumber(*text[StrokeOpacity]);
    // 1 is round and 2 is bevel; any other word, miter included, gives 0 and not the parent's
    // value. The caps and the fill rule work the same way.
    if (text[LineJoin])
        style.lineJoin = *text[LineJoin] == "round" ? 1 : *text[LineJoin] == "bevel" ? 2 : 0;
    if (text[LineCap])
        style.lineCap = *text[LineCap] == "round" ? 1 : *text[LineCap] == "square" ? 2 : 0;
    if (text[FillRule])
        style.fillRule = *text[FillRule] == "evenodd" ? 1 : 0;
    // Any other word makes the element visible, so a child can show itself inside a hidden parent.
    if (text[Visibility])
        style.visible = !(*text[Visibility] == "hidden" || *text[Visibility] == "collapse");
    // Only "none" has an effect here; another display value does not bring back an element that
    // visibility has hidden.
    if (text[Display] && *text[Display] == "none")
        style.visible = false;
    return style;
}

// Each item is multiplied on the right of the result, so the last one reaches a point first.
// "translate(10,20) scale(2)" takes (1,1) to (2,2) and then to (12,22).
Transform2D parseTransform(std::string_view text)
{
    Transform2D result;
    svg::PathDataCursor cursor(text);
    const auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    while (true) {
        cursor.skipSeparators();
        const std::size_t nameStart = cursor.position();
        while (isLetter(cursor.peek()))
            cursor.advance();
        const std::string_view name = text.substr(nameStart, cursor.position() - nameStart);
        // Anything but a letter where a name is due ends the list; the items read before it are
        // kept.
        if (name.empty())
            break;
        cursor.skipSeparators();
        std::vector<float> args;
        // A name without a bracket gets no arguments, and its item stays the identity.
        if (cursor.peek() == '(') {
            cursor.advance();
            while (true) {
                cursor.skipSeparators();
                // A list without its closing bracket ends with the text; the arguments read until
                // then still count.
                if (cursor.atEnd())
                    break;
                if (cursor.peek() == ')') {
                    cursor.advance();
                    break;
                }
                // A character that is no part of a number ("deg", "px") is stepped over alone.
                float value = 0.0f;
                if (cursor.readNumber(value))
                    args.push_back(value);
            }
        }
        // Each name needs a minimum count and ignores the surplus. A missing second value is 0 for
        // translate but repeats the first for scale, so "scale(3)" scales both axes. "rotate" with
        // two values turns about the origin.
        const std::size_t n = args.size();
        Transform2D t;
        if (name == "matrix") {
            if (n >= 6)
                t = {args[0], args[1], args[2], args[3], args[4], args[5]};
        } else if (name == "translate") {
            if (n >= 1)
                t = Transform2D::translation(args[0], n >= 2 ? args[1] : 0.0f);
        } else if (name == "scale") {
            if (n >= 1)
                t = Transform2D::scaling(args[0], n >= 2 ? args[1] : args[0]);
        } else if (name == "rotate") {
            if (n >= 3)
                t = Transform2D::rotationAbout(args[0], args[1], args[2]);
            else if (n >= 1)
                t = Transform2D::rotation(args[0]);
        } else if (name == "skewX") {
            if (n >= 1)
                t = Transform2D::skewX(args[0]);
        } else if (name == "skewY") {
            if (n >= 1)
                t = Transform2D::skewY(args[0]);
        }
        result = result * t;
    }
    return result;
}

} // namespace importlib::SvgImport
