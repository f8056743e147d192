/*
 * Turns a stream of tool moves into G-code text held in memory. Reset opens the output, Begin
 * writes the header and goes to safe Z, SetTool and the moves follow, and Close ends the program;
 * outside that span lines are dropped. Targets are converted to millimetres, kept in m_position
 * and passed to moveLine, whose words leave out values that have not changed. m_atSafeZ links the
 * steps: while it is set, the next rapid, linear or plunge positions in XY before it moves in Z.
 */
#include "posts/PostBrennick.h"

#include "base/Exception.h"
#include "base/dimension.h"
#include "base/logging.h"
#include "machining/Tool.h"
#include "posts/PostJavaScript.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <utility>

namespace {

constexpr double kMMPerInch = 25.4;
// A machine coordinate, used with G53, so the height does not depend on the work offset. Inch
// output writes it as -0.197.
constexpr double kSafeZMM = -5.0;
constexpr std::size_t kReservedOutput = 1000000;

// "-0" followed by one character and then only zeros: a negative value that rounded to zero.
// Plain code rather than a pattern match, since this runs for every word of every move.
bool isNegativeZero(const char* text, std::size_t size)
{
    if (size < 4 || text[0] != '-' || text[1] != '0')
        return false;
    for (std::size_t i = 3; i < size; ++i) {
        if (text[i] != '0')
            return false;
    }
    return true;
}

// The common case without fmt: the value times 10^decimals, rounded to an integer, then its
// digits. The product carries at most half an ulp of error, so the rounding is the same as on the
// exact value unless the fraction lies near one half; those values (and large or odd ones) go to
// fmt. Returns false when it did not write.
bool appendFixedFast(std::string& out, double value, int decimals)
{
    static constexpr double kPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
    // Below 2^31 the product's error is under 2.5e-7, well inside the margin.
    constexpr double kLimit = 2147483648.0;
    constexpr double kTieMargin = 1e-6;
    if (decimals >= int(std::size(kPowers)))
        return false;
    // For 12.3456 with 3 decimals, scaled is 12345.6, whole 12345 and fraction 0.6, so rounded
    // becomes 12346 and the text 12.346. The caller must pass decimals that are not negative, as
    // they index the table.
    const double scaled = std::fabs(value) * kPowers[decimals];
    // Negated so that NaN, for which the comparison is false, goes to fmt together with infinities
    // and large values.
    if (!(scaled < kLimit))
        return false;
    const double whole = std::floor(scaled);
    const double fraction = scaled - whole;
    if (std::fabs(fraction - 0.5) <= kTieMargin)
        return false;
    const auto rounded = static_cast<std::uint64_t>(whole) + (fraction > 0.5 ? 1 : 0);

    char digits[24];
    int n = 0;
    std::uint64_t rest = rounded;
    do {
        digits[n++] = char('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    // Pads until a digit stands before the point: 0.05 with 3 decimals has the digits 50, which
    // become 0050 and are written as 0.050.
    while (n <= decimals)
        digits[n++] = '0';
    // A value that rounds to zero is written unsigned, except the bare "-0" of no decimals, which
    // keeps its sign as fmt writes it.
    char text[32];
    int size = 0;
    if (std::signbit(value) && (rounded != 0 || decimals == 0))
        text[size++] = '-';
    for (int i = n - 1; i >= 0; --i) {
        text[size++] = digits[i];
        if (i == decimals && decimals > 0)
            text[size++] = '.';
    }
    out.append(text, size);
    return true;
}

} // namespace

// ---- words ----

CPostBrennick::Word::Word(const char* prefix, int decimals, bool isLength, bool metric)
    : m_prefix(prefix), m_decimals(decimals), m_isLength(isLength), m_metric(metric)
{
    m_last.reserve(32);
    m_scratch.reserve(32);
}

// Compares the formatted text, not the value, so a change below the output's resolution counts as
// none: with 3 decimals, 10.0001 followed by 10.0004 gives 10.000 both times, and the second call
// returns an empty view.
std::string_view CPostBrennick::Word::Text(double value)
{
    if (m_isLength && !m_metric)
        value /= kMMPerInch;
    // Built in the scratch string and swapped in, so that neither side allocates once warm.
    m_scratch.assign(m_prefix);
    AppendNumber(m_scratch, value, m_decimals);
    if (m_scratch == m_last)
        return {};
    m_last.swap(m_scratch);
    return m_last;
}

void CPostBrennick::AppendNumber(std::string& out, double value, int decimals)
{
    decimals = std::abs(decimals);
    if (appendFixedFast(out, value, decimals))
        return;
    // Only what is appended from here on is checked and replaced, since the string may already
    // hold a prefix or the start of a line.
    const std::size_t start = out.size();
    // fmt ignores the locale here, so the decimal separator is always ".".
    fmt::format_to(std::back_inserter(out), "{:.{}f}", value, decimals);
    if (isNegativeZero(out.data() + start, out.size() - start)) {
        out.resize(start);
        fmt::format_to(std::back_inserter(out), "{:.{}f}", 0.0, decimals);
    }
}

std::string CPostBrennick::Number(double value, int decimals)
{
    std::string text;
    AppendNumber(text, value, decimals);
    return text;
}

// ---- set-up ----

CPostBrennick::CPostBrennick()
{
    setUpWords();
    m_line.reserve(128);
}

// Each word copies m_metric when it is built, so Begin runs this again to pick up a unit chosen
// after construction. The new words have no last text, which makes the first value of each one
// appear in the program.
void CPostBrennick::setUpWords()
{
    const int decimals = m_metric ? 3 : 4;
    m_x = Word("X", decimals, true, m_metric);
    m_y = Word("Y", decimals, true, m_metric);
    m_z = Word("Z", decimals, true, m_metric);
    // The feed is scaled like a length: 1000 stays F1000.0 in metric output and becomes F39.4 in
    // inches.
    m_f = Word("F", 1, true, m_metric);
    m_s = Word("S", 0, false, m_metric);
    m_t = Word("T", 0, false, m_metric);
    m_g = Word("G", 0, false, m_metric);
}

double CPostBrennick::toMM(double value) const
{
    return Dimension::ConvertUnits(static_cast<Dimension::Unit>(m_inputUnits), Dimension::MM, value);
}

Point CPostBrennick::toMM(const Point& p) const
{
    return m_inputUnits == 1 ? p : p * kMMPerInch;
}

void CPostBrennick::setStockBox(const Point& minimum, const Point& maximum)
{
    // Converted with the input unit in force at this moment, so setInputUnits has to come first.
    // The same holds for the rates, the bounds and the retract height.
    m_stockMin = toMM(minimum);
    m_stockMax = toMM(maximum);
}

void CPostBrennick::setSourceFilename(const std::string& text)
{
    m_sourceFilename = text;
    // Begin puts the name inside a bracketed comment, where a bracket of its own would end the
    // comment early. Sanitise turns brackets and other special characters into dots.
    CPostJavaScript::Sanitise(m_sourceFilename);
}

void CPostBrennick::SetHome(const Point&)
{
    vx::LogFixme(__LINE__, __FILE__, "Unimplemented CPostBrennick::SetHome()");
}

void CPostBrennick::appendLog(const std::string& text)
{
    if (!m_outputOpen || text.empty() || text == "\n")
        return;
    m_logText += text;
    m_logText += '\n';
}

void CPostBrennick::SetPlungeRate(double rate)
{
    m_plungeRate = toMM(rate);
}

void CPostBrennick::SetFeedrate(double rate)
{
    m_feedRate = toMM(rate);
}

void CPostBrennick::SetRetractHeight(double z)
{
    m_retractHeight = toMM(z);
}

void CPostBrennick::SetBounds(const Point& minimum, const Point& maximum)
{
    m_boundsMin = toMM(minimum);
    m_boundsMax = toMM(maximum);
}

bool CPostBrennick::SetStock(const vx::Transform3d&, std::shared_ptr<const CStock>)
{
    // The core's stock carries no geometry yet; the save passes the box through setStockBox.
    return true;
}

// ---- writing ----

void CPostBrennick::writeLine(std::string_view line)
{
    if (!m_outputOpen || line.empty() || line == "\n")
        return;
    m_outputText.append(line);
    m_outputText += '\n';
}

void CPostBrennick::writeComment(std::string_view text)
{
    if (text.empty())
        return;
    m_line.assign("(");
    m_line.append(text);
    m_line += ')';
    writeLine(m_line);
}

void CPostBrennick::appendLength(std::string& out, double mm) const
{
    if (m_metric)
        AppendNumber(out, mm, 2);
    else
        AppendNumber(out, mm / kMMPerInch, 3);
}

void CPostBrennick::safeZ()
{
    if (m_atSafeZ)
        return;
    writeComment("Move to safe Z to avoid workholding");
    std::string line = "G53G0Z";
    AppendNumber(line, m_metric ? kSafeZMM : kSafeZMM / kMMPerInch, 3);
    writeLine(line);
    // The G0 and Z above were written without their words. Both are emptied so that the next move
    // states its motion and its height again, the old Z text being a work coordinate that no
    // longer holds. X and Y have not moved and keep theirs.
    m_g.Reset();
    m_z.Reset();
    m_atSafeZ = true;
}

bool CPostBrennick::Begin()
{
    setUpWords();
    // m_previousTool outlives a program, so this number is what makes the first tool of the next
    // one count as a change.
    m_lastToolNumber = -1;
    // Cleared before the safeZ call below, which would otherwise write no move.
    m_atSafeZ = false;
    m_spindleOn = false;

    const char* unit = m_metric ? "mm" : "in";
    writeComment("Design File: " + m_sourceFilename);
    for (const auto& [label, p] : {std::pair{"stockMin:", m_stockMin}, std::pair{"stockMax:", m_stockMax}}) {
        std::string text = label;
        appendLength(text, p.x);
        text += unit;
        text += ", ";
        appendLength(text, p.y);
        text += unit;
        text += ", ";
        appendLength(text, p.z);
        text += unit;
        writeComment(text);
    }
    // Size of the block, then the origin measured from its minimum corner. A stock from (-10, -10,
    // -20) to (90, 40, 0) gives 100.00, 50.00, 20.00 and then 10.00, 10.00, 20.00.
    std::string block = "STOCK/BLOCK,";
    appendLength(block, m_stockMax.x - m_stockMin.x);
    block += ", ";
    appendLength(block, m_stockMax.y - m_stockMin.y);
    block += ", ";
    appendLength(block, m_stockMax.z - m_stockMin.z);
    block += ",";
    appendLength(block, -m_stockMin.x);
    block += ", ";
    appendLength(block, -m_stockMin.y);
    block += ", ";
    appendLength(block, -m_stockMin.z);
    writeComment(block);
    writeLine("G90");
    writeLine(m_metric ? "G21" : "G20");
    safeZ();
    return true;
}

void CPostBrennick::moveLine(int motion, double x, double y, std::optional<double> z,
                             std::optional<double> feed)
{
    const std::string_view tx = m_x.Text(x);
    const std::string_view ty = m_y.Text(y);
    const std::string_view tz = z ? m_z.Text(*z) : std::string_view();
    // A changed feed alone writes nothing either; it appears on the next feed move that changes an
    // axis word.
    if (tx.empty() && ty.empty() && tz.empty())
        return;
    // The motion and feed words are only spent on a line that is written.
    m_line.assign(m_g.Text(motion));
    m_line.append(tx);
    m_line.append(ty);
    m_line.append(tz);
    if (feed)
        m_line.append(m_f.Text(*feed));
    writeLine(m_line);
}

void CPostBrennick::xyRapid(double x, double y)
{
    moveLine(0, x, y, std::nullopt, std::nullopt);
    // The height after an XY move is not known to the controller's modal state: say it again.
    m_z.Reset();
}

void CPostBrennick::rapid(const Point& p)
{
    // From safe Z, a rapid to (10, 20, 5) in metric output becomes "G0X10.000Y20.000" and then
    // "Z5.000": the second line repeats G0, X and Y, so their words are left out.
    if (m_atSafeZ) {
        writeComment("PREPOSITION BEFORE RAPID PLUNGE");
        xyRapid(p.x, p.y);
        m_atSafeZ = false;
    }
    moveLine(0, p.x, p.y, p.z, std::nullopt);
}

void CPostBrennick::linear(const Point& p, double feed)
{
    if (m_atSafeZ) {
        writeComment("PREPOSITION FOR LINEAR MOVE");
        xyRapid(p.x, p.y);
        m_atSafeZ = false;
    }
    moveLine(1, p.x, p.y, p.z, feed);
}

void CPostBrennick::plunge(double z)
{
    if (m_atSafeZ) {
        writeComment("PREPOSITION FOR PLUNGE");
        // The approach in XY is a G1 at the plunge rate here, not the G0 that rapid and linear
        // use. It goes to the position of the last move, as a plunge brings only a height.
        moveLine(1, m_position.x, m_position.y, std::nullopt, m_plungeRate);
        m_atSafeZ = false;
    }
    m_position.z = z;
    moveLine(1, m_position.x, m_position.y, z, m_plungeRate);
}

// ---- the move stream ----

void CPostBrennick::Retract()
{
    if (!m_outputOpen)
        return;
    // Position and height are stored in millimetres already.
    m_position.z = m_retractHeight;
    // The retract is a feed move, not a rapid. From safe Z it also positions in XY first.
    linear(m_position, m_feedRate);
}

void CPostBrennick::Plunge(double z)
{
    if (!m_outputOpen)
        return;
    plunge(toMM(z));
}

void CPostBrennick::Rapid(const Point& target)
{
    if (!m_outputOpen)
        return;
    m_position = toMM(target);
    rapid(m_position);
}

void CPostBrennick::RapidXY(const Point& target)
{
    if (!m_outputOpen)
        return;
    const Point p = toMM(target);
    m_position.x = p.x;
    m_position.y = p.y;
    // m_atSafeZ stays set, so the next move still writes its preposition comment, but no second XY
    // line when its X and Y are the same.
    xyRapid(p.x, p.y);
}

void CPostBrennick::RapidZ(double z)
{
    if (!m_outputOpen)
        return;
    m_position.z = toMM(z);
    rapid(m_position);
}

void CPostBrennick::Linear(const Point& target)
{
    if (!m_outputOpen)
        return;
    m_position = toMM(target);
    linear(m_position, m_feedRate);
}

void CPostBrennick::ArcXY(const Point&, const Point&, const Point&, bool)
{
    if (!m_outputOpen)
        return;
    vx::LogFixme(__LINE__, __FILE__, "UNIMPLEMENTED");
}

bool CPostBrennick::SetTool(std::shared_ptr<const CTool> tool)
{
    if (!tool || !m_outputOpen)
        return false;
    const bool same = CPostJavaScript::SameTool(m_previousTool, tool);
    m_previousTool = tool;
    // SameTool compares number and diameter, and a missing previous tool counts as different. A
    // repeated tool skips the change and only has its spindle command written again.
    if (!same || tool->GetToolNumber() != m_lastToolNumber) {
        m_lastToolNumber = tool->GetToolNumber();
        writeLine("M05");
        m_spindleOn = false;
        safeZ();
        std::string text = "TOOL/MILL,";
        appendLength(text, tool->GetDiameterMM());
        text += ", ";
        appendLength(text, tool->GetCornerRadiusMM());
        text += ", ";
        appendLength(text, tool->GetFluteLengthMM());
        text += ", ";
        AppendNumber(text, tool->GetTaperAngle(), 2);
        writeComment(text);
        // A tool with the same number but another diameter also gets here; without the reset its
        // line would be a bare M6.
        m_t.Reset();
        std::string change = "M6";
        change.append(m_t.Text(tool->GetToolNumber()));
        writeLine(change);
        // The next moves state their axis and feed words again after the change, even where a
        // value equals the one before it.
        m_x.Reset();
        m_y.Reset();
        m_z.Reset();
        m_f.Reset();
        m_atSafeZ = true;
    }
    if (tool->GetRpm() < 1) {
        writeLine("M05");
        m_spindleOn = false;
    } else {
        // Makes the speed follow every M03, also when it has not changed.
        m_s.Reset();
        std::string start = "M03";
        start.append(m_s.Text(tool->GetRpm()));
        writeLine(start);
        m_spindleOn = true;
    }
    return true;
}

bool CPostBrennick::Comment(const char* text)
{
    std::string clean = text ? text : "";
    // Null has become an empty text by now, for which writeComment writes nothing. "Slot (2)"
    // becomes "Slot .2.".
    CPostJavaScript::Sanitise(clean);
    writeComment(clean);
    return true;
}

void CPostBrennick::Reset()
{
    // Only the output and the log start afresh; position, rates, stock box and previous tool are
    // kept.
    m_outputOpen = true;
    m_outputText.clear();
    m_logText.clear();
    m_outputText.reserve(kReservedOutput);
}

bool CPostBrennick::Close()
{
    if (m_outputOpen) {
        if (m_spindleOn)
            writeLine("M05");
        writeLine("M02");
        // A second Close writes no second M02, and later moves are dropped. The collected text
        // stays available through GetOutputText until the next Reset.
        m_outputOpen = false;
    }
    vx::LogInfo("CPostBrennick LOG:\n" + m_logText);
    return true;
}
