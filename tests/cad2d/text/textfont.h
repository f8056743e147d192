#pragma once
// The font every text test uses: DejaVu Sans from Debian's fonts-dejavu-core, registered with Qt by
// file so that no other installed font can stand in for it.

#include <doctest/doctest.h>

#include <QFont>
#include <QFontDatabase>
#include <QString>

#include <string>

namespace texttest {

inline const char* dejaVuSansFile()
{
    return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

inline QFont dejaVuSans()
{
    static const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(dejaVuSansFile()));
    REQUIRE_MESSAGE(id >= 0, "DejaVu Sans could not be loaded");
    QFont f(QFontDatabase::applicationFontFamilies(id).value(0));
    f.setStyleName(QStringLiteral("Book"));
    return f;
}

} // namespace texttest
