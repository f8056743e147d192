#pragma once
// A line of real glyph outlines for the toolpath benchmarks: DejaVu Sans laid out by the text
// element, which needs a (headless) QGuiApplication.

#include "cad2d/text/TextGeometry.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QTransform>

namespace benchsupport {

inline void ensureGuiApplication()
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    if (QGuiApplication::instance())
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    new QGuiApplication(argc, argv); // lives to the end of the process
}

inline QFont dejaVuSans()
{
    ensureGuiApplication();
    static const int id =
        QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    return QFont(QFontDatabase::applicationFontFamilies(id).value(0));
}

// `letters` letters (spaces not counted) of a repeating sign text, `height` mm high, starting at
// (x, y).
inline TextGeometry::ConstPtr signText(int letters, double height, double x, double y)
{
    const QString pattern = QStringLiteral("Oak Barn Workshop Since 1987 ");
    QString text;
    int counted = 0;
    for (int i = 0; counted < letters; ++i) {
        const QChar c = pattern[i % pattern.size()];
        text += c;
        counted += c.isSpace() ? 0 : 1;
    }
    TextParams p;
    p.font = dejaVuSans();
    p.text = text;
    p.fontHeight = height;
    return TextGeometry::createFull(QTransform::fromTranslate(x, y), p, {}, ArcParams());
}

} // namespace benchsupport
