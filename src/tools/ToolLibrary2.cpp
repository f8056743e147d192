/*
 * Reads a CSV tool library into tools held in millimetres and writes it back. readCsv resets the
 * names, opens the file, takes vendor, machines and material from the file name and hands the text
 * to readText, which splits it into rows, finds columns by header name and makes a tool of each
 * usable row. save goes the other way through writeCsv, each tool in its display unit, and remove
 * saves under another name before it deletes the old file. folder is joined directly to fileName,
 * so it has to end in a slash.
 */
#include "tools/ToolLibrary2.h"

#include "tools/ToolJson.h"

#include "base/str.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QUrl>

#include <charconv>
#include <climits>
#include <cmath>
#include <string>

const char* const kToolShopHost = "shop.brennick.example";

namespace {

// Prepares a cell for std::from_chars, which accepts neither leading white space nor a plus sign.
// "+5" becomes "5", but "+-5" keeps its plus, so that it fails to parse and reads as 0 instead of
// -5.
std::string leadingNumberText(const QString& text)
{
    std::string s = text.toStdString();
    vx::Trim(s);
    if (!s.empty() && s[0] == '+' && (s.size() < 2 || s[1] != '-'))
        s.erase(0, 1);
    return s;
}

// One parsed cell: its text and whether it was written in quotes.
struct Cell
{
    QString text;
    bool quoted = false;
};
using Row = QVector<Cell>;

// Comma-separated rows: quoted cells may hold commas, quotes (doubled) and line breaks; a line
// break right after a comma adds no cell, so the trailing comma of every line adds no column.
// LINES receives the line each row starts on, counted from 1.
QVector<Row> parseRows(const QString& text, QVector<int>& lines)
{
    QVector<Row> rows;
    Row row;
    Cell cell;
    bool cellPending = false; // something of the current cell has been seen
    bool afterSeparator = false;
    const int n = text.size();
    int i = 0;
    int line = 1;
    int rowLine = 1;
    // Called after line has moved past the break, so the next row starts on the right line even
    // when this one held quoted line breaks. rows and lines grow together, and readText relies on
    // sharing one index between them.
    auto endRow = [&](bool addCell) {
        if (addCell)
            row.append(cell);
        rows.append(row);
        lines.append(rowLine);
        rowLine = line;
        row.clear();
        cell = Cell();
        cellPending = false;
        afterSeparator = false;
    };
    while (i < n) {
        const QChar c = text.at(i);
        // A quote opens a quoted cell only as the cell's first character; later it is plain text,
        // as in 1/4" ball. cellPending stays set after the closing quote, so text that follows it
        // up to the comma is added to the same cell. Without a closing quote the cell runs to the
        // end of the text.
        if (c == QLatin1Char('"') && !cellPending) {
            cell.quoted = true;
            cellPending = true;
            ++i;
            while (i < n) {
                const QChar q = text.at(i);
                if (q == QLatin1Char('"')) {
                    if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                        cell.text += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                // A CR followed by LF is not counted here, because the LF on the next pass is;
                // each break inside a quoted cell thus counts once, as it does outside.
                if (q == QLatin1Char('\n') ||
                    (q == QLatin1Char('\r') && (i + 1 >= n || text.at(i + 1) != QLatin1Char('\n'))))
                    ++line;
                cell.text += q;
                ++i;
            }
            continue;
        }
        if (c == QLatin1Char(',')) {
            row.append(cell);
            cell = Cell();
            cellPending = false;
            afterSeparator = true;
            ++i;
            continue;
        }
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            ++i;
            ++line;
            // An empty line is a row without cells; a break after a comma adds none either.
            endRow(cellPending || (!afterSeparator && !row.isEmpty()));
            continue;
        }
        cell.text += c;
        cellPending = true;
        ++i;
    }
    // The last line may lack a line break. Its open cell is added here, and nothing is added after
    // a trailing comma, so "a,b," gives two cells with or without a final break.
    if (cellPending && (!cell.text.isEmpty() || cell.quoted))
        row.append(cell);
    if (!row.isEmpty()) {
        rows.append(row);
        lines.append(rowLine);
    }
    return rows;
}

// The white space vx::Trim removes (ASCII only), without a round trip through std::string.
bool asciiSpace(QChar c)
{
    // The range from tab to carriage return also covers line feed, vertical tab and form feed.
    const ushort u = c.unicode();
    return u == ' ' || (u >= '\t' && u <= '\r');
}

// Narrower than QString::trimmed, which strips Unicode spaces as well: a no-break space stays, and
// a cell holding one does not count as blank. Text with nothing to trim comes back as it is,
// without building a new string.
QString trimmed(const QString& s)
{
    int b = 0, e = s.size();
    while (b < e && asciiSpace(s.at(b)))
        ++b;
    while (e > b && asciiSpace(s.at(e - 1)))
        --e;
    return b == 0 && e == s.size() ? s : s.mid(b, e - b);
}

bool urlIsShop(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    const QString host = url.host().toLower();
    const QString shop = QString::fromLatin1(kToolShopHost);
    // Accepts the host itself and its subdomains. The dot in front matters: without it, a longer
    // host name that merely ends in the same letters would match.
    return host == shop || host.endsWith(QLatin1Char('.') + shop);
}

} // namespace

// Reads the number at the start of the text and ignores what follows, so "6mm" gives 6 and text
// without a number gives 0. from_chars does not depend on the locale: the decimal separator is a
// point on every machine.
double toolCsvAtof(const QString& text)
{
    const std::string s = leadingNumberText(text);
    double value = 0.0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    if (r.ec != std::errc::result_out_of_range)
        return r.ec == std::errc() ? value : 0.0;
    // Beyond the range of a double: too small is 0, as atof has it; too large is the infinity
    // atof gives, which the reader then refuses instead of taking a huge length for none.
    const std::string number(s.data(), r.ptr);
    // Only the matched part is searched, so an "e" in text behind the number does not count.
    // 1e-400 returns 0 here, and 1e400 goes on to the infinity below.
    const auto e = number.find_first_of("eE");
    if (e != std::string::npos && e + 1 < number.size() && number[e + 1] == '-')
        return 0.0;
    return !s.empty() && s[0] == '-' ? -HUGE_VAL : HUGE_VAL;
}

// Stops at the first character that is no digit: "12.7" gives 12. A value too large for long is
// held at the nearest limit instead of turning into 0.
long toolCsvAtol(const QString& text)
{
    const std::string s = leadingNumberText(text);
    long value = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), value);
    if (r.ec == std::errc::result_out_of_range)
        return !s.empty() && s[0] == '-' ? LONG_MIN : LONG_MAX;
    return r.ec == std::errc() ? value : 0;
}

// Writes up to six significant digits and no padding zeros: 0.25 stays "0.25" and a third becomes
// "0.333333". That fits the buffer with plenty to spare. to_chars adds no terminating zero, hence
// the explicit length.
QString toolCsvNumber(double value)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
    return QString::fromLatin1(buf, int(r.ptr - buf));
}

ToolLibrary2::ToolLibrary2(const QString& folder_, const QString& fileName_)
    : fileName(fileName_), folder(folder_)
{
    // Nothing is read from disk here. Unlike after readCsv, vendor stays empty when the name has
    // fewer than three parts.
    parseFileName();
}

// Splits a name of the form vendor+machine+material, with any number of machines between the outer
// parts. They are stored from last to first: "V+A+B+Wood.csv" gives vendor V, material Wood and
// machines B, A. With fewer than three parts, vendor and material keep what they had, which lets
// readCsv put the plain file name in vendor beforehand.
void ToolLibrary2::parseFileName()
{
    machines.clear();
    QString base = fileName;
    base.remove(QStringLiteral(".csv"), Qt::CaseInsensitive);
    const QStringList parts = base.split(QLatin1Char('+'));
    if (parts.size() < 3)
        return;
    material = parts.last();
    vendor = parts.first();
    for (int k = parts.size() - 2; k >= 1; --k)
        machines.append(parts.at(k));
}

// Changes the caller's strings as well, so they hold the same text that parseFileName will later
// find in the name.
QString ToolLibrary2::makeFileName(QString& v, QString& machine, QString& mat)
{
    for (QString* s : {&v, &machine, &mat}) {
        *s = s->trimmed();
        // A plus inside a part would be taken for a separator on reading: machine "C+D" would come
        // back as two machines, so it becomes "C D".
        s->replace(QLatin1Char('+'), QLatin1Char(' '));
    }
    return v + QLatin1Char('+') + machine + QLatin1Char('+') + mat + QStringLiteral(".csv");
}

QString ToolLibrary2::escapeField(const QString& text)
{
    QString s = text.trimmed();
    if (s.contains(QLatin1Char('"')) || s.contains(QLatin1Char(',')) || s.contains(QLatin1Char('\n')) ||
        s.contains(QLatin1Char('\r'))) {
        // Quotes are doubled before the outer pair goes on, otherwise that pair would be doubled
        // too. 6" bit becomes "6"" bit", which parseRows turns back into the original.
        s.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        s = QLatin1Char('"') + s + QLatin1Char('"');
    }
    return s;
}

QString ToolLibrary2::unquote(const QString& text)
{
    QString s = text;
    s.replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return s;
}

QString ToolLibrary2::displayName() const
{
    QString s = vendor;
    // Only the first machine is shown. For "V+A+B+Wood.csv" that is B, because of the reversed
    // order in parseFileName, and the result is V-B-Wood.
    if (!machines.isEmpty())
        s += QLatin1Char('-') + machines.first();
    if (!material.isEmpty())
        s += QLatin1Char('-') + material;
    return s;
}

// The flag is held twice, by the library and by each tool, and both have to change together. The
// tools are shared pointers, so other holders of the same tools see them unlocked as well.
void ToolLibrary2::setWritable()
{
    readOnly = false;
    for (auto& t : tools)
        t->setReadOnly(false);
}

// Meant for a new object, as ToolDatabase::load uses it: the tools read are added to those already
// held. When the file cannot be opened, the names and warnings are already cleared, but fileName
// is still the old one.
bool ToolLibrary2::readCsv(const QString& name)
{
    vendor.clear();
    machines.clear();
    material.clear();
    // A path starting with a colon lies in Qt's compiled-in resources, which cannot be written.
    // readText passes the flag on to each tool, so it has to be set before the text is read.
    readOnly = folder.startsWith(QLatin1Char(':'));
    warnings.clear();
    QFile file(folder + name);
    if (QFileInfo(file.fileName()).isDir() || !file.open(QIODevice::ReadOnly))
        return false;
    const QString text = QString::fromUtf8(file.readAll());
    fileName = name;
    // The fallback for names without the plus form: "My tools.csv" gets the vendor "My tools".
    // parseFileName overwrites it when the name has three parts or more.
    vendor = QFileInfo(name).completeBaseName();
    parseFileName();
    readText(text);
    return true;
}

void ToolLibrary2::readText(const QString& text)
{
    QVector<int> lines;
    QVector<Row> rows = parseRows(text, lines);
    // Blank lines before the header are not the header: a hand-edited file keeps its tools.
    int first = 0;
    while (first < rows.size()) {
        bool blank = true;
        for (const Cell& c : rows.at(first))
            blank = blank && trimmed(c.text).isEmpty();
        if (!blank)
            break;
        ++first;
    }
    if (first >= rows.size())
        return;
    QHash<QString, int> columns;
    const Row& header = rows.at(first);
    for (int k = 0; k < header.size(); ++k)
        columns.insert(header.at(k).text, k);

    // Column positions are looked up once per file, not once per row.
    QHash<const char*, int> positions;
    auto columnOf = [&](const char* col) {
        auto it = positions.find(col);
        if (it == positions.end())
            it = positions.insert(col, columns.value(QLatin1String(col), -1));
        return it.value();
    };

    int invalid = 0;
    int firstInvalidLine = 0;
    for (int r = first + 1; r < rows.size(); ++r) {
        const Row& row = rows.at(r);
        // Cells beyond the header have no column, so a longer row is skipped whole and without a
        // warning. A shorter row is kept: its missing cells read as empty and take their
        // fallbacks.
        if (row.isEmpty() || row.size() > header.size())
            continue;
        bool allEmpty = true;
        for (const Cell& c : row)
            allEmpty = allEmpty && trimmed(c.text).isEmpty();
        if (allEmpty)
            continue;

        auto cellOf = [&](const char* col) -> Cell {
            const int k = columnOf(col);
            if (k < 0 || k >= row.size())
                return Cell();
            Cell c = row.at(k);
            c.text = trimmed(c.text);
            return c;
        };
        auto text = [&](const char* col) { return cellOf(col).text; };
        // Older writers left doubled quotes in unquoted cells; quoted cells are already exact.
        auto textUnquoted = [&](const char* col) {
            const Cell c = cellOf(col);
            return c.quoted ? c.text : unquote(c.text);
        };
        auto number = [&](const char* col, double fallback) {
            const QString t = text(col);
            return t.isEmpty() ? fallback : toolCsvAtof(t);
        };
        auto integer = [&](const char* col, long fallback) {
            const QString t = text(col);
            return t.isEmpty() ? fallback : toolCsvAtol(t);
        };

        if (integer("hide", 0) > 0)
            continue;
        const bool metric = integer("metric", 0) > 0;
        // Lengths and rates are multiplied by this to give millimetres, so 0.25 in an inch row
        // becomes 6.35. The fallbacks are in the row's unit too: a blank diameter is 0.125 mm in a
        // metric row and 3.175 mm in an inch row. A blank metric cell means inches.
        const double scale = metric ? 1.0 : 25.4;
        const int toolNumber = int(integer("number", 10));
        const double diameter = number("diameter", 0.125);
        const double fluteLength = number("flutelength", 0.125);
        const double stickout = number("stickout", 0.125);
        // A blank radius is no radius: the old default turned hand-made end mills into vees.
        const double cornerRadius = number("cornerradius", 0.0);
        const int flutes = int(integer("numflutes", 2));
        const QString angleText = text("angle");
        const double depth = number("depth", 1);
        const double feedrate = number("feedrate", 100);
        const long rpm = integer("rpm", 10000);
        const double plungerate = number("plungerate", 100);
        const double finish = number("finishallowance", 1);
        // Blank 3D values follow the plain ones of the same row, which therefore have to be read
        // first. feedrate is still unscaled here, so the scaling further down applies once.
        const double feed3d = number("3dfeedrate", feedrate);
        const long rpm3d = integer("3drpm", rpm);
        const double stepover3d = number("3dstepover", 20);
        const QString typeText = text("type");
        // The type is compared exactly, and an unknown or blank one stays an end mill.
        int type = qvTool::EndMill;
        if (typeText == QLatin1String("vee"))
            type = qvTool::Vee;
        else if (typeText == QLatin1String("ball"))
            type = qvTool::BallMill;
        else if (typeText == QLatin1String("engraver"))
            type = qvTool::Engraver;
        // A blank angle keeps the old 2 degrees only where an angle means something.
        const double angle = angleText.isEmpty()
                                 ? (type == qvTool::Vee || type == qvTool::Engraver ? 2.0 : 0.0)
                                 : toolCsvAtof(angleText);

        const QString machineText = textUnquoted("machine");
        // A quoted cell can name several machines, as in "A,B". New ones join those from the file
        // name.
        for (const QString& m : machineText.split(QLatin1Char(','))) {
            const QString mt = trimmed(m);
            if (!mt.isEmpty() && !machines.contains(mt))
                machines.append(mt);
        }
        const QString materialText = textUnquoted("material");
        // Each row with a material replaces the library's, so the last one named wins, also over
        // the one in the file name.
        if (!materialText.isEmpty())
            material = materialText;
        const QString name = textUnquoted("name");
        const QString model = textUnquoted("model");
        const QString toolVendor = textUnquoted("vendor");
        QString url = text("URL");
        if (!urlIsShop(url))
            url.clear();

        // Library tools carry no identity of their own (the composed text is no UUID); they
        // compare by their fields.
        auto tool = std::make_shared<qvTool>(toolVendor + QLatin1Char('-') + model + QLatin1Char('-') +
                                             machineText + QLatin1Char('-') + materialText);
        const double scaledDiameter = diameter * scale;
        // A ball mill's radius follows from its diameter, whatever the radius cell says: a 6 mm
        // ball gets 3 mm.
        const double scaledRadius = type == qvTool::BallMill ? scaledDiameter / 2.0 : cornerRadius * scale;
        tool->setType(type);
        tool->setName(name);
        tool->setModel(model);
        tool->setVendor(toolVendor);
        tool->setUrl(url);
        tool->setDiameter(scaledDiameter);
        tool->setNumber(toolNumber);
        tool->setLength(fluteLength * scale);
        tool->setOverallLength(stickout * scale);
        tool->setDisplayMm(metric);
        tool->setCornerRadius(scaledRadius);
        tool->setFlutes(flutes);
        // The file holds the full angle and the tool half of it: 90 is stored as 45, and writeCsv
        // doubles it again.
        tool->setAngle(angle / 2.0);
        tool->setSlotDepth(depth * scale);
        tool->setSlotFeedrate(feedrate * scale);
        tool->setSlotRpm(int(rpm));
        tool->setPlungerate(plungerate * scale);
        tool->setFinishAllowance(finish * scale);
        tool->setSurfacingFeedrate(feed3d * scale);
        tool->setSurfacingRpm(int(rpm3d));
        // Stepover is the one cutting value without a scale, because it is no length; writeCsv
        // leaves it unconverted in the same way.
        tool->setSurfacingStepover(stepover3d);
        tool->setReadOnly(readOnly);
        // This is where the infinities from toolCsvAtof end up. The tool is dropped, but the
        // machines and material of its row have already been taken in.
        if (!toolNumbersFinite(*tool)) {
            if (invalid++ == 0)
                firstInvalidLine = lines.at(r);
            continue;
        }
        tools.append(tool);
    }
    if (invalid == 1)
        warnings.append(
            QStringLiteral("1 tool with invalid numbers was skipped, on line %1.").arg(firstInvalidLine));
    else if (invalid > 1)
        warnings.append(QStringLiteral("%1 tools with invalid numbers were skipped, the first on line %2.")
                            .arg(invalid)
                            .arg(firstInvalidLine));
}

// Without a tool this returns the header line, otherwise the tool's line. Both end in a comma,
// which parseRows does not take for another column. The machine and material cells stay empty, so
// in a saved library these two live on only in the file name.
QString ToolLibrary2::writeCsv(const qvTool* tool) const
{
    static const char* const kColumns[] = {
        "number",       "vendor",      "model",           "URL",        "name",       "type",     "diameter",
        "cornerradius", "flutelength", "shaftdiameter",   "angle",      "numflutes",  "stickout", "coating",
        "metric",       "notes",       "machine",         "material",   "plungerate", "feedrate", "rpm",
        "depth",        "cutpower",    "finishallowance", "3dstepover", "3dfeedrate", "3drpm"};
    QString line;
    if (!tool) {
        for (const char* c : kColumns)
            line += QLatin1String(c) + QLatin1Char(',');
        return line;
    }
    const qvTool& t = *tool;
    // The reverse of the scale in readText: a tool shown in inches with 6.35 mm diameter is
    // written as 0.25 with metric 0. Rates go through len as well, since they are lengths per
    // time.
    const double unit = t.displayMm() ? 1.0 : 1.0 / 25.4;
    auto len = [&](double mm) { return toolCsvNumber(mm * unit); };
    const QString cells[] = {QString::number(t.number()),
                             t.vendor(),
                             t.model(),
                             t.url(),
                             t.name(),
                             t.typeName(),
                             len(t.diameter()),
                             len(t.cornerRadius()),
                             len(t.length()),
                             QStringLiteral("0"),
                             toolCsvNumber(2.0 * t.angle()),
                             QString::number(t.flutes()),
                             len(t.overallLength()),
                             QString(),
                             t.displayMm() ? QStringLiteral("1") : QStringLiteral("0"),
                             QString(),
                             QString(),
                             QString(),
                             len(t.plungerate()),
                             len(t.slotFeedrate()),
                             QString::number(t.slotRpm()),
                             len(t.slotDepth()),
                             QString(),
                             len(t.finishAllowance()),
                             toolCsvNumber(t.surfacingStepover()),
                             len(t.surfacingFeedrate()),
                             QString::number(t.surfacingRpm())};
    // This catches a cell added or left out, but not two swapped ones: the order of cells has to
    // follow kColumns by hand.
    static_assert(sizeof(cells) / sizeof(cells[0]) == sizeof(kColumns) / sizeof(kColumns[0]));
    for (const QString& c : cells)
        line += escapeField(c) + QLatin1Char(',');
    return line;
}

bool ToolLibrary2::save()
{
    if (fileName.isEmpty())
        return false;
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed save leaves
    // the existing library as it was. commit also reports an earlier write error, which is why the
    // result of write is not looked at.
    QSaveFile file(folder + fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QString text = writeCsv() + QLatin1Char('\n');
    for (const auto& t : tools)
        text += writeCsv(t.get()) + QLatin1Char('\n');
    file.write(text.toUtf8());
    return file.commit();
}

bool ToolLibrary2::remove()
{
    if (fileName.isEmpty())
        return false;
    const QString old = fileName;
    // save writes to fileName, so the name is switched first and put back if saving fails. The old
    // file is deleted only once the copy is complete. The copy is written anew from the tools in
    // memory, and ToolDatabase::load passes over its "~" name.
    fileName = QLatin1Char('~') + old;
    if (!save()) {
        fileName = old;
        return false;
    }
    QFile::remove(folder + old);
    // With no file name left, a later save or remove on this object returns false instead of
    // writing the file again.
    fileName.clear();
    return true;
}
