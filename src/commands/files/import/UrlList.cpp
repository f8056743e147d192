/*
 * Turns URL list text into records and error lines. readLines and splitLines both filter through
 * keepLine, and parse then walks the result once, carrying the current category from line to line.
 * A line that fits no rule becomes an error and does not stop the walk.
 */
#include "commands/files/import/UrlList.h"

#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

namespace urllist {

namespace {

void keepLine(QStringList& lines, const QString& line)
{
    const QString trimmed = line.trimmed();
    if (!trimmed.isEmpty())
        lines << trimmed;
}

} // namespace

QStringList readLines(const QString& path)
{
    QStringList lines;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return lines;
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    QString line;
    while (stream.readLineInto(&line))
        keepLine(lines, line);
    return lines;
}

QStringList splitLines(const QString& text)
{
    QStringList lines;
    // The CR of a CR LF end goes with the trimming in keepLine.
    for (const QString& line : text.split(QLatin1Char('\n')))
        keepLine(lines, line);
    return lines;
}

ParsedList parse(const QStringList& lines)
{
    // The greedy first group backs up to the last "=" that is followed by http(s), so a name like
    // a=b stays whole and an "=" in the address's query does not split it.
    static const QRegularExpression urlRule(
        QRegularExpression::anchoredPattern(QStringLiteral("(.+)=\\s*(http[s]{0,1}://.+)")),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression categoryRule(
        QRegularExpression::anchoredPattern(QStringLiteral("\\[(.+)\\]")));

    ParsedList parsed;
    QString category = QStringLiteral("Uncategorized");
    int number = 0;
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        ++number;
        if (line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1String("//")))
            continue;
        const QRegularExpressionMatch asCategory = categoryRule.match(line);
        if (asCategory.hasMatch()) {
            category = asCategory.captured(1);
            continue;
        }
        const QRegularExpressionMatch asUrl = urlRule.match(line);
        if (asUrl.hasMatch()) {
            parsed.records.push_back({category, asUrl.captured(1).trimmed(), asUrl.captured(2).trimmed()});
            continue;
        }
        // Both markers are replaced in one pass, so a "%2" inside the line itself stays as it is.
        parsed.errors << QStringLiteral("Line %1: %2").arg(QString::number(number), line);
    }
    return parsed;
}

} // namespace urllist
