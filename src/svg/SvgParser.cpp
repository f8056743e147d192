// The one unit that reads XML: tinyxml2 turns the text into elements, and this walker turns
// elements into shapes. tinyxml2 reads no DTD and resolves no external entity.
#include "base/fileutil.h"
#include "svg/PathBuilder.h"
#include "svg/PathDataCursor.h"
#include "svg/SvgImage.h"
#include "svg/XmlLoad.h"

#include <QColor>
#include <QFile>

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace svg {

namespace {

using tinyxml2::XMLElement;

// Strips separators from both ends but keeps commas, so a caller that gives a comma a meaning
// still sees it. The result is a view into the caller's text, so that text must outlive it.
std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && PathDataCursor::isSeparator(s.front()) && s.front() != ',')
        s.remove_prefix(1);
    while (!s.empty() && PathDataCursor::isSeparator(s.back()) && s.back() != ',')
        s.remove_suffix(1);
    return s;
}

// A text shorter than PREFIX compares unequal: substr clamps its length to what is there, so no
// length check is needed first.
bool startsWith(std::string_view s, std::string_view prefix)
{
    return s.substr(0, prefix.size()) == prefix;
}

// The local name of an element: a namespace prefix such as "svg:" is dropped.
std::string_view localName(const XMLElement* element)
{
    std::string_view name = element->Name();
    const auto colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Which side of the viewport a percentage refers to. X and Y serve horizontal and vertical
// lengths, Other those with no direction, such as a circle's radius or a stroke width.
enum class Axis
{
    X,
    Y,
    Other
};

// What it takes to turn a length into user units: the resolution for physical units and the
// viewport for percentages. The 100 x 100 viewport stands until root() learns a better one.
struct Context
{
    double dpi = 96.0;
    double viewportWidth = 100.0;
    double viewportHeight = 100.0;

    double percentBase(Axis axis) const
    {
        if (axis == Axis::X)
            return viewportWidth;
        if (axis == Axis::Y)
            return viewportHeight;
        // The root mean square of the two sides. For a 300 x 400 viewport it is sqrt((90000 +
        // 160000) / 2), about 353.6, so a radius of 50% is about 176.8.
        return std::sqrt((viewportWidth * viewportWidth + viewportHeight * viewportHeight) / 2.0);
    }
};

// A length with its unit read from CURSOR, in user units (px).
bool readLength(PathDataCursor& cursor, const Context& context, Axis axis, double& value)
{
    if (!cursor.readNumber(value))
        return false;
    // The unit must follow the number directly. An unknown unit or none leaves the number as it
    // is, in px, and the function still succeeds.
    const std::string_view rest = cursor.rest();
    struct Unit
    {
        std::string_view name;
        double factor;
    };
    // Factors to px. At 96 dpi "72pt", "1in" and "25.4mm" each give 96. The font-relative units
    // use a fixed 16 px em and 8 px ex, since no font size is tracked here. Names match in lower
    // case only.
    const Unit units[] = {{"px", 1.0},
                          {"pt", context.dpi / 72.0},
                          {"pc", context.dpi / 6.0},
                          {"mm", context.dpi / 25.4},
                          {"cm", context.dpi / 2.54},
                          {"in", context.dpi},
                          {"em", 16.0},
                          {"ex", 8.0},
                          {"%", context.percentBase(axis) / 100.0}};
    for (const Unit& unit : units) {
        if (startsWith(rest, unit.name)) {
            value *= unit.factor;
            // Step past the unit so that the next length of a list, as in stroke-dasharray, starts
            // at the right place.
            for (std::size_t i = 0; i < unit.name.size(); ++i)
                cursor.advance();
            break;
        }
    }
    return true;
}

// Reads the first length of TEXT and ignores what comes after it. A null TEXT, which is what
// Attribute() gives for a missing attribute, returns false and leaves VALUE untouched; the rect
// radii depend on that.
bool parseLength(const char* text, const Context& context, Axis axis, double& value)
{
    if (!text)
        return false;
    PathDataCursor cursor(text);
    return readLength(cursor, context, axis, value);
}

// Returns FALLBACK both when the attribute is missing and when it holds no readable number, so
// callers can't tell the two apart. Where that matters, call parseLength directly, as the rect
// radii do.
double lengthAttribute(const XMLElement* element, const char* name, const Context& context, Axis axis,
                       double fallback = 0.0)
{
    double value = fallback;
    if (!parseLength(element->Attribute(name), context, axis, value))
        return fallback;
    return value;
}

// Collects numbers until something else turns up and keeps those before it: "1 2 x 3" gives {1,
// 2}. Units are not read, so "10px 20" gives {10}. Callers check the count to tell a full list
// from a broken one.
std::vector<double> readNumbers(std::string_view text)
{
    std::vector<double> numbers;
    PathDataCursor cursor(text);
    double value = 0.0;
    while (cursor.numberFollows() && cursor.readNumber(value))
        numbers.push_back(value);
    return numbers;
}

// An opaque colour as 0xffrrggbb; unknown names read as black. Qt knows the hex forms and every
// SVG colour keyword; the functional form is ours.
std::uint32_t parseColor(std::string_view text)
{
    text = trimmed(text);
    // Also takes "rgba(": the fourth component is not read, and the result is opaque.
    if (startsWith(text, "rgb")) {
        const auto open = text.find('(');
        if (open == std::string_view::npos)
            return 0xff000000u;
        PathDataCursor cursor(text.substr(open + 1));
        std::uint32_t rgb = 0;
        for (int i = 0; i < 3; ++i) {
            double v = 0.0;
            cursor.readNumber(v);
            cursor.skipSeparators();
            // A percentage is scaled to 0..255 before the clamp: 10% becomes 25.5 and rounds to
            // 26. Skipping the sign here lets the next round start at the next component.
            if (cursor.peek() == '%') {
                v = v * 255.0 / 100.0;
                cursor.advance();
            }
            // Clamping before rounding keeps the channel within one byte. A larger value would
            // spill into the channels packed next to it by the shift below.
            const auto channel = static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 255.0)));
            rgb = (rgb << 8) | channel;
        }
        return 0xff000000u | rgb;
    }
    const QColor color(QString::fromLatin1(text.data(), static_cast<int>(text.size())).toLower());
    if (color.isValid())
        return 0xff000000u | (color.rgb() & 0xffffffu);
    return 0xff000000u;
}

// The computed style of an element while the tree is walked. Children start from a copy of it,
// which is how inheritance works here. The initial values are those of the root's parent: black
// fill, no stroke, a solid line one unit wide. Lengths are in user units; addShape scales them to
// final units.
struct Style
{
    Paint fill{PaintType::Color, 0xff000000u, {}};
    Paint stroke;
    // These two flags remember that the paint was given as currentColor, not just the colour it
    // had then. They are inherited, so a child that only sets "color" gets its inherited fill or
    // stroke recoloured as well.
    bool fillIsCurrentColor = false;
    bool strokeIsCurrentColor = false;
    std::uint32_t color = 0xff000000u;
    // The product over the ancestors so far, unlike the fill and stroke opacities, which a new
    // value replaces.
    double opacity = 1.0;
    double fillOpacity = 1.0;
    double strokeOpacity = 1.0;
    double strokeWidth = 1.0;
    double miterLimit = 4.0;
    LineJoin join = LineJoin::Miter;
    LineCap cap = LineCap::Butt;
    FillRule fillRule = FillRule::NonZero;
    std::vector<double> dashes;
    double dashOffset = 0.0;
    // Hidden elements are still walked, because a descendant may turn visible again.
    bool visible = true;
    // Not inherited: elementStyle sets it back to true for each element. An element that isn't
    // displayed is left out with its whole subtree, so its children never get to ask.
    bool displayed = true;
};

// Accepts a number or a percentage and clamps it to 0..1: "50%" gives 0.5 and "1.5" gives 1.
// Unreadable text counts as opaque.
double opacityValue(std::string_view value)
{
    double v = 1.0;
    PathDataCursor cursor(value);
    if (!cursor.readNumber(v))
        return 1.0;
    if (cursor.peek() == '%')
        v /= 100.0;
    return std::clamp(v, 0.0, 1.0);
}

// Sets the paint and the currentColor flag together. The flag is cleared first, so that a plain
// colour replacing an inherited currentColor isn't overwritten at the end of elementStyle.
void parsePaint(std::string_view value, Paint& paint, bool& isCurrentColor)
{
    isCurrentColor = false;
    if (value == "none") {
        paint = Paint();
    } else if (value == "currentColor") {
        // Black is only a placeholder: elementStyle fills in the real colour once all declarations
        // have been applied.
        paint = Paint{PaintType::Color, 0xff000000u, {}};
        isCurrentColor = true;
    } else if (startsWith(value, "url(")) {
        std::string_view ref = value.substr(4);
        // Takes what stands before the closing parenthesis, or the whole rest if there is none. A
        // fallback colour after it is dropped.
        ref = ref.substr(0, ref.find(')'));
        ref = trimmed(ref);
        if (startsWith(ref, "#"))
            ref.remove_prefix(1);
        // The type is Gradient for any url() reference, since the element it points to is not
        // looked up here. Only the id is kept, without its "#".
        paint = Paint{PaintType::Gradient, 0xff000000u, std::string(ref)};
    } else {
        paint = Paint{PaintType::Color, parseColor(value), {}};
    }
}

// Applies one declaration on top of what STYLE already holds. A name that matches no branch is
// ignored, so the style attribute may carry unrelated CSS. Numeric lengths that are unreadable or
// out of range leave the current value in place.
void applyProperty(Style& style, std::string_view name, std::string_view value, const Context& context)
{
    value = trimmed(value);
    // The marker is cut off so that the value parses; it gives the declaration no extra priority.
    if (const auto bang = value.find("!important"); bang != std::string_view::npos)
        value = trimmed(value.substr(0, bang));
    if (value.empty() || value == "inherit")
        return;
    // parseLength takes a null-terminated string, while VALUE is a view into a longer text and
    // does not end in a null. Passing its data pointer would let the parser run on into the next
    // declaration.
    const std::string valueText(value);
    if (name == "fill") {
        parsePaint(value, style.fill, style.fillIsCurrentColor);
    } else if (name == "stroke") {
        parsePaint(value, style.stroke, style.strokeIsCurrentColor);
    } else if (name == "color") {
        style.color = parseColor(value);
    } else if (name == "stroke-width") {
        double width = 0.0;
        // A negative width is ignored, which keeps the inherited one. Zero is accepted.
        if (parseLength(valueText.c_str(), context, Axis::Other, width) && width >= 0.0)
            style.strokeWidth = width;
    } else if (name == "stroke-miterlimit") {
        const std::vector<double> v = readNumbers(value);
        if (!v.empty() && v[0] >= 1.0)
            style.miterLimit = v[0];
    } else if (name == "stroke-linejoin") {
        // An unknown keyword gives the default here, not the inherited value; the cap and the fill
        // rule below behave likewise.
        style.join = value == "round"   ? LineJoin::Round
                     : value == "bevel" ? LineJoin::Bevel
                                        : LineJoin::Miter;
    } else if (name == "stroke-linecap") {
        style.cap = value == "round" ? LineCap::Round : value == "square" ? LineCap::Square : LineCap::Butt;
    } else if (name == "fill-rule") {
        style.fillRule = value == "evenodd" ? FillRule::EvenOdd : FillRule::NonZero;
    } else if (name == "stroke-dasharray") {
        std::vector<double> dashes;
        PathDataCursor cursor(value);
        double length = 0.0;
        // "none" skips the loop and stores an empty list, so it also removes a dash pattern
        // inherited from a parent.
        bool valid = value != "none";
        while (valid && cursor.numberFollows()) {
            // Lengths are read with their units, unlike in readNumbers, so "5mm 2mm" works. The
            // first bad length ends the loop and the check below then drops the whole list.
            valid = readLength(cursor, context, Axis::Other, length) && length >= 0.0;
            dashes.push_back(length);
        }
        double total = 0.0;
        for (double d : dashes)
            total += d;
        // A negative length voids the list; an all-zero list draws a solid line.
        if (!valid || total <= 0.0)
            dashes.clear();
        if (dashes.size() % 2 == 1)
            dashes.insert(dashes.end(), dashes.begin(), dashes.end());
        style.dashes = std::move(dashes);
    } else if (name == "stroke-dashoffset") {
        double offset = 0.0;
        if (parseLength(valueText.c_str(), context, Axis::Other, offset))
            style.dashOffset = offset;
    } else if (name == "opacity") {
        // Multiplies, because STYLE starts out with the parent's product: a 0.5 element in a 0.5
        // group ends up at 0.25. Shapes are stored flat, without their groups, so each has to
        // carry the full product.
        style.opacity *= opacityValue(value);
    } else if (name == "fill-opacity") {
        style.fillOpacity = opacityValue(value);
    } else if (name == "stroke-opacity") {
        style.strokeOpacity = opacityValue(value);
    } else if (name == "display") {
        style.displayed = value != "none";
    } else if (name == "visibility") {
        // Anything but "visible", such as "hidden" or "collapse", hides the element.
        style.visible = value == "visible";
    }
}

// The properties also read as attributes of their own. A new property needs both an entry here and
// a branch in applyProperty; with the branch alone it would work only inside a style attribute.
const char* const kStyleProperties[] = {
    "color",           "fill",           "stroke",         "stroke-width",     "stroke-miterlimit",
    "stroke-linejoin", "stroke-linecap", "fill-rule",      "stroke-dasharray", "stroke-dashoffset",
    "opacity",         "fill-opacity",   "stroke-opacity", "display",          "visibility"};

// The element's style: the parent's inherited values, then presentation attributes, then the
// "style" attribute, which wins. "color" goes first so that currentColor sees it.
Style elementStyle(const XMLElement* element, const Style& parent, const Context& context)
{
    Style style = parent;
    // "display" is not inherited, so the copy from the parent must not carry it over.
    style.displayed = true;
    // The names and values are views into the attribute text held by the XML document, valid while
    // that document lives and is not changed.
    std::vector<std::pair<std::string_view, std::string_view>> declarations;
    for (const char* name : kStyleProperties)
        if (const char* value = element->Attribute(name))
            declarations.emplace_back(name, value);
    if (const char* css = element->Attribute("style")) {
        std::string_view rest(css);
        while (!rest.empty()) {
            // Splits the text at semicolons, then each item at its first colon. Items without a
            // colon, such as the empty one after a trailing semicolon, are skipped.
            const auto semicolon = rest.find(';');
            const std::string_view item = rest.substr(0, semicolon);
            rest = semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);
            const auto colon = item.find(':');
            if (colon != std::string_view::npos)
                declarations.emplace_back(trimmed(item.substr(0, colon)), item.substr(colon + 1));
        }
    }
    for (const auto& [name, value] : declarations)
        if (name == "color")
            applyProperty(style, name, value, context);
    // Declarations are applied in the order they were collected, so for a property that replaces
    // its value a later one overrides an earlier one.
    for (const auto& [name, value] : declarations)
        if (name != "color")
            applyProperty(style, name, value, context);
    // Done after all declarations and also for inherited flags: with fill="currentColor" on a
    // group and color="red" on a child, the child's fill becomes red here.
    if (style.fillIsCurrentColor)
        style.fill.argb = style.color;
    if (style.strokeIsCurrentColor)
        style.stroke.argb = style.color;
    return style;
}

// An SVG transform list; a malformed item ends the list, keeping the items before it.
QTransform parseTransform(const char* text)
{
    QTransform result;
    if (!text)
        return result;
    std::string_view rest(text);
    while (true) {
        rest = trimmed(rest);
        // Commas may separate the items. trimmed() leaves them in place, so they are dropped here,
        // with any space that follows.
        while (!rest.empty() && rest.front() == ',')
            rest = trimmed(rest.substr(1));
        const auto open = rest.find('(');
        const auto close = rest.find(')');
        // No complete pair of parentheses is left: this is the normal end of the list as well as
        // the stop for broken text.
        if (open == std::string_view::npos || close == std::string_view::npos || close < open)
            break;
        const std::string_view name = trimmed(rest.substr(0, open));
        const std::vector<double> a = readNumbers(rest.substr(open + 1, close - open - 1));
        rest = rest.substr(close + 1);
        QTransform item;
        constexpr double kDeg = 3.14159265358979323846 / 180.0;
        if (name == "matrix" && a.size() == 6) {
            item = QTransform(a[0], a[1], a[2], a[3], a[4], a[5]);
        } else if (name == "translate" && (a.size() == 1 || a.size() == 2)) {
            item = QTransform::fromTranslate(a[0], a.size() == 2 ? a[1] : 0.0);
        } else if (name == "scale" && (a.size() == 1 || a.size() == 2)) {
            item = QTransform::fromScale(a[0], a.size() == 2 ? a[1] : a[0]);
        } else if (name == "rotate" && (a.size() == 1 || a.size() == 3)) {
            const double c = std::cos(a[0] * kDeg), s = std::sin(a[0] * kDeg);
            const QTransform rotation(c, s, -s, c, 0.0, 0.0);
            // Turns about a point by moving that point to the origin, rotating and moving it back.
            // The order reads left to right because Qt applies the left factor first.
            item = a.size() == 3 ? QTransform::fromTranslate(-a[1], -a[2]) * rotation *
                                       QTransform::fromTranslate(a[1], a[2])
                                 : rotation;
        } else if (name == "skewX" && a.size() == 1) {
            item = QTransform(1.0, 0.0, std::tan(a[0] * kDeg), 1.0, 0.0, 0.0);
        } else if (name == "skewY" && a.size() == 1) {
            item = QTransform(1.0, std::tan(a[0] * kDeg), 0.0, 1.0, 0.0, 0.0);
        } else {
            // An unknown name or a wrong count of arguments ends up here. The items already
            // multiplied into the result stay in force.
            break;
        }
        // Qt applies the left factor first; SVG lists apply the rightmost item first.
        result = item * result;
    }
    return result;
}

// Maps a viewBox onto a viewport of WIDTH x HEIGHT following preserveAspectRatio.
QTransform viewBoxTransform(const std::vector<double>& box, double width, double height, const char* aspect)
{
    double sx = width / box[2], sy = height / box[3];
    std::string_view mode = aspect ? trimmed(aspect) : std::string_view("xMidYMid meet");
    if (startsWith(mode, "defer"))
        mode = trimmed(mode.substr(5));
    const std::string_view align = mode.substr(0, mode.find(' '));
    double ax = 0.5, ay = 0.5;
    if (align != "none") {
        // "meet" takes the smaller scale, so the whole box fits; "slice" takes the larger, so the
        // viewport is covered. A 100 x 50 box on 200 x 200 has scales 2 and 4: meet uses 2, slice
        // uses 4.
        const double s = mode.find("slice") != std::string_view::npos ? std::max(sx, sy) : std::min(sx, sy);
        sx = sy = s;
        // Alignment words such as "xMinYMax" have eight characters, four per axis. A word of
        // another length keeps the centred default.
        if (align.size() == 8) {
            ax = align.substr(0, 4) == "xMin" ? 0.0 : align.substr(0, 4) == "xMax" ? 1.0 : 0.5;
            ay = align.substr(4, 4) == "YMin" ? 0.0 : align.substr(4, 4) == "YMax" ? 1.0 : 0.5;
        }
    }
    // The space left over is shared out by the alignment, then the box's origin is moved to that
    // place. With a box "0 0 100 50" on 200 x 200, meet leaves 200 - 50 * 2 = 100 units of height,
    // so centring gives oy = 50. With "slice" the leftover is negative and the drawing overhangs.
    // With "none" it is zero, so the alignment has no effect.
    const double ox = (width - box[2] * sx) * ax - box[0] * sx;
    const double oy = (height - box[3] * sy) * ay - box[1] * sy;
    return QTransform(sx, 0.0, 0.0, sy, ox, oy);
}

// Returns four numbers or an empty list, so callers need only test for empty. The negated
// comparisons also reject a NaN size.
std::vector<double> viewBoxOf(const XMLElement* element)
{
    const char* text = element->Attribute("viewBox");
    std::vector<double> box = text ? readNumbers(text) : std::vector<double>();
    if (box.size() != 4 || !(box[2] > 0.0) || !(box[3] > 0.0))
        box.clear();
    return box;
}

// Walks the element tree depth first and appends a shape to the image for each drawn element, so
// shapes come out in document order. node() handles one element, group() its children, and use()
// redirects to another element. Transforms and styles travel down as arguments; the point budget,
// the active uses and the error are shared by the whole walk. Once the error is set the walk
// unwinds. One Walker serves one document: root() is called once, then error and warnings() are
// read.
class Walker
{
public:
    Walker(double dpi, const ParseLimits& limits) : m_limits(limits), m_budget(limits.maxPoints)
    {
        m_context.dpi = dpi;
    }

    // Empty while all is well. Setting it stops the loops in group() and makes enter() refuse
    // further elements.
    QString error;

    // One sentence for all skipped uses, or nothing. With ten distinct ones, eight are named and
    // the text ends in "and 2 more".
    QStringList warnings() const
    {
        if (m_skippedUses.empty())
            return {};
        QStringList named;
        for (std::size_t i = 0; i < m_skippedUses.size() && i < kNamedUses; ++i)
            named << QString::fromStdString(m_skippedUses[i]);
        QString text =
            QStringLiteral("Some <use> elements were skipped: %1").arg(named.join(QStringLiteral(", ")));
        if (m_skippedUses.size() > kNamedUses)
            text += QStringLiteral(" and %1 more").arg(m_skippedUses.size() - kNamedUses);
        return {text + QLatin1Char('.')};
    }

    // Works out the drawing's size and the outermost transform, then walks the children. SVG must
    // stay alive during the call, since elements are kept by pointer.
    void root(const XMLElement* svg, Units units, Image& image)
    {
        m_root = svg;
        const std::vector<double> box = viewBoxOf(svg);
        Context outer = m_context;
        outer.viewportWidth = box.empty() ? 100.0 : box[2];
        outer.viewportHeight = box.empty() ? 100.0 : box[3];
        const auto size = [&](const char* name, Axis axis, int boxIndex) {
            const char* text = svg->Attribute(name);
            double value = 0.0;
            // A percentage would refer to a container the drawing doesn't have, so the viewBox
            // size is used instead, as for a missing or unusable size. Without a viewBox the
            // result is 0, meaning unknown.
            const bool percent = text && std::strchr(text, '%');
            if (text && !percent && parseLength(text, outer, axis, value) && value > 0.0)
                return value;
            return box.empty() ? 0.0 : box[boxIndex];
        };
        double width = size("width", Axis::X, 2);
        double height = size("height", Axis::Y, 3);
        QTransform transform;
        if (!box.empty()) {
            // Percentages inside the drawing refer to viewBox units, not to the outer size. With
            // viewBox "0 0 24 24" and a width of 480, 50% is 12 units, which the transform then
            // scales by 20 to 240.
            m_context.viewportWidth = box[2];
            m_context.viewportHeight = box[3];
            if (width > 0.0 && height > 0.0)
                transform = viewBoxTransform(box, width, height, svg->Attribute("preserveAspectRatio"));
        } else if (width > 0.0 && height > 0.0) {
            m_context.viewportWidth = width;
            m_context.viewportHeight = height;
        }
        // Lengths are first computed in px and converted once, as the last factor of the
        // transform. At 96 dpi a width of 210mm is about 793.7 px, and times 25.4 / 96 it is 210
        // again.
        const double unitScale = units == Units::Mm ? 25.4 / m_context.dpi : 1.0;
        transform = transform * QTransform::fromScale(unitScale, unitScale);
        m_image = &image;
        // Computed after the viewport is set, because percentages in the root's own style refer to
        // it.
        const Style style = elementStyle(svg, Style(), m_context);
        if (style.displayed)
            group(svg, transform, style, 0);
        image.width = width * unitScale;
        image.height = height * unitScale;
        if (image.width <= 0.0 || image.height <= 0.0) {
            // No size and no viewBox: the drawing's own extent stands in.
            const Box bounds = image.bounds();
            if (!bounds.isEmpty()) {
                // Only a missing side is replaced. The extent is measured from the origin, not
                // from minX, as the shapes are not moved; it is already in final units, so
                // unitScale isn't applied again.
                image.width = image.width > 0.0 ? image.width : std::max(0.0, bounds.maxX);
                image.height = image.height > 0.0 ? image.height : std::max(0.0, bounds.maxY);
            }
        }
    }

private:
    // Checked for each node even though loadXml has already limited the document's own nesting: a
    // <use> continues at its own depth plus one, so a chain of uses can go deeper than the text
    // does.
    bool enter(int depth)
    {
        if (depth > m_limits.maxDepth) {
            error = QStringLiteral("The drawing is nested too deeply.");
            return false;
        }
        return error.isEmpty();
    }

    // TRANSFORM and STYLE are those of ELEMENT itself, already combined with its ancestors'; the
    // children build on them.
    void group(const XMLElement* element, const QTransform& transform, const Style& style, int depth)
    {
        for (const XMLElement* child = element->FirstChildElement(); child && error.isEmpty();
             child = child->NextSiblingElement())
            node(child, transform, style, depth + 1);
    }

    // The first element of each id, as a document's lookup by id finds it.
    void collectIds(const XMLElement* element)
    {
        if (const char* id = element->Attribute("id"))
            m_ids.emplace(id, element);
        for (const XMLElement* child = element->FirstChildElement(); child;
             child = child->NextSiblingElement())
            collectIds(child);
    }

    // Keeps each distinct message once, in the order first met, so a broken reference inside
    // something drawn many times is reported a single time.
    void skipUse(std::string text)
    {
        if (std::find(m_skippedUses.begin(), m_skippedUses.end(), text) == m_skippedUses.end())
            m_skippedUses.push_back(std::move(text));
    }

    // Whether drawing TARGET for USE would draw USE again: TARGET holds it, or is being drawn.
    bool circular(const XMLElement* use, const XMLElement* target) const
    {
        // Catches loops through several elements. If "a" holds a use of "b" and "b" one of "a",
        // drawing "a" activates "b", then "a"; the use of "b" inside that copy finds "b" active
        // and is skipped.
        if (std::find(m_activeUses.begin(), m_activeUses.end(), target) != m_activeUses.end())
            return true;
        // Climbs from the use to the document, which finds a target that contains the use, such as
        // a group holding a reference to itself.
        for (const tinyxml2::XMLNode* n = use; n; n = n->Parent())
            if (n == target)
                return true;
        return false;
    }

    // A <use>: the element it names drawn in its place, moved by x and y after the use's own
    // transform, inheriting the use's style; a symbol's viewBox is fitted to the use's size.
    void use(const XMLElement* element, const QTransform& parentTransform, const Style& parentStyle,
             int depth)
    {
        const Style style = elementStyle(element, parentStyle, m_context);
        if (!style.displayed)
            return;
        // The plain attribute wins over the older xlink form when both are present.
        const char* href = element->Attribute("href");
        if (!href)
            href = element->Attribute("xlink:href");
        std::string_view ref = href ? trimmed(href) : std::string_view();
        if (ref.empty()) {
            skipUse("one without a reference");
            return;
        }
        if (!startsWith(ref, "#")) {
            skipUse(std::string(ref) + " (in another file)");
            return;
        }
        ref.remove_prefix(1);
        // The ids are indexed at the first use: most drawings have none.
        if (m_root) {
            collectIds(m_root);
            // A null root marks the index as built, so later uses go straight to the lookup.
            m_root = nullptr;
        }
        const std::string id(ref);
        const auto found = m_ids.find(id);
        if (found == m_ids.end()) {
            skipUse("#" + id + " (not found)");
            return;
        }
        const XMLElement* target = found->second;
        if (circular(element, target)) {
            skipUse("#" + id + " (refers to itself)");
            return;
        }
        // With a limit of 32, up to 32 targets may be active at once; a use met inside the
        // innermost is skipped.
        if (static_cast<int>(m_activeUses.size()) >= m_limits.maxUseDepth) {
            skipUse("#" + id + " (nested deeper than " + std::to_string(m_limits.maxUseDepth) + ")");
            return;
        }
        const double x = lengthAttribute(element, "x", m_context, Axis::X);
        const double y = lengthAttribute(element, "y", m_context, Axis::Y);
        // Read from the left: the content is moved by x and y, then the use's own transform
        // applies, then its surroundings.
        const QTransform transform = QTransform::fromTranslate(x, y) *
                                     parseTransform(element->Attribute("transform")) * parentTransform;
        // From here to the pop there must be no return: a target left on the list would count as
        // active and make later uses of it look circular.
        m_activeUses.push_back(target);
        if (localName(target) == "symbol") {
            const Style symbolStyle = elementStyle(target, style, m_context);
            // group() charges nothing for the symbol itself, so it is charged here. In the other
            // branch node() does that for the target.
            if (symbolStyle.displayed && spendElement()) {
                const double width =
                    lengthAttribute(element, "width", m_context, Axis::X, m_context.viewportWidth);
                const double height =
                    lengthAttribute(element, "height", m_context, Axis::Y, m_context.viewportHeight);
                const std::vector<double> box = viewBoxOf(target);
                QTransform inner;
                if (!box.empty() && width > 0.0 && height > 0.0)
                    inner = viewBoxTransform(box, width, height, target->Attribute("preserveAspectRatio"));
                // The fit comes first, then the placement. Without a usable viewBox INNER is the
                // identity and the symbol's content is drawn at its own scale.
                group(target, inner * transform, symbolStyle, depth + 1);
            }
        } else {
            // Goes straight to the target, so an element inside <defs> is drawn here although the
            // normal walk passes over that container.
            node(target, transform, style, depth + 1);
        }
        m_activeUses.pop_back();
    }

    // Inside a <use> every element drawn costs points of the budget, whatever it holds: reading
    // it again is work of its own, and a copy of an empty group draws nothing to count.
    bool spendElement()
    {
        if (m_activeUses.empty())
            return true;
        if (m_budget < kUseElementCost) {
            error = QStringLiteral("The drawing has too many points.");
            return false;
        }
        m_budget -= kUseElementCost;
        return true;
    }

    // Draws one element with its descendants. The charge comes before the name is looked at, so
    // even elements that draw nothing cost budget within a <use>.
    void node(const XMLElement* element, const QTransform& parentTransform, const Style& parentStyle,
              int depth)
    {
        if (!enter(depth) || !spendElement())
            return;
        const std::string_view name = localName(element);
        if (name == "use") {
            use(element, parentTransform, parentStyle, depth);
            return;
        }
        // A "symbol" is deliberately in neither list: it is drawn only through use(), which opens
        // it itself.
        const bool container = name == "g" || name == "a" || name == "switch" || name == "svg";
        const bool shape = name == "path" || name == "rect" || name == "circle" || name == "ellipse" ||
                           name == "line" || name == "polyline" || name == "polygon";
        if (!container && !shape)
            return; // definitions, text, images, metadata: nothing drawn from here
        const Style style = elementStyle(element, parentStyle, m_context);
        if (!style.displayed)
            return;
        // The element's own transform acts first, then the accumulated one of its ancestors.
        QTransform transform = parseTransform(element->Attribute("transform")) * parentTransform;
        if (name == "svg") {
            const double x = lengthAttribute(element, "x", m_context, Axis::X);
            const double y = lengthAttribute(element, "y", m_context, Axis::Y);
            const double width =
                lengthAttribute(element, "width", m_context, Axis::X, m_context.viewportWidth);
            const double height =
                lengthAttribute(element, "height", m_context, Axis::Y, m_context.viewportHeight);
            const std::vector<double> box = viewBoxOf(element);
            // A nested svg places its content in two steps, fitting the viewBox to the size and
            // then moving it by x and y; both happen before the element's transform.
            QTransform inner = QTransform::fromTranslate(x, y);
            if (!box.empty() && width > 0.0 && height > 0.0)
                inner =
                    viewBoxTransform(box, width, height, element->Attribute("preserveAspectRatio")) * inner;
            transform = inner * transform;
        }
        if (container) {
            group(element, transform, style, depth);
            return;
        }
        PathBuilder builder(m_budget);
        build(element, name, builder);
        std::vector<Path> paths = builder.takePaths(transform);
        // Tested before the visibility check, so hidden shapes count against the budget and can
        // fail the parse too.
        if (builder.overBudget()) {
            error = QStringLiteral("The drawing has too many points.");
            return;
        }
        // Visibility is tested per shape, not at the containers above, so a visible shape in a
        // hidden group is still drawn.
        if (!style.visible || paths.empty())
            return;
        addShape(element, style, transform, std::move(paths));
    }

    // Emits the outline in the element's own user units; node() passes the transform to takePaths
    // afterwards. Missing or unusable sizes leave the builder empty, and node() then adds no
    // shape.
    void build(const XMLElement* element, std::string_view name, PathBuilder& builder) const
    {
        const auto len = [&](const char* attribute, Axis axis) {
            return lengthAttribute(element, attribute, m_context, axis);
        };
        if (name == "path") {
            if (const char* d = element->Attribute("d"))
                builder.appendPathData(d);
        } else if (name == "rect") {
            const double x = len("x", Axis::X), y = len("y", Axis::Y);
            const double w = len("width", Axis::X), h = len("height", Axis::Y);
            if (!(w > 0.0) || !(h > 0.0))
                return;
            // The -1 means "not given". With both missing, both stay negative and the clamp makes
            // them 0, which selects the plain corners.
            double rx = -1.0, ry = -1.0;
            parseLength(element->Attribute("rx"), m_context, Axis::X, rx);
            parseLength(element->Attribute("ry"), m_context, Axis::Y, ry);
            // A missing or negative radius takes the other one; both are clamped to half the side.
            if (rx < 0.0)
                rx = ry;
            if (ry < 0.0)
                ry = rx;
            // For a 100 x 10 rect with rx=10 alone, ry first becomes 10 and is then cut to 5, half
            // the height, while rx stays 10.
            rx = std::clamp(rx, 0.0, w / 2.0);
            ry = std::clamp(ry, 0.0, h / 2.0);
            if (rx > 0.0 && ry > 0.0) {
                // Sides as long as the two radii vanish: no zero-length segment between the arcs.
                const auto side = [&](QPointF to) {
                    if (builder.currentPoint() != to)
                        builder.lineTo(to);
                };
                // Starts after the top left corner's arc and runs along the top, right, bottom and
                // left sides, so the last arc ends at the starting point.
                builder.moveTo({x + rx, y});
                side({x + w - rx, y});
                builder.arcTo(rx, ry, 0.0, false, true, {x + w, y + ry});
                side({x + w, y + h - ry});
                builder.arcTo(rx, ry, 0.0, false, true, {x + w - rx, y + h});
                side({x + rx, y + h});
                builder.arcTo(rx, ry, 0.0, false, true, {x, y + h - ry});
                side({x, y + ry});
                builder.arcTo(rx, ry, 0.0, false, true, {x + rx, y});
            } else {
                builder.moveTo({x, y});
                builder.lineTo({x + w, y});
                builder.lineTo({x + w, y + h});
                builder.lineTo({x, y + h});
            }
            builder.close();
        } else if (name == "circle" || name == "ellipse") {
            const double cx = len("cx", Axis::X), cy = len("cy", Axis::Y);
            double rx = 0.0, ry = 0.0;
            if (name == "circle") {
                // A radius in percent refers to the viewport's diagonal measure, not to its width
                // or height.
                rx = ry = len("r", Axis::Other);
            } else {
                rx = len("rx", Axis::X);
                ry = len("ry", Axis::Y);
            }
            if (!(rx > 0.0) || !(ry > 0.0))
                return;
            // Four quarter arcs from the rightmost point, through the bottom, left and top in
            // SVG's downward y, back to the start.
            builder.moveTo({cx + rx, cy});
            builder.arcTo(rx, ry, 0.0, false, true, {cx, cy + ry});
            builder.arcTo(rx, ry, 0.0, false, true, {cx - rx, cy});
            builder.arcTo(rx, ry, 0.0, false, true, {cx, cy - ry});
            builder.arcTo(rx, ry, 0.0, false, true, {cx + rx, cy});
            builder.close();
        } else if (name == "line") {
            builder.moveTo({len("x1", Axis::X), len("y1", Axis::Y)});
            builder.lineTo({len("x2", Axis::X), len("y2", Axis::Y)});
        } else if (name == "polyline" || name == "polygon") {
            const char* text = element->Attribute("points");
            const std::vector<double> v = text ? readNumbers(text) : std::vector<double>();
            // Takes the numbers in pairs; an odd last one is dropped, so five numbers give two
            // points. The budget test ends a long list early instead of reading it to the end.
            for (std::size_t i = 0; i + 1 < v.size() && !builder.overBudget(); i += 2) {
                if (i == 0)
                    builder.moveTo({v[0], v[1]});
                else
                    builder.lineTo({v[i], v[i + 1]});
            }
            if (name == "polygon")
                builder.close();
        }
    }

    // Copies the computed style into a stored shape. PATHS are already in final units, while the
    // stroke lengths in STYLE are still in user units and are scaled here.
    void addShape(const XMLElement* element, const Style& style, const QTransform& transform,
                  std::vector<Path> paths)
    {
        // Widths scale with the transform's mean scale, the square root of its area factor.
        const double scale =
            std::sqrt(std::fabs(transform.m11() * transform.m22() - transform.m12() * transform.m21()));
        Shape shape;
        if (const char* id = element->Attribute("id"))
            shape.id = id;
        shape.fill = style.fill;
        shape.stroke = style.stroke;
        shape.opacity = style.opacity;
        shape.fillOpacity = style.fillOpacity;
        shape.strokeOpacity = style.strokeOpacity;
        shape.strokeWidth = style.strokeWidth * scale;
        // Not scaled: the miter limit is a ratio, not a length.
        shape.miterLimit = style.miterLimit;
        shape.join = style.join;
        shape.cap = style.cap;
        shape.fillRule = style.fillRule;
        for (double dash : style.dashes)
            shape.dashes.push_back(dash * scale);
        shape.dashOffset = style.dashOffset * scale;
        // The union of the outlines' own bounds; the stroke's width is not added.
        for (const Path& path : paths)
            shape.bounds.add(path.bounds);
        shape.paths = std::move(paths);
        m_image->shapes.push_back(std::move(shape));
    }

    // The skipped references named in the warning; more are counted.
    static constexpr std::size_t kNamedUses = 8;
    // What an element drawn through a <use> costs besides its own points.
    static constexpr std::size_t kUseElementCost = 16;

    ParseLimits m_limits;
    // Starts at maxPoints and is shared by the whole drawing, not renewed for each shape.
    std::size_t m_budget;
    // The document's root until its ids are indexed.
    const XMLElement* m_root = nullptr;
    // Filled at the first <use> that refers into the document. The pointers belong to the XML
    // document, which must outlive the walker.
    std::unordered_map<std::string, const XMLElement*> m_ids;
    // The elements being drawn through <use>, outermost first.
    std::vector<const XMLElement*> m_activeUses;
    std::vector<std::string> m_skippedUses;
    // Settled in root() before the walk starts and unchanged during it.
    Context m_context;
    // Owned by the caller of root(), which must set this before any element is walked.
    Image* m_image = nullptr;
};

} // namespace

// Parses TEXT into DOCUMENT and checks its size and nesting before anyone walks it. The size is
// tested first, so an oversized text is never parsed. The depth check is what makes the recursive
// collectIds safe to run on the result.
XmlLoadResult loadXml(std::string_view text, const ParseLimits& limits, tinyxml2::XMLDocument& document)
{
    if (text.size() > limits.maxBytes)
        return {XmlLoadStatus::TooLarge, "The drawing is too large."};
    if (document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) {
        const char* reason = document.ErrorStr();
        return {XmlLoadStatus::Malformed, reason ? reason : "unreadable XML"};
    }
    // tinyxml2 has its own cap on nesting; ours may be lower. Walked without recursion; a
    // top-level element is at depth 0, as the shape walker counts.
    const tinyxml2::XMLElement* element = document.FirstChildElement();
    int depth = 0;
    while (element) {
        if (depth > limits.maxDepth)
            return {XmlLoadStatus::TooDeep, "The drawing is nested too deeply."};
        if (const tinyxml2::XMLElement* child = element->FirstChildElement()) {
            element = child;
            ++depth;
            continue;
        }
        // At the end of a branch, climb until an ancestor has a next sibling. The parent of a
        // top-level element is the document, for which ToElement() returns null, and that ends the
        // walk.
        while (element && !element->NextSiblingElement()) {
            const tinyxml2::XMLNode* parent = element->Parent();
            element = parent ? parent->ToElement() : nullptr;
            --depth;
        }
        if (element)
            element = element->NextSiblingElement();
    }
    return {};
}

// Parses the whole text, not just its beginning, so malformed or over-limit text is refused even
// if it opens with an svg element.
bool hasSvgRoot(std::string_view text, const ParseLimits& limits)
{
    tinyxml2::XMLDocument document;
    if (!loadXml(text, limits, document).ok())
        return false;
    const XMLElement* root = document.RootElement();
    return root && localName(root) == "svg";
}

ParseResult parseSvgText(const QByteArray& utf8, Units units, double dpi, const ParseLimits& limits)
{
    ParseResult result;
    if (static_cast<std::size_t>(utf8.size()) > limits.maxBytes) {
        result.error = QStringLiteral("The drawing is too large.");
        return result;
    }
    // The resolution is a factor of the physical units and a divisor for millimetres. The negated
    // comparison also rejects NaN.
    if (!(dpi > 0.0) || !std::isfinite(dpi)) {
        result.error = QStringLiteral("Invalid resolution.");
        return result;
    }
    tinyxml2::XMLDocument document;
    const XmlLoadResult loaded =
        loadXml(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())), limits, document);
    // These two reasons are already full sentences for the user; the parser's own message gets a
    // prefix below.
    if (loaded.status == XmlLoadStatus::TooDeep || loaded.status == XmlLoadStatus::TooLarge) {
        result.error = QString::fromStdString(loaded.reason);
        return result;
    }
    if (!loaded.ok()) {
        result.error = QStringLiteral("Not well-formed XML: %1").arg(QString::fromStdString(loaded.reason));
        return result;
    }
    const XMLElement* root = document.RootElement();
    if (!root || localName(root) != "svg") {
        result.error = QStringLiteral("The document is not an SVG drawing.");
        return result;
    }
    // The walker holds pointers into DOCUMENT, so it must not outlive it. Declared later, it is
    // destroyed first.
    Walker walker(dpi, limits);
    Image image;
    walker.root(root, units, image);
    // IMAGE may hold the shapes drawn before the failure; it is dropped, so a failed parse never
    // returns half a drawing.
    if (!walker.error.isEmpty()) {
        result.error = walker.error;
        return result;
    }
    result.image = std::move(image);
    result.warnings = walker.warnings();
    return result;
}

ParseResult parseSvgFile(const QString& path, Units units, double dpi, const ParseLimits& limits)
{
    // Regular files only: a FIFO would hold the caller until a writer came.
    ParseResult result;
    std::string bytes;
    std::string reason;
    // The byte limit goes to the reader as well, so an oversized file is reported as too large
    // right here.
    const vx::ReadStatus status =
        vx::ReadRegularFile(QFile::encodeName(path).toStdString(), limits.maxBytes, bytes, &reason);
    if (status != vx::ReadStatus::Read) {
        result.error = status == vx::ReadStatus::TooLarge
                           ? QStringLiteral("The drawing is too large.")
                           : QStringLiteral("Cannot open %1: %2").arg(path, QString::fromStdString(reason));
        return result;
    }
    return parseSvgText(QByteArray::fromStdString(bytes), units, dpi, limits);
}

} // namespace svg
