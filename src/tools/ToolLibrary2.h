#pragma once
// One tool library: a CSV file named vendor+machine+material.csv and the tools read from it.
// Libraries in a folder starting with a colon are built-in resources and read-only.

#include "tools/qvTool.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

class ToolLibrary2
{
public:
    ToolLibrary2() = default;
    // An empty writable library; vendor, machines and material come from the file name.
    ToolLibrary2(const QString& folder, const QString& fileName);

    // Appends the file's tools; false only when the file cannot be opened.
    bool readCsv(const QString& fileName);
    bool save();
    // Keeps the content under "~" + name and deletes the file.
    bool remove();
    // The header line without a tool, else the tool's row; no line feed.
    QString writeCsv(const qvTool* tool = nullptr) const;
    void parseFileName();
    static QString makeFileName(QString& vendor, QString& machine, QString& material);
    // One cell as written: trimmed, and quoted with doubled quotes when it holds a quote, comma,
    // CR or LF, so that every text reads back as it was.
    static QString escapeField(const QString& text);
    // Each pair of quotes made one: the form older writers left in unquoted cells.
    static QString unquote(const QString& text);
    QString displayName() const;
    void setWritable();

    QVector<std::shared_ptr<qvTool>> tools;
    QString material;
    QStringList machines;
    QString fileName;
    QString vendor;
    QString folder;
    bool readOnly = false;
    // What the last read skipped and why, for the user; reading clears it.
    QStringList warnings;

private:
    void readText(const QString& text);
};

// Locale-free number rules of the library files: the leading number of the text, else 0; a number
// beyond a double's range is infinite (or 0 when too small), and "inf" and "nan" read as such.
double toolCsvAtof(const QString& text);
long toolCsvAtol(const QString& text);
// Six significant digits, no trailing zeros, '.' as the point.
QString toolCsvNumber(double value);
// The host a tool's URL must name (or be a subdomain of) to be kept from a file.
extern const char* const kToolShopHost;
