#pragma once
// Walks forward through a text: finds markers, checks what follows the position and cuts out the
// text up to a marker. With the discard flag a successful call drops the part already passed, so a
// long text shrinks as it is consumed. Used to cut embedded image data out of SVG text. Searches
// are case-sensitive; positions are UTF-16 code units.

#include <QString>

class TextScanner
{
public:
    explicit TextScanner(const QString& text) : buffer(text) {}

    // Moves just past the next occurrence of the marker; false (and no move) when there is none.
    bool skipPast(const QString& marker, bool discard = false);
    // True when the marker stands exactly at the position, which then moves past it.
    bool matchHere(const QString& marker, bool discard = false);
    // The text from the position up to the next marker, leaving the position on the marker. A
    // null text, and no move, when the marker is missing or found at index 0 of the buffer.
    QString readUntil(const QString& marker, bool discard = false);
    // Drops the text before the position; the position becomes 0.
    void discardConsumed();

    QString buffer;
    int pos = 0;
};
