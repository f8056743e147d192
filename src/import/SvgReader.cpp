/*
 * Turns SVG text into a tree of groups, shapes and images, with a list of warnings. parseFile
 * checks the size and hands the text to parseString, which loads the XML and passes the document
 * to readDocument. There the ids are collected before the tree is read, so a use may refer to a
 * later definition. A use is replaced by a fresh reading of its target, and the shared Context
 * carries the depth, active references and budget that bound this expansion. The document must
 * outlive the reading, since names and the id map point into it.
 */
#include "import/SvgReader.h"

#include "import/PathData.h"
#include "import/SvgStyle.h"

#include "svg/PathDataCursor.h"
#include "svg/XmlLoad.h"

#include <tinyxml2.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <unordered_map>

namespace importlib::SvgImport {

namespace {

using tinyxml2::XMLElement;

// The state of one document's reading, shared by the id pass and the tree pass. The counters add
// up over all uses in the document and are not reset between them, so many small expansions use up
// the same budget as one large one.
struct Context
{
    // The pointers belong to the XML document. The map is complete before the first use is read
    // and doesn't change afterwards.
    std::unordered_map<std::string, const XMLElement*> ids;
    std::vector<std::string> warnings;
    std::vector<std::string> activeReferences; // a stack: at most UseLimits::maxDepth deep

    UseLimits limits;
    // The number of use elements being expanded at the moment; 0 means the element is written
    // directly in the document, where the budget doesn't apply.
    int useDepth = 0;
    std::size_t expandedElements = 0;
    std::size_t expandedSegments = 0;
    bool limitReached = false;
};

// A view into the document's own text, valid as long as the element is; a missing name becomes an
// empty view, so it can be compared without a null check.
std::string_view nameOf(const XMLElement& element)
{
    const char* name = element.Value();
    return name ? name : "";
}

std::string elementId(const XMLElement& element)
{
    const char* id = element.Attribute("id");
    return id ? id : "";
}

// A missing attribute reads as 0. Callers for which absent and 0 differ, such as the corner radii
// of a rectangle, must test for the attribute themselves.
float numberAttribute(const XMLElement& element, const char* name)
{
    const char* text = element.Attribute(name);
    return text ? leadingNumber(text) : 0.0f;
}

Transform2D transformOf(const XMLElement& element)
{
    const char* text = element.Attribute("transform");
    return text ? parseTransform(text) : Transform2D::identity();
}

std::string line(const XMLElement& element)
{
    return std::to_string(element.GetLineNum());
}

// Up to COUNT numbers separated by blanks (commas count as blanks); reading stops at the first
// text that is no number.
std::vector<float> numberList(std::string_view text, std::size_t count)
{
    // The cursor reads from this copy, which therefore has to live as long as the cursor does.
    // With the commas blanked, "0,0,200,100" and "0 0 200 100" give the same four numbers.
    std::string spaced(text);
    std::replace(spaced.begin(), spaced.end(), ',', ' ');
    svg::PathDataCursor cursor(spaced);
    std::vector<float> numbers;
    while (numbers.size() < count) {
        cursor.skipSeparators();
        if (cursor.atEnd())
            break;
        float value = 0.0f;
        if (!cursor.readNumber(value))
            break;
        numbers.push_back(value);
    }
    return numbers;
}

class Reader
{
public:
    explicit Reader(Context& context) : m_context(context) {}

    // Fills the id map in document order, parents before their children. An entry overwrites an
    // earlier one with the same id, so the last one met wins. It must run on the root before
    // readGroup, because readUse only looks ids up.
    void collectIds(const XMLElement& element)
    {
        const std::string_view name = nameOf(element);
        if (name == "symbol" && element.Attribute("id"))
            m_context.ids[elementId(element)] = &element;
        // The direct children of defs and symbols are referable. Their subtrees are visited once:
        // visiting them a second time would only repeat the same entries in the same order (so
        // the same element wins a duplicate id), and nested defs would cost 2^depth visits.
        if (name == "defs" || name == "symbol") {
            for (const XMLElement* child = element.FirstChildElement(); child;
                 child = child->NextSiblingElement()) {
                if (child->Attribute("id"))
                    m_context.ids[elementId(*child)] = child;
            }
        }
        for (const XMLElement* child = element.FirstChildElement(); child;
             child = child->NextSiblingElement())
            collectIds(*child);
    }

    // Reads an element's children into a group, recursing into nested groups and handing its own
    // resolved style down as their parent style. It serves the root, nested groups and the targets
    // of a use alike; the caller charges the budget for the group itself.
    ImportGroup readGroup(const XMLElement& element, const ImportStyle& parentStyle)
    {
        ImportGroup group;
        group.id = elementId(element);
        group.style = parseStyle(element, parentStyle);
        group.transform = transformOf(element);
        std::size_t count = 0;
        // The children are counted first to reserve the space in one go. A child adds at most one
        // entry, a use included, so the count is an upper bound.
        for (const XMLElement* child = element.FirstChildElement(); child;
             child = child->NextSiblingElement())
            ++count;
        group.children.reserve(count);
        for (const XMLElement* child = element.FirstChildElement(); child;
             child = child->NextSiblingElement()) {
            if (stopped())
                break;
            const std::string_view name = nameOf(*child);
            if (name == "g" || name == "svg") {
                // The group is charged before the call, so that it comes ahead of its own contents
                // in the budget.
                if (reserve(*child, 0))
                    group.children.emplace_back(readGroup(*child, group.style));
            } else if (name == "use") {
                readUse(*child, group.children, group.style);
            } else if (isShapeName(name)) {
                // A shape has to be read first, since its cost is its number of segments; if the
                // budget refuses it, the finished shape is dropped.
                std::optional<ImportShape> shape = readShape(*child, name, group.style);
                if (shape && reserve(*child, segmentCount(*shape)))
                    group.children.emplace_back(std::move(*shape));
            } else if (name == "image") {
                if (reserve(*child, 0))
                    group.children.emplace_back(readImage(*child));
            } else if (name == "text" || name == "tspan" || name == "tref" || name == "textPath" ||
                       name == "font" || name == "font-face") {
                m_context.warnings.push_back("Unsupported element <" + std::string(name) + "> at line " +
                                             line(*child));
            }
            // Everything else (defs, symbols, styles, gradients, unknown names) is skipped whole.
        }
        return group;
    }

private:
    static bool isShapeName(std::string_view name)
    {
        return name == "path" || name == "rect" || name == "circle" || name == "ellipse" || name == "line" ||
               name == "polyline" || name == "polygon";
    }

    // Inside an expansion that hit a cap nothing more is read.
    bool stopped() const { return m_context.limitReached && m_context.useDepth > 0; }

    // Warns once per document. The flag is never cleared, so later uses add nothing either, while
    // elements outside a use are still read.
    void reachLimit(const XMLElement& at)
    {
        if (!m_context.limitReached)
            m_context.warnings.push_back("use expansion limit reached at line " + line(at));
        m_context.limitReached = true;
    }

    static std::size_t segmentCount(const ImportShape& shape)
    {
        std::size_t count = 0;
        for (const ImportSubpath& subpath : shape.subpaths)
            count += subpath.segments.size();
        return count;
    }

    // Inside an expansion every element takes one unit of the budget, before it is read (a group
    // holds what was read below it, so it is never dropped afterwards) and a shape its segments.
    bool reserve(const XMLElement& at, std::size_t segments)
    {
        if (m_context.useDepth == 0)
            return true;
        if (m_context.limitReached)
            return false;
        const UseLimits& limits = m_context.limits;
        // The minimum keeps the unsigned subtraction from wrapping below 0. With a maximum of 100
        // segments and 90 spent, 10 are left: a shape of 10 passes and one of 11 is refused.
        if (m_context.expandedElements >= limits.maxElements ||
            segments > limits.maxSegments - std::min(limits.maxSegments, m_context.expandedSegments)) {
            reachLimit(at);
            return false;
        }
        ++m_context.expandedElements;
        m_context.expandedSegments += segments;
        return true;
    }

    // Replaces a use by a copy of its target, appended to CHILDREN. The checks run from cheap to
    // costly and return before any state changes: a missing href, an unknown id, a cycle, a spent
    // budget, the depth. The target is then read anew with the use's style as parent, so two uses
    // of one symbol can look different.
    void readUse(const XMLElement& use, std::vector<ImportElement>& children, const ImportStyle& parentStyle)
    {
        // The plain href takes precedence over the older xlink:href when both are present.
        const char* href = use.Attribute("href");
        if (!href)
            href = use.Attribute("xlink:href");
        std::string ref = href ? href : "";
        if (!ref.empty() && ref.front() == '#')
            ref.erase(0, 1);
        if (ref.empty()) {
            m_context.warnings.push_back("Unresolved <use> element at line " + line(use) + ": no href");
            return;
        }
        const auto found = m_context.ids.find(ref);
        if (found == m_context.ids.end()) {
            m_context.warnings.push_back("Unresolved <use> element at line " + line(use) + ": #" + ref +
                                         " not found");
            return;
        }
        const auto& active = m_context.activeReferences;
        // Only references still being expanded count as a cycle. If a holds a use of b and b one
        // of a, the stack is a, b when a comes up again; two uses of a side by side are fine,
        // since the first has been popped.
        if (std::find(active.begin(), active.end(), ref) != active.end()) {
            m_context.warnings.push_back("Circular <use> reference at line " + line(use) + ": #" + ref);
            return;
        }
        if (m_context.limitReached && m_context.useDepth > 0)
            return;
        // Compared before the increment, so a maximum of 2 allows two nested uses and refuses the
        // third.
        if (m_context.useDepth >= m_context.limits.maxDepth) {
            reachLimit(use);
            return;
        }
        // From here to the matching decrement and pop at the end there must be no early return: a
        // reference left on the stack would make later uses of the same id look circular, and the
        // depth would stay too high.
        m_context.activeReferences.push_back(ref);
        ++m_context.useDepth;

        Transform2D useTransform =
            Transform2D::translation(numberAttribute(use, "x"), numberAttribute(use, "y"));
        // The rightmost transform applies first: the target's own, then the shift by x and y, then
        // the use's transform. With x="10" and a scale of 2, the point 1,0 goes to 11,0 and then
        // to 22,0.
        if (use.Attribute("transform"))
            useTransform = transformOf(use) * useTransform;
        const ImportStyle useStyle = parseStyle(use, parentStyle);
        const XMLElement& target = *found->second;
        const std::string_view name = nameOf(target);
        const std::string useId = elementId(use);
        if (name == "g" || name == "symbol") {
            // The unit is charged at the use, so a limit warning names the line of the use and not
            // that of the target.
            if (reserve(use, 0)) {
                ImportGroup group = readGroup(target, useStyle);
                group.transform = useTransform * group.transform;
                // The target's own id wins; the use's id only fills the gap when the target has
                // none.
                if (group.id.empty())
                    group.id = useId;
                children.emplace_back(std::move(group));
            }
        } else if (name == "image") {
            if (reserve(use, 0)) {
                ImportImage image = readImage(target);
                image.transform = useTransform * image.transform;
                if (image.id.empty())
                    image.id = useId;
                children.emplace_back(std::move(image));
            }
        } else if (std::optional<ImportShape> shape = readShape(target, name, useStyle)) {
            if (reserve(use, segmentCount(*shape))) {
                shape->transform = useTransform * shape->transform;
                if (shape->id.empty())
                    shape->id = useId;
                children.emplace_back(std::move(*shape));
            }
        }

        --m_context.useDepth;
        m_context.activeReferences.pop_back();
    }

    // Builds a shape from one of the basic elements, all of them expressed as path segments in the
    // element's own coordinates. The transform is stored, not applied. Nothing is returned for a
    // path without d, whereas a polyline or polygon without usable points gives a shape with no
    // subpaths.
    std::optional<ImportShape> readShape(const XMLElement& element, std::string_view name,
                                         const ImportStyle& parentStyle)
    {
        ImportShape shape;
        shape.id = elementId(element);
        shape.style = parseStyle(element, parentStyle);
        shape.transform = transformOf(element);
        shape.line = element.GetLineNum();
        const auto number = [&](const char* attribute) { return numberAttribute(element, attribute); };
        if (name == "path") {
            const char* d = element.Attribute("d");
            if (!d)
                return std::nullopt;
            shape.subpaths = parsePathData(d, m_context.warnings);
        } else if (name == "rect") {
            shape.subpaths.push_back(rectangle(element));
        } else if (name == "circle") {
            // A circle is an ellipse whose two radii are equal.
            const float r = number("r");
            shape.subpaths.push_back(ellipse(number("cx"), number("cy"), r, r));
        } else if (name == "ellipse") {
            shape.subpaths.push_back(ellipse(number("cx"), number("cy"), number("rx"), number("ry")));
        } else if (name == "line") {
            ImportSubpath subpath;
            subpath.segments = {MoveTo{number("x1"), number("y1")}, LineTo{number("x2"), number("y2")}};
            shape.subpaths.push_back(std::move(subpath));
        } else if (name == "polyline" || name == "polygon") {
            if (std::optional<ImportSubpath> subpath = readPoints(element, name == "polygon"))
                shape.subpaths.push_back(std::move(*subpath));
        }
        return shape;
    }

    // Two half turns, because an arc whose end is its start draws nothing. For a circle at 10,10
    // with radius 5 the arcs run from 15,10 to 5,10 and back, both with the same sweep, so that
    // they cover opposite halves.
    static ImportSubpath ellipse(float cx, float cy, float rx, float ry)
    {
        ImportSubpath subpath;
        subpath.segments = {MoveTo{cx + rx, cy}, ArcTo{rx, ry, 0.0f, true, true, cx - rx, cy},
                            ArcTo{rx, ry, 0.0f, true, true, cx + rx, cy}, ClosePath{}};
        subpath.closed = true;
        return subpath;
    }

    static ImportSubpath rectangle(const XMLElement& element)
    {
        const float x = numberAttribute(element, "x");
        const float y = numberAttribute(element, "y");
        const float w = numberAttribute(element, "width");
        const float h = numberAttribute(element, "height");
        const bool hasRx = element.Attribute("rx") != nullptr;
        const bool hasRy = element.Attribute("ry") != nullptr;
        float rx = numberAttribute(element, "rx");
        float ry = numberAttribute(element, "ry");
        // A single given radius holds for both axes; the attributes are tested because a radius
        // written as 0 is not the same as a missing one.
        if (hasRx && !hasRy)
            ry = rx;
        else if (hasRy && !hasRx)
            rx = ry;
        // Two corners may at most meet in the middle of a side: with a width of 10, an rx of 8
        // becomes 5 and the top edge shrinks to a line of zero length. The clamp comes after the
        // copying above, so each axis is held to its own side.
        rx = std::min(rx, w / 2.0f);
        ry = std::min(ry, h / 2.0f);
        ImportSubpath subpath;
        subpath.closed = true;
        // If either radius is 0 or less the corners are square, and plain lines replace the arcs.
        if (rx <= 0.0f || ry <= 0.0f) {
            subpath.segments = {MoveTo{x, y}, LineTo{x + w, y}, LineTo{x + w, y + h}, LineTo{x, y + h},
                                ClosePath{}};
            return subpath;
        }
        const auto corner = [&](float ex, float ey) { return ArcTo{rx, ry, 0.0f, false, true, ex, ey}; };
        // Starts after the top left corner and alternates edges and quarter arcs in the order top,
        // right, bottom, left; the last arc ends on the starting point.
        subpath.segments = {MoveTo{x + rx, y},         LineTo{x + w - rx, y},
                            corner(x + w, y + ry),     LineTo{x + w, y + h - ry},
                            corner(x + w - rx, y + h), LineTo{x + rx, y + h},
                            corner(x, y + h - ry),     LineTo{x, y + ry},
                            corner(x + rx, y),         ClosePath{}};
        return subpath;
    }

    static std::optional<ImportSubpath> readPoints(const XMLElement& element, bool closing)
    {
        const char* text = element.Attribute("points");
        if (!text)
            return std::nullopt;
        // The largest size_t value stands for no limit on the count.
        const std::vector<float> numbers = numberList(text, static_cast<std::size_t>(-1));
        if (numbers.size() < 2)
            return std::nullopt;
        ImportSubpath subpath;
        // Half of the numbers are points, and the extra one leaves room for the ClosePath.
        subpath.segments.reserve(numbers.size() / 2 + 1);
        // Numbers are taken in pairs and an odd one at the end is dropped: "0,0 10,0 10" gives two
        // points.
        for (std::size_t i = 0; i + 1 < numbers.size(); i += 2) {
            if (i == 0)
                subpath.segments.push_back(MoveTo{numbers[i], numbers[i + 1]});
            else
                subpath.segments.push_back(LineTo{numbers[i], numbers[i + 1]});
        }
        if (closing) {
            subpath.segments.push_back(ClosePath{});
            subpath.closed = true;
        }
        return subpath;
    }

    // Takes no parent style, as an image record has none. The href is stored as written, without
    // being opened or resolved.
    static ImportImage readImage(const XMLElement& element)
    {
        ImportImage image;
        image.id = elementId(element);
        image.line = element.GetLineNum();
        image.x = numberAttribute(element, "x");
        image.y = numberAttribute(element, "y");
        image.width = numberAttribute(element, "width");
        image.height = numberAttribute(element, "height");
        const char* href = element.Attribute("href");
        if (!href)
            href = element.Attribute("xlink:href");
        image.href = href ? href : "";
        image.transform = transformOf(element);
        return image;
    }

    Context& m_context;
};

ImportResult readDocument(const tinyxml2::XMLDocument& document, const UseLimits& limits)
{
    ImportResult result;
    const XMLElement* root = document.FirstChildElement("svg");
    if (!root) {
        result.warnings.push_back("No <svg> root element found");
        return result;
    }
    result.width = numberAttribute(*root, "width");
    result.height = numberAttribute(*root, "height");
    if (const char* viewBox = root->Attribute("viewBox")) {
        // The cap of 4 also keeps the loop below within the four values of the view box.
        const std::vector<float> numbers = numberList(viewBox, 4);
        for (std::size_t i = 0; i < numbers.size(); ++i)
            result.viewBox[i] = numbers[i];
        result.hasViewBox = true;
        // A width or height that is missing or 0 is taken from the view box: "0 0 200 100" on a
        // root without sizes gives 200 by 100.
        if (result.width == 0.0f)
            result.width = result.viewBox[2];
        if (result.height == 0.0f)
            result.height = result.viewBox[3];
    }
    Context context;
    context.limits = limits;
    Reader reader(context);
    reader.collectIds(*root);
    // The root is read like any other group, so its own style and transform are kept on the
    // result's root.
    result.root = reader.readGroup(*root, ImportStyle());
    // Moved only now, because both the reading of the tree and the path parser add to the list.
    result.warnings = std::move(context.warnings);
    return result;
}

} // namespace

// A failed load gives an empty result whose single warning holds the reason, so callers have to
// look at the warnings to tell it from an empty drawing.
ImportResult parseString(std::string_view text, const UseLimits& limits)
{
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    const svg::XmlLoadResult loaded = svg::loadXml(text, svg::ParseLimits(), document);
    if (!loaded.ok()) {
        ImportResult result;
        result.warnings.push_back("XML parse error: " + loaded.reason);
        return result;
    }
    return readDocument(document, limits);
}

ImportResult parseFile(const std::string& path, const UseLimits& limits)
{
    // Binary mode keeps the measured size equal to the number of bytes read, without any
    // translation of line ends.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        ImportResult result;
        result.warnings.push_back("Could not open file: " + path);
        return result;
    }
    // A file beyond the XML cap is refused before it is read into memory.
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    file.seekg(0, std::ios::beg);
    // The test for a negative size, which tellg gives on failure, must come before the cast: as an
    // unsigned number, -1 would be huge and be reported as a drawing that is too large.
    if (size < 0 || static_cast<std::uint64_t>(size) > svg::ParseLimits().maxBytes) {
        ImportResult result;
        result.warnings.push_back(size < 0 ? "Could not open file: " + path
                                           : "XML parse error: The drawing is too large.");
        return result;
    }
    std::string text(static_cast<std::size_t>(size), '\0');
    file.read(text.data(), size);
    // A read that comes up short counts as a failure, so that a partly filled buffer with zero
    // bytes at its end is never parsed.
    if (file.gcount() != size) {
        ImportResult result;
        result.warnings.push_back("Could not open file: " + path);
        return result;
    }
    return parseString(text, limits);
}

} // namespace importlib::SvgImport
