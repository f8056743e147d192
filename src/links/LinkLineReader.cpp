/*
 * Drops the half-received line and the skipping flag together; a flag left set would swallow the
 * next connection's first line.
 */
#include "links/LinkLineReader.h"

void LinkLineReader::clear()
{
    m_partial.clear();
    m_overlong = false;
}
