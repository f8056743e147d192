/*
 * Each search starts at pos, and a failed one leaves pos alone, so calls can be chained. In
 * a="xyz", skipping past =" moves pos to 3, and reading until the next quote returns xyz with pos
 * at 6.
 */
#include "widgets/TextScanner.h"

bool TextScanner::skipPast(const QString& marker, bool discard)
{
    const int found = buffer.indexOf(marker, pos);
    if (found < 0)
        return false;
    pos = found + marker.size();
    if (discard)
        discardConsumed();
    return true;
}

bool TextScanner::matchHere(const QString& marker, bool discard)
{
    if (buffer.indexOf(marker, pos) != pos)
        return false;
    pos += marker.size();
    if (discard)
        discardConsumed();
    return true;
}

QString TextScanner::readUntil(const QString& marker, bool discard)
{
    const int found = buffer.indexOf(marker, pos);
    // Index 0 is refused like a missing marker, also when the position stands there.
    if (found <= 0)
        return QString();
    QString text = buffer.mid(pos, found - pos);
    pos = found;
    if (discard)
        discardConsumed();
    return text;
}

void TextScanner::discardConsumed()
{
    // True when the last marker ended the text. Otherwise the tail is kept: "abc" at position 2
    // becomes "c".
    if (pos >= buffer.size())
        buffer = QString();
    else
        buffer = buffer.right(buffer.size() - pos);
    pos = 0;
}
