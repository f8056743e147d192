/*
 * Registers fonts with Qt and remembers one family as the application font. loadBuiltinFonts
 * registers the bundled faces and sends one of them through loadApplicationFont, which sets the
 * shared family name that applicationFont later reads. Fonts from a user folder are registered
 * without touching that name.
 */
#include "shell/AppFonts.h"

#include "base/logging.h"

#include <QDirIterator>
#include <QFontDatabase>
#include <QStringList>

#include <vector>

namespace {
// Empty until loadApplicationFont succeeds, so applicationFont should be called after it.
QString g_applicationFontFamily;
} // namespace

bool loadApplicationFont(const QString& path)
{
    const int id = QFontDatabase::addApplicationFont(path);
    if (id < 0)
        return false;
    for (const QString& family : QFontDatabase::applicationFontFamilies(id)) {
        vx::LogInfo("Font Loaded: " + family.toStdString());
        // With several families in one file the last one wins; a failed load keeps the earlier
        // name.
        g_applicationFontFamily = family;
    }
    return true;
}

QFont applicationFont()
{
    QFont font;
    font.setFamily(g_applicationFontFamily);
    return font;
}

// Counts accepted files, not families, and searches subfolders too. A refused file is logged with
// a negative ID and skipped.
int loadUserFonts(const QString& folder)
{
    int accepted = 0;
    QDirIterator it(folder, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.endsWith(".ttf", Qt::CaseInsensitive) && !path.endsWith(".otf", Qt::CaseInsensitive))
            continue;
        const int id = QFontDatabase::addApplicationFont(path);
        vx::LogInfo("Font '" + path.toStdString() + "' loaded as ID: " + std::to_string(id));
        if (id >= 0)
            ++accepted;
    }
    return accepted;
}

void loadBuiltinFonts()
{
    const QStringList faces = {
        ":/qml/fonts/Roboto/Roboto-Light.ttf", ":/qml/fonts/Roboto/Roboto-LightItalic.ttf",
        ":/qml/fonts/Roboto/Roboto-Bold.ttf", ":/qml/fonts/Roboto/Roboto-BoldItalic.ttf",
        ":/qml/fonts/RobotoMono/RobotoMono-Regular.ttf"};
    std::vector<int> ids;
    for (const QString& face : faces)
        ids.push_back(QFontDatabase::addApplicationFont(face));
    // The result is not needed here: a failure leaves the family name unchanged, and the other
    // faces are already registered.
    loadApplicationFont(":/qml/fonts/Fontawesome/Font-Awesome-5-900.otf");
    for (int id : ids) {
        if (id < 0) {
            vx::LogInfo("Font Load Failed");
            continue;
        }
        for (const QString& family : QFontDatabase::applicationFontFamilies(id))
            vx::LogInfo("Font Loaded: " + family.toStdString());
    }
}
