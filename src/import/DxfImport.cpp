/*
 * Turns DXF text into a result tree in one forward pass. Reader splits the text into pairs of a
 * code line and a value line, with one pair of lookahead; parse hands each known section to its
 * own function, which reads up to ENDSEC. These share one Parser, which collects units, layers,
 * blocks and root elements. Sections are taken in file order, so entities find only the layers and
 * blocks that come before them. A code 0 pair opens the next record, so inner loops peek and leave
 * it unread.
 */
#include "import/DxfImport.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace importlib::DxfImport {

namespace {

// A fixed set, unlike std::isspace, which depends on the locale and is undefined for negative char
// values.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Skips leading white space and a '+' sign, which from_chars does not accept.
const char* numberStart(const std::string& value)
{
    const char* p = value.data();
    const char* end = p + value.size();
    while (p != end && isSpace(*p))
        ++p;
    // The sign stays when '-' follows, so "+5" reads as 5 while "+-5" fails to convert instead of
    // becoming -5.
    if (p != end && *p == '+' && (p + 1 == end || p[1] != '-'))
        ++p;
    return p;
}

std::optional<std::int32_t> convertInt(const std::string& value)
{
    const char* end = value.data() + value.size();
    std::int32_t n = 0;
    const auto [ptr, ec] = std::from_chars(numberStart(value), end, n, 10);
    if (ec != std::errc())
        return std::nullopt;
    return n;
}

bool isKeyword(const GroupPair& pair, std::int32_t code, const char* value)
{
    return pair.code == code && pair.value == value;
}

void skipSection(Reader& reader)
{
    while (auto pair = reader.readPair())
        if (isKeyword(*pair, 0, "ENDSEC"))
            return;
}

// $INSUNITS wins over $MEASUREMENT in either order: a unit it knows overwrites what is set, while
// $MEASUREMENT is used only as long as hasUnits is false. The scale is in millimetres per drawing
// unit, so 1 (inches) gives 25.4.
void readHeader(Parser& parser)
{
    ImportResult& result = parser.result;
    while (auto pair = parser.reader.readPair()) {
        if (isKeyword(*pair, 0, "ENDSEC"))
            return;
        if (isKeyword(*pair, 9, "$INSUNITS")) {
            const auto value = parser.reader.readPair();
            if (!value || value->code != 70)
                continue;
            double scale = 0.0;
            switch (value->toInt(0)) {
            case 1:
                scale = 25.4;
                break;
            case 2:
                scale = 304.8;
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
            // Other codes keep scale at 0, so the result is not touched and $MEASUREMENT can still
            // decide.
            default:
                break;
            }
            if (scale > 0.0) {
                result.unitScale = scale;
                result.hasUnits = true;
            }
        } else if (isKeyword(*pair, 9, "$MEASUREMENT") && !result.hasUnits) {
            const auto value = parser.reader.readPair();
            if (value && value->code == 70) {
                result.unitScale = value->toInt(0) == 1 ? 1.0 : 25.4;
                result.hasUnits = true;
            }
        }
    }
}

void readLayerTable(Parser& parser)
{
    Reader& reader = parser.reader;
    while (auto pair = reader.readPair()) {
        if (isKeyword(*pair, 0, "ENDTAB"))
            return;
        if (!isKeyword(*pair, 0, "LAYER"))
            continue;
        Layer layer;
        while (auto next = reader.peekPair()) {
            if (next->code == 0)
                break;
            reader.readPair();
            if (next->code == 2) {
                layer.name = next->value;
            } else if (next->code == 62) {
                // DXF negates the colour of a layer that is off, so -3 is stored as colour 3.
                const std::int32_t n = next->toInt(0);
                // The most negative value has no absolute value in int32.
                layer.color = n == INT32_MIN ? INT32_MAX : (n < 0 ? -n : n);
            }
        }
        // A layer without a name is dropped, and a repeated name replaces the earlier layer.
        if (!layer.name.empty())
            parser.layers[layer.name] = std::move(layer);
    }
}

void readTables(Parser& parser)
{
    Reader& reader = parser.reader;
    while (auto pair = reader.readPair()) {
        if (isKeyword(*pair, 0, "ENDSEC"))
            return;
        if (!isKeyword(*pair, 0, "TABLE"))
            continue;
        const auto name = reader.readPair();
        if (name && isKeyword(*name, 2, "LAYER")) {
            readLayerTable(parser);
            continue;
        }
        while (auto inner = reader.readPair())
            if (isKeyword(*inner, 0, "ENDTAB"))
                break;
    }
}

// Counts each element and, through groups, everything below it: a group of three plain shapes
// weighs 4. An insertion inside a block is itself a group, so its copies count too.
std::size_t weightOf(const std::vector<ImportElement>& elements)
{
    std::size_t n = 0;
    for (const ImportElement& element : elements) {
        ++n;
        if (const auto* group = std::get_if<ImportGroup>(&element.node))
            n += weightOf(group->children);
    }
    return n;
}

void readBlocks(Parser& parser)
{
    Reader& reader = parser.reader;
    while (auto pair = reader.readPair()) {
        if (isKeyword(*pair, 0, "ENDSEC"))
            return;
        if (!isKeyword(*pair, 0, "BLOCK"))
            continue;
        Block block;
        // A base point that is not finite would move every insertion of the block there.
        bool invalidBase = false;
        while (auto next = reader.peekPair()) {
            if (next->code == 0)
                break;
            reader.readPair();
            // Checked on the text, since toFloat would turn an out-of-range value into 0 and the
            // block would look valid. Code 30 counts as well, although only X and Y are stored.
            if (next->code == 10 || next->code == 20 || next->code == 30)
                invalidBase = invalidBase || isInvalidNumber(next->value);
            if (next->code == 2)
                block.name = next->value;
            else if (next->code == 10)
                block.baseX = next->toFloat(0.0);
            else if (next->code == 20)
                block.baseY = next->toFloat(0.0);
        }
        while (!reader.atEnd()) {
            const auto next = reader.peekPair();
            if (!next)
                break;
            if (isKeyword(*next, 0, "ENDBLK")) {
                reader.readPair();
                while (auto trailing = reader.peekPair()) {
                    if (trailing->code == 0)
                        break;
                    reader.readPair();
                }
                break;
            }
            // readEntity has to take at least one pair even when it returns nothing, or this loop
            // would peek at the same pair forever.
            if (auto element = readEntity(parser))
                block.elements.push_back(std::move(*element));
        }
        // Decided only now, so that the block's entities are consumed either way. A dropped block
        // counts as one invalid entity, at its BLOCK line.
        if (invalidBase) {
            countInvalidEntity(parser, pair->line);
        } else if (!block.name.empty()) {
            block.weight = weightOf(block.elements);
            std::string name = block.name;
            parser.blocks[name] = std::move(block);
        }
    }
}

void readEntities(Parser& parser)
{
    Reader& reader = parser.reader;
    while (!reader.atEnd()) {
        const auto next = reader.peekPair();
        if (!next)
            return;
        if (isKeyword(*next, 0, "ENDSEC")) {
            reader.readPair();
            return;
        }
        if (auto element = readEntity(parser))
            parser.result.root.children.push_back(std::move(*element));
    }
}

} // namespace

bool isInvalidNumber(const std::string& value)
{
    const char* start = numberStart(value);
    const char* end = value.data() + value.size();
    double number = 0.0;
    const auto [ptr, ec] = std::from_chars(start, end, number);
    // The negated comparison also catches nan, which from_chars accepts and for which <= is false.
    // 1e39 is invalid too, since FLT_MAX is about 3.4e38.
    if (ec == std::errc())
        return !(std::fabs(number) <= FLT_MAX);
    if (ec != std::errc::result_out_of_range)
        return false;
    // Out of a double's range: too large, unless a negative exponent or a missing whole part
    // makes it too small.
    const std::string_view text(start, static_cast<std::size_t>(ptr - start));
    // "1e400" is too large and so invalid; "1e-400" has '-' after the e, is merely too small and
    // passes.
    const std::size_t exponent = text.find_first_of("eE");
    if (exponent != std::string_view::npos)
        return !(exponent + 1 < text.size() && text[exponent + 1] == '-');
    // Without an exponent, a digit other than 0 before the point means too large. In 0.000...1 the
    // first character found is the point itself, so this is false; with no point at all, find
    // gives npos and it is true.
    return text.find_first_not_of("+-0") < text.find('.');
}

std::int32_t GroupPair::toInt(std::int32_t fallback) const
{
    return convertInt(value).value_or(fallback);
}

bool readNumber(const std::string& value, double& out)
{
    const char* end = value.data() + value.size();
    double number = 0.0;
    const auto [ptr, ec] = std::from_chars(numberStart(value), end, number);
    if (ec != std::errc())
        return false;
    out = number;
    return true;
}

double GroupPair::toFloat(double fallback) const
{
    // readNumber leaves its output alone on failure, so the fallback set here survives.
    double number = fallback;
    readNumber(value, number);
    return number;
}

Reader::Reader(std::string_view input) : text(input)
{
    // The sentinel of a binary DXF is 22 bytes: this text and four control bytes. With binary set,
    // readPair returns nothing and parse only adds its warning.
    binary = text.size() >= 22 && text.compare(0, 18, "AutoCAD Binary DXF") == 0;
}

bool Reader::atEnd() const
{
    // A peeked pair is still to be read even when the text behind it is used up; without this test
    // the last pair would be lost.
    if (pushedBack)
        return false;
    return position >= text.size() || binary || stopLine != 0;
}

std::string Reader::nextLine()
{
    const std::size_t start = std::min(position, text.size());
    std::size_t stop = start;
    while (stop < text.size() && text[stop] != '\n' && text[stop] != '\r')
        ++stop;
    position = stop;
    if (position < text.size() && text[position] == '\r')
        ++position;
    if (position < text.size() && text[position] == '\n') {
        ++position;
        ++line;
    }
    return text.substr(start, stop - start);
}

std::optional<GroupPair> Reader::readPair()
{
    if (pushedBack) {
        std::optional<GroupPair> pair = std::move(pushedBack);
        // A moved-from optional still holds a value, so without the reset the next call would
        // return the emptied pair again.
        pushedBack.reset();
        return pair;
    }
    if (position >= text.size() || binary || stopLine != 0)
        return std::nullopt;
    // Taken before nextLine moves the counter, so messages name the code line and not the value
    // line.
    const std::int32_t codeLine = line;
    std::string code = nextLine();
    std::size_t first = 0;
    while (first < code.size() && isSpace(code[first]))
        ++first;
    std::size_t last = code.size();
    while (last > first && isSpace(code[last - 1]))
        --last;
    code = code.substr(first, last - first);
    // An empty last line is a normal end of the text; an empty code line further up fails to
    // convert and stops the reading.
    if (code.empty() && position >= text.size())
        return std::nullopt;
    const auto number = convertInt(code);
    if (!number) {
        if (position < text.size())
            nextLine();
        // From here atEnd is true and further reads give nothing, so the section loops run out and
        // parse keeps what it has.
        stopLine = codeLine;
        return std::nullopt;
    }
    std::string value = nextLine();
    while (!value.empty() && isSpace(value.back()))
        value.pop_back();
    return GroupPair{*number, std::move(value), codeLine};
}

std::optional<GroupPair> Reader::peekPair()
{
    if (!pushedBack)
        pushedBack = readPair();
    return pushedBack;
}

ImportResult parse(std::string_view text, std::vector<std::string>& warnings)
{
    return parse(text, warnings, kMaxExpandedElements);
}

ImportResult parse(std::string_view text, std::vector<std::string>& warnings, std::size_t maxExpandedElements)
{
    Parser parser(text, warnings);
    parser.expansionLimit = maxExpandedElements;
    Reader& reader = parser.reader;
    if (reader.isBinary()) {
        warnings.emplace_back("Binary DXF files are not supported");
    } else {
        while (!reader.atEnd()) {
            const auto pair = reader.readPair();
            if (!pair || isKeyword(*pair, 0, "EOF"))
                break;
            if (!isKeyword(*pair, 0, "SECTION"))
                continue;
            const auto name = reader.readPair();
            if (!name || name->code != 2)
                continue;
            if (name->value == "HEADER")
                readHeader(parser);
            else if (name->value == "TABLES")
                readTables(parser);
            else if (name->value == "BLOCKS")
                readBlocks(parser);
            else if (name->value == "ENTITIES")
                readEntities(parser);
            else
                skipSection(reader);
        }
        if (parser.invalidEntities > 0)
            warnings.push_back(std::to_string(parser.invalidEntities) +
                               " entities with invalid numbers were skipped, the first at line " +
                               std::to_string(parser.firstInvalidLine));
        if (reader.stoppedAtLine() != 0)
            warnings.push_back("DXF reading stopped at line " + std::to_string(reader.stoppedAtLine()) +
                               ": group code is not a number");
    }
    ImportResult result = parser.result;
    // The whole list goes in, with any warnings the caller's vector already held.
    result.warnings = warnings;
    return result;
}

ImportResult parse(std::string_view text)
{
    std::vector<std::string> warnings;
    return parse(text, warnings);
}

ImportResult readFile(const std::string& path)
{
    ImportResult failed;
    std::ifstream in(path, std::ios::binary);
    struct stat info
    {};
    // A directory can be opened as a stream on some POSIX systems, so the file type is checked as
    // well.
    if (!in || ::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) {
        failed.warnings.push_back("Could not open file: " + path);
        return failed;
    }
    if (static_cast<std::uint64_t>(info.st_size) > kMaxFileBytes) {
        failed.warnings.push_back("File too large to import (over 1 GiB): " + path);
        return failed;
    }
    // The extra parentheses keep this from being parsed as a function declaration. Reader then
    // makes its own copy of the text.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return parse(text);
}

} // namespace importlib::DxfImport
