#pragma once
// URL lists for the web import: plain text, one entry per line.
//   # or // starts a comment line
//   [Category]          sets the category of the lines that follow ("Uncategorized" before any)
//   Name = https://...  one drawing; the split is at the last "=" before an http(s) address
// Lines are trimmed, and empty lines are neither kept nor counted; line numbers in the errors
// count the kept lines from 1, comments included.

#include <QString>
#include <QStringList>

#include <vector>

namespace urllist {

struct UrlRecord
{
    QString category;
    QString name;
    QString url;
};

struct ParsedList
{
    std::vector<UrlRecord> records; // in file order
    QStringList errors;             // "Line %1: %2", in file order
};

// The trimmed, non-empty lines of the file, read as UTF-8 text; none when it cannot be opened.
QStringList readLines(const QString& path);
// The same for text in memory: LF or CR LF line ends.
QStringList splitLines(const QString& text);
ParsedList parse(const QStringList& lines);

} // namespace urllist
