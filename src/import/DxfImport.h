#pragma once
// The import library's DXF reader: an ASCII DXF text into the result tree, one styled shape per
// supported entity and one group per block insertion. Coordinates stay in drawing units as
// written; the unit scale is recorded, never applied. Bad input never throws: every problem is a
// warning and what was read before it stays. Shares nothing with the loaders' DXF reader.

#include "import/ImportResult.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace importlib::DxfImport {

// Beyond this many elements copied by block insertions an INSERT yields nothing: a few nested
// blocks of ten insertions each would otherwise ask for 10^8 copies.
constexpr std::size_t kMaxExpandedElements = 2000000;
// Files are read whole into memory, twice; larger ones are refused.
constexpr std::uint64_t kMaxFileBytes = std::uint64_t(1) << 30;

struct GroupPair
{
    std::int32_t code = 0;
    std::string value; // trailing white space removed
    std::int32_t line = 0;

    // Base 10, leading white space and a sign allowed, trailing characters ignored; FALLBACK when
    // nothing converts or the number is out of range. Independent of the process locale.
    std::int32_t toInt(std::int32_t fallback) const;
    double toFloat(double fallback) const;
};

class Reader
{
public:
    explicit Reader(std::string_view text);

    bool atEnd() const;
    bool isBinary() const { return binary; }
    std::string nextLine();
    std::optional<GroupPair> readPair();
    std::optional<GroupPair> peekPair();
    // The line of the code line that did not convert, or 0 when reading did not stop on one.
    std::int32_t stoppedAtLine() const { return stopLine; }

private:
    std::string text;
    std::size_t position = 0;
    std::int32_t line = 1;
    bool binary = false;
    std::optional<GroupPair> pushedBack;
    // A code line that is not a number ends all reading: the pairs after it cannot be trusted.
    std::int32_t stopLine = 0;
};

struct Layer
{
    std::string name;
    std::int32_t color = 7;
};

struct Block
{
    std::string name;
    double baseX = 0.0;
    double baseY = 0.0;
    std::vector<ImportElement> elements;
    std::size_t weight = 0; // elements in the tree below, counted when the block is stored
};

struct Entity
{
    std::string type;
    std::int32_t line = 0;
    std::vector<std::pair<std::int32_t, std::string>> groups;

    double getFloat(std::int32_t code, double fallback) const;
    std::int32_t getInt(std::int32_t code, std::int32_t fallback) const;
    std::string getString(std::int32_t code, const std::string& fallback) const;
    std::vector<double> getFloats(std::int32_t code) const;
    std::vector<Vec2> getPoints(std::int32_t xCode, std::int32_t yCode) const;
};

using LayerTable = std::unordered_map<std::string, Layer>;

struct Parser
{
    Parser(std::string_view text, std::vector<std::string>& warningList) : reader(text), warnings(warningList)
    {}

    Reader reader;
    std::vector<std::string>& warnings;
    ImportResult result;
    LayerTable layers;
    std::unordered_map<std::string, Block> blocks;
    std::size_t expansionLimit = kMaxExpandedElements;
    std::size_t expandedElements = 0;
    bool expansionTruncated = false;
    // Entities dropped for a number that is infinite, not a number or beyond FLT_MAX.
    std::size_t invalidEntities = 0;
    std::int32_t firstInvalidLine = 0;
};

ImportResult readFile(const std::string& path);
ImportResult parse(std::string_view text, std::vector<std::string>& warnings);
// The same with another cap on the elements block insertions may copy.
ImportResult parse(std::string_view text, std::vector<std::string>& warnings,
                   std::size_t maxExpandedElements);
ImportResult parse(std::string_view text);

// The AutoCAD Color Index palette as RGB.
extern const std::array<std::array<std::uint8_t, 3>, 256> aciPalette;

// The number a value converts to, as toFloat reads it; false (OUT untouched) when none does.
bool readNumber(const std::string& value, double& out);
Entity readEntityRecord(Reader& reader);
// Whether the value converts to a number that is infinite or not a number, or one beyond FLT_MAX
// (no drawing reaches that far, and the geometry made from it must not overflow); one too small
// reads as 0 and text that is no number at all as the fallback, as before.
bool isInvalidNumber(const std::string& value);
// Whether a value of a group that places a shape (coordinates, radii, bulges, scales, angles, the
// extrusion) is infinite or not a number as the reader converts it, or out of its range.
bool hasInvalidNumber(const Entity& entity);
// Counts an entity dropped for such a number; parse reports them in one warning.
void countInvalidEntity(Parser& parser, std::int32_t line);
std::optional<ImportElement> readEntity(Parser& parser);
// 0 standard (0, 0, 1) or none (0, 0, 0), 1 reversed (0, 0, -1), 2 any other direction.
int extrusionKind(const Entity& entity);
void applyEntityColor(const LayerTable& layers, ImportShape& shape, const Entity& entity);

std::optional<ImportShape> lineShape(const Entity& entity);
std::optional<ImportShape> circleShape(const Entity& entity);
std::optional<ImportShape> arcShape(const Entity& entity);
std::optional<ImportShape> ellipseShape(const Entity& entity);
std::optional<ImportShape> lwPolylineShape(const Entity& entity);
std::optional<ImportShape> splineShape(const Entity& entity);
std::optional<ImportShape> polylineShape(const Entity& polyline, const std::vector<Entity>& vertices);

} // namespace importlib::DxfImport
