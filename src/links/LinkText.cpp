/*
 * Decodes received bytes as UTF-8, taking all of them when indexOf finds no NUL and returns -1.
 */
#include "links/LinkText.h"

QString linkTextUpToNul(const QByteArray& bytes)
{
    const int nul = bytes.indexOf('\0');
    return QString::fromUtf8(bytes.constData(), nul < 0 ? bytes.size() : nul);
}
