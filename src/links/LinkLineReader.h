#pragma once
// Cuts the bytes a sender link receives into lines, in time linear in their number. A line longer
// than the cap is dropped whole, up to its line feed, so a peer that never ends its line holds at
// most the cap of our memory and cannot smuggle a line in after the cut.

#include <QByteArray>

#include <cstring>

class LinkLineReader
{
public:
    explicit LinkLineReader(int maxLineBytes) : m_maxLineBytes(maxLineBytes) {}

    // Calls onLine(const char* line, int size) with each line the bytes complete, without its line
    // feed, in order; the line's bytes last for the call only.
    template <typename OnLine> void feed(const char* data, int size, OnLine&& onLine);
    // Forgets the unfinished line.
    void clear();

    // Bytes of the unfinished line held now.
    int pendingBytes() const { return m_partial.size(); }

private:
    QByteArray m_partial;
    int m_maxLineBytes;
    bool m_overlong = false; // the unfinished line passed the cap and is being skipped
};

template <typename OnLine> void LinkLineReader::feed(const char* data, int size, OnLine&& onLine)
{
    // Each byte is looked at once; an unfinished line is copied once more when it is ended.
    int pos = 0;
    while (pos < size) {
        const auto* lf = static_cast<const char*>(std::memchr(data + pos, '\n', size_t(size - pos)));
        const int end = lf ? int(lf - data) : size;
        const int length = end - pos;
        if (!m_overlong) {
            if (m_partial.size() + qint64(length) > m_maxLineBytes) {
                m_overlong = true;
                m_partial.clear();
            } else if (lf && m_partial.isEmpty()) {
                onLine(data + pos, length);
            } else {
                m_partial.append(data + pos, length);
                if (lf) {
                    const QByteArray line = m_partial;
                    m_partial.clear();
                    onLine(line.constData(), line.size());
                }
            }
        }
        if (lf)
            m_overlong = false;
        pos = end + 1;
    }
}
