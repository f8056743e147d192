/*
 * Reads a DXF text into layers and blocks and finds the scale of its units. The whole text is cut
 * into pairs of a code line and a value line, which wait in a queue. The header variables are
 * looked up in the full queue; then readSections empties it, handing the pairs to the readers of
 * blocks and entities. The pairs are views, so the text must outlive the queue. Pairs are consumed
 * through popPair, which keeps the last line number and the mark for invalid numbers up to date.
 * Skipped entities are counted on the way and reported at the end.
 */
#include "import/dxfreader/DxfReader.h"

#include "base/logging.h"
#include "base/str.h"

#include <fmt/format.h>

#include <charconv>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>

#include <locale.h>

// Lines of the whole file in memory, as views into it. After a final line end one more read gives
// an empty line and only the read after that fails, as a stream read line by line would.
class DxfReader::LineScanner
{
public:
    // Keeps a reference, not a copy: the text must outlive the scanner and the lines it hands out.
    explicit LineScanner(const std::string& text) : m_text(text) {}

    bool next(std::string_view& out)
    {
        if (m_atEnd)
            return false;
        const char* const data = m_text.data();
        const std::size_t size = m_text.size();
        std::size_t end = m_pos;
        while (end < size && data[end] != '\n' && data[end] != '\r')
            ++end;
        out = std::string_view(data + m_pos, end - m_pos);
        // The last line has no line end. It is still delivered, even when empty, and m_atEnd makes
        // the next call fail.
        if (end == size) {
            m_atEnd = true;
            m_pos = size;
            return true;
        }
        m_pos = end + 1;
        // CR LF is one line end. Counted as two, it would put an empty line after each line and
        // mix up codes and values.
        if (data[end] == '\r' && m_pos < size && data[m_pos] == '\n')
            ++m_pos;
        return true;
    }

private:
    const std::string& m_text;
    std::size_t m_pos = 0;
    bool m_atEnd = false;
};

namespace {

// The "C" locale, for the rare texts that from_chars does not read whole.
locale_t cLocale()
{
    // Created once and kept for the life of the process. A global locale with a decimal comma
    // would make strtod stop at the point and read "1.5" as 1.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

bool isBlank(char c)
{
    // The range from tab to carriage return also covers line feed, vertical tab and form feed.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Codes are often padded with blanks on the left, and from_chars does not skip blanks; trimming
// first keeps such texts on the fast path.
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    return text;
}

// The C library's atoi, without its undefined behaviour on numbers out of range.
int codeOf(std::string_view text)
{
    long value = 0;
    const char* const last = text.data() + text.size();
    const auto [end, error] = std::from_chars(text.data(), last, value);
    // Anything from_chars does not read whole (a plus sign, trailing text, overflow) goes the
    // slow way, which reads it as strtol would.
    if (error != std::errc() || end != last)
        value = strtol_l(std::string(text).c_str(), nullptr, 10, cLocale());
    // long can be wider than int, so a value may have been read correctly and still not fit. It is
    // limited instead of cut to some unrelated code.
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

// Coordinates, radii, bulges, scales, angles and the extrusion: the numbers that place a shape.
bool isPlacingNumber(int code)
{
    return (code >= 10 && code <= 51) || (code >= 210 && code <= 230);
}

} // namespace

// Points are copied and polylines moved. The name and the other fields of this layer stay as they
// are.
void DxfReader::Layer::append(Layer&& other)
{
    points.insert(points.end(), other.points.begin(), other.points.end());
    polylines.insert(polylines.end(), std::make_move_iterator(other.polylines.begin()),
                     std::make_move_iterator(other.polylines.end()));
    // The moved-from polylines would otherwise stay behind in the other layer in an unspecified
    // state.
    other.polylines.clear();
}

// False means that the file could not be opened. Problems in the content are left to the error
// list and do not change the result.
bool DxfReader::read(const std::wstring& path)
{
    const std::string name = vx::ToUTF8(path);
    // Binary mode leaves the line ends as they are in the file for LineScanner to sort out. The
    // pointer closes the file on each way out.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(name.c_str(), "rb"), &std::fclose);
    if (!file)
        return false;
    std::string text;
    char buffer[1 << 16];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
        text.append(buffer, got);
    readText(text);
    return true;
}

// The order matters: readHeader searches the complete queue and must run before readSections
// empties it, and the two reports need the final counts.
void DxfReader::readText(const std::string& text)
{
    PairQueue queue;
    readPairs(text, queue);
    readHeader(queue);
    readSections(queue);
    reportInvalidNumbers();
    reportSkipped();
}

void DxfReader::readPairs(const std::string& text, PairQueue& queue)
{
    LineScanner lines(text);
    std::string_view code;
    std::string_view value;
    int line = 1;
    for (;;) {
        // Both lines are read before the test, so a code without a value is dropped. That also
        // disposes of the empty line after a final line end: for "0", "EOF" and a line end, the
        // third line finds no partner.
        const bool haveCode = lines.next(code);
        const bool haveValue = lines.next(value);
        if (!haveCode || !haveValue)
            break;
        GroupPair pair;
        pair.code = codeOf(trimmed(code));
        pair.line = line;
        pair.text = trimmed(value);
        // Only codes that hold numbers are converted; for the others the value is 0 and the text
        // counts.
        pair.value = GroupPair::readsNumber(pair.code) ? numberOf(pair.text) : 0.0;
        queue.add(pair);
        line += 2;
    }
}

// "+2.5" fails in from_chars and is read by strtod as 2.5; "1e400" becomes infinity there, which
// popPair notices if the code places a shape. Text without a number gives 0.
double DxfReader::numberOf(std::string_view text)
{
    double value = 0.0;
    const char* const last = text.data() + text.size();
    const auto [end, error] = std::from_chars(text.data(), last, value);
    // Both round correctly, so they agree wherever from_chars reads the whole text; strtod takes
    // the rest (a plus sign, hexadecimal, trailing text, overflow to infinity, empty text).
    if (error != std::errc() || end != last)
        value = strtod_l(std::string(text).c_str(), nullptr, cLocale());
    return value;
}

// Gives the index of the first pair with this text, whatever its code, or -1. Nothing is consumed.
long DxfReader::findValue(const PairQueue& queue, std::string_view text)
{
    for (std::size_t i = 0; i < queue.size(); ++i)
        if (queue[i].text == text)
            return static_cast<long>(i);
    return -1;
}

void DxfReader::readHeader(const PairQueue& queue)
{
    const long a = findValue(queue, "$INSUNITS");
    // The value of a variable is the pair after its name, so that pair has to exist. A match at
    // index 0 is treated like no match.
    if (a > 0 && static_cast<std::size_t>(a + 1) < queue.size()) {
        const double number = queue[a + 1].number();
        // Only small whole parts can name a unit; the guard keeps the conversion defined.
        const long n = std::fabs(number) < 1e6 ? static_cast<long>(number) : -1;
        // The scale is millimetres per drawing unit, for example 12 * 25.4 = 304.8 for feet. 0
        // stands for "not found" and leads on to $MEASUREMENT.
        double scale = 0.0;
        switch (n) {
        case 1:
            scale = 25.4;
            break;
        case 2:
            scale = 12 * 25.4;
            break;
        case 4:
            scale = 1.0;
            break;
        case 5:
            scale = 10.0;
            break;
        case 6:
            scale = 1000.0;
            break;
        case 9:
            scale = 0.0254;
            break;
        case 13:
            scale = 0.001;
            break;
        default:
            break;
        }
        if (scale > 0.0) {
            unitScale = scale;
            unitsKnown = true;
            return;
        }
    }
    // A unitless or unlisted $INSUNITS leaves the units to $MEASUREMENT, as the import reads them:
    // one file, one size, whichever way it is opened.
    const long b = findValue(queue, "$MEASUREMENT");
    // Here the code is checked too. The value 1 means metric and gives 1.0, any other value
    // inches. If this fails as well, unitScale and unitsKnown are left untouched.
    if (b > 0 && static_cast<std::size_t>(b + 1) < queue.size() && queue[b + 1].code == 70) {
        unitScale = queue[b + 1].value == 1.0 ? 1.0 : 25.4;
        unitsKnown = true;
    }
}

// Takes the front pair out of the queue, which must not be empty. An infinite or NaN number sets
// m_invalidNumber and a later good number does not clear it, so readEntity can ask once after the
// whole entity.
DxfReader::GroupPair DxfReader::popPair(PairQueue& queue)
{
    const GroupPair pair = queue.take();
    m_lastLine = pair.line;
    if (isPlacingNumber(pair.code)) {
        const double number = pair.number();
        if (!std::isfinite(number))
            m_invalidNumber = true;
    }
    return pair;
}

// Drops pairs up to and including ENDSEC, or to the end of the queue, and returns how many pairs
// that were.
std::size_t DxfReader::consumeSection(PairQueue& queue)
{
    std::size_t count = 0;
    while (!queue.empty()) {
        const GroupPair p = popPair(queue);
        ++count;
        if (p.code == 0 && p.text == "ENDSEC")
            break;
    }
    return count;
}

// Takes the pairs up to the next code 0, which stays in the queue as the start of what follows.
// The range points into m_entity, so the next call invalidates it. It is empty when a code 0 comes
// at once.
DxfReader::PairRange DxfReader::collectEntity(PairQueue& queue)
{
    m_entity.clear();
    while (!queue.empty() && queue.front().code != 0)
        m_entity.push_back(popPair(queue));
    PairRange pairs;
    pairs.first = m_entity.data();
    pairs.last = m_entity.data() + m_entity.size();
    return pairs;
}

// Looks at the next pair without taking it; with an empty queue the line of the last pair taken
// has to do.
int DxfReader::lineAfter(const PairQueue& queue) const
{
    return queue.empty() ? m_lastLine : queue.front().line;
}

// A section is a pair 0 SECTION followed by a pair 2 with its name. Each branch consumes its
// section through ENDSEC, so the loop meets the next SECTION at the top level. The results of the
// block and entity readers are not used: a section cut short keeps what was read.
void DxfReader::readSections(PairQueue& queue)
{
    vx::LogInfo("---BEGIN DXF---");
    while (!queue.empty()) {
        const GroupPair p = popPair(queue);
        if (p.code == 0 && p.text == "SECTION") {
            vx::LogInfo(fmt::format("DXF BEGIN SECTION (Line {})", p.line));
            if (queue.empty())
                break;
            const GroupPair q = popPair(queue);
            if (q.code == 2 && q.text == "BLOCKS") {
                vx::LogInfo(fmt::format("\tDXF BLOCKS (Line {})", q.line));
                readBlocks(queue);
            } else if (q.code == 2 && q.text == "ENTITIES") {
                readEntities(queue);
                vx::LogInfo(fmt::format("\tDXF ENTITIES (Line {})", q.line));
            } else if (q.code == 2 && q.text == "HEADER") {
                // The variables were already looked up by readHeader, so the pairs are only
                // removed.
                consumeSection(queue);
                vx::LogInfo(fmt::format("\tDXF HEADER (Line {})", q.line));
            } else if (q.code == 2 && q.text == "TABLES") {
                // Nothing is kept from the tables. The inner loop passes over the records of one
                // table, so that the outer one looks for ENDSEC between tables.
                while (!queue.empty()) {
                    const GroupPair t = popPair(queue);
                    if (t.code != 0)
                        continue;
                    if (t.text == "ENDSEC")
                        break;
                    if (t.text == "TABLE") {
                        // An ENDSEC met inside an unfinished table ends only the table.
                        while (!queue.empty()) {
                            const GroupPair u = popPair(queue);
                            if (u.code == 0 && (u.text == "ENDTAB" || u.text == "ENDSEC"))
                                break;
                        }
                    }
                }
                vx::LogInfo(fmt::format("\tDXF TABLES (Line {})", q.line));
            } else if (q.code == 2 && (q.text == "OBJECTS" || q.text == "THUMBNAILIMAGE")) {
                const std::size_t count = consumeSection(queue);
                vx::LogInfo(fmt::format("\tDXF {} consumed {} lines ", q.text, count));
            } else if (q.code == 2) {
                vx::LogInfo(fmt::format("\tDXF Skipping line:{}, {}->{}", q.line, q.code, q.text));
                consumeSection(queue);
            } else if (q.code == 0 && q.text == "ENDSEC") {
                // The section ended before it was named. Its ENDSEC is already taken; consuming on
                // from here would swallow the next section.
                vx::LogInfo(fmt::format("\tDXF ENDSEC (Line {})", q.line));
            } else if (q.code == 0) {
                vx::LogInfo(fmt::format("\tDXF Skipping line:{}, {}->{}", q.line, q.code, q.text));
                consumeSection(queue);
            }
        } else if (p.code == 0 || p.code == 2) {
            vx::LogInfo(fmt::format("DXF Skipping line:{}, {}->{}", p.line, p.code, p.text));
        }
    }
}

// Finds or creates the layer. The index maps names to positions because adding a layer may move
// the others in memory; for the same reason the returned reference should not be held across
// another call.
DxfReader::Layer& DxfReader::layerNamed(const std::string& name)
{
    const auto found = m_layerIndex.find(name);
    if (found != m_layerIndex.end())
        return layers[found->second];
    // Must come before emplace_back, while size() is still the position the new layer will get.
    m_layerIndex.emplace(name, layers.size());
    layers.emplace_back();
    layers.back().layer = name;
    return layers.back();
}

// A layer is created even if the shapes are empty, so layers can hold entries that draw nothing.
void DxfReader::addToLayer(Layer&& shapes)
{
    layerNamed(shapes.layer).append(std::move(shapes));
}

// Expects the start pair to be taken and the rest of the entity to be at the front of the queue.
// For a kind it does not read, it leaves those pairs there; the callers' loops pass over them,
// since their codes are not 0.
bool DxfReader::readEntity(const GroupPair& start, PairQueue& queue, Layer& shapes)
{
    const std::string_view kind = start.text;
    // The sizes are remembered because in a block the shapes already hold earlier entities, which
    // must survive when this one is taken back.
    const std::size_t points = shapes.points.size();
    const std::size_t polylines = shapes.polylines.size();
    // Pairs popped before this entity may have set the mark; without the reset it would be blamed
    // for their numbers.
    m_invalidNumber = false;
    bool read = true;
    if (kind == "LINE")
        read = readLineEntity(queue, shapes);
    else if (kind == "CIRCLE")
        read = readCircle(queue, shapes);
    else if (kind == "ARC")
        read = readArc(queue, shapes);
    else if (kind == "ELLIPSE")
        read = readEllipse(queue, shapes);
    else if (kind == "SPLINE")
        read = readSpline(queue, shapes);
    else if (kind == "POINT")
        read = readPoint(queue, shapes);
    else if (kind == "POLYLINE" || kind == "LWPOLYLINE")
        read = readPolyline(queue, shapes);
    else if (kind == "INSERT")
        read = readInsert(queue);
    else {
        // The kinds a CAD program draws with; the others (VERTEX and SEQEND met on their own,
        // ATTRIB, VIEWPORT and the like) draw nothing a cut would miss.
        if (kind == "TEXT" || kind == "MTEXT" || kind == "HATCH" || kind == "SOLID" || kind == "DIMENSION" ||
            kind == "LEADER" || kind == "3DFACE" || kind == "MESH" || kind == "SURFACE")
            skipEntity(kind, start.line);
        return true;
    }
    if (m_invalidNumber) {
        // One such number would carry into toolpaths and G-code: the whole entity goes.
        shapes.points.resize(points);
        shapes.polylines.resize(polylines);
        // Only the first line is kept, as reportInvalidNumbers gives one message for the lot.
        if (m_invalidEntities++ == 0)
            m_firstInvalidLine = start.line;
        m_invalidNumber = false;
    }
    return read;
}

void DxfReader::reportInvalidNumbers()
{
    if (m_invalidEntities > 0)
        addError(vx::ToWide(fmt::format("{} entities with invalid numbers were skipped", m_invalidEntities)),
                 m_firstInvalidLine);
}

// One entry per kind, with the count and the line of the first one met. A drawing with 500 texts
// thus gives one message and not 500.
void DxfReader::skipEntity(std::string_view kind, int line)
{
    for (Skipped& skipped : m_skipped)
        if (skipped.kind == kind) {
            ++skipped.count;
            return;
        }
    m_skipped.push_back({std::string(kind), 1, line});
}

void DxfReader::reportSkipped()
{
    for (const Skipped& skipped : m_skipped) {
        std::string message = "Skipping unsupported DXF entity: " + skipped.kind;
        if (skipped.count > 1)
            message += fmt::format(" ({} entities)", skipped.count);
        addError(vx::ToWide(message), skipped.line);
    }
}

// True when ENDSEC was reached and each entity was read; a queue that runs out first gives false.
bool DxfReader::readEntities(PairQueue& queue)
{
    bool allRead = true;
    while (!queue.empty()) {
        const GroupPair p = popPair(queue);
        if (p.code == 0 && p.text == "ENDSEC")
            return allRead;
        // Each entity gets its own shapes because its layer is known only after reading;
        // addToLayer then merges them into the layer of that name.
        Layer shapes;
        // The &= has no short circuit, so later entities are read even after one has failed.
        if (p.code == 0)
            allRead &= readEntity(p, queue, shapes);
        addToLayer(std::move(shapes));
    }
    return false;
}

// Collects the shapes between BLOCK and ENDBLK into one record and stores it at ENDBLK. Shapes met
// outside a block land in the same record but are thrown away when the next BLOCK starts afresh.
bool DxfReader::readBlocks(PairQueue& queue)
{
    Layer block;
    bool inBlock = false;
    while (!queue.empty()) {
        const GroupPair p = popPair(queue);
        if (p.code != 0)
            continue;
        const std::string_view kind = p.text;
        if (kind == "ENDSEC")
            return true;
        if (kind == "BLOCK") {
            // Asked before collectEntity takes the pairs: it is the line of the first pair after
            // BLOCK.
            const int line = lineAfter(queue);
            const PairRange pairs = collectEntity(queue);
            const GroupPair* name = nullptr;
            const GroupPair* handle = nullptr;
            const GroupPair* x = nullptr;
            const GroupPair* y = nullptr;
            const GroupPair* z = nullptr;
            for (const GroupPair& pair : pairs) {
                // Picks the pointer that belongs to the code. The first pair of each code wins, so
                // a repeated code further on does not replace the name or the base point.
                const GroupPair** slot = pair.code == 2    ? &name
                                         : pair.code == 5  ? &handle
                                         : pair.code == 10 ? &x
                                         : pair.code == 20 ? &y
                                         : pair.code == 30 ? &z
                                                           : nullptr;
                if (slot && !*slot)
                    *slot = &pair;
            }
            // A block needs a name and the x and y of its base point; a missing z counts as 0 and
            // a missing handle as empty.
            if (name && x && y) {
                block = Layer();
                block.name = name->text;
                block.handle = handle ? handle->text : std::string_view();
                block.basePoint = Point(x->value, y->value, z ? z->value : 0.0);
                block.line = line;
                vx::LogInfo(fmt::format("BEGIN BLOCK LINE: {}, {}", line, block.handle));
                inBlock = true;
            }
        } else if (kind == "ENDBLK") {
            // An ENDBLK without an accepted BLOCK before it stores nothing.
            if (inBlock) {
                blocks.push_back(block);
                inBlock = false;
            }
        } else if (kind != "INSERT") {
            // An INSERT inside a block is passed over, so blocks hold direct shapes and no nested
            // references. The result is not used: a failed entity does not stop the block.
            readEntity(p, queue, block);
        }
    }
    return false;
}

// A line of 0 or less means that no place is known, and the message goes in without the "LINE n: "
// prefix.
void DxfReader::addError(const std::wstring& message, int line)
{
    if (line > 0)
        errors.push_back(vx::ToWide(fmt::format("LINE {}: {}", line, vx::ToUTF8(message))));
    else
        errors.push_back(message);
}
