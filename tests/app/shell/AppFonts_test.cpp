/*
 * Checks the embedded font resources and the functions that load fonts into Qt. The resources are
 * copied to real files so that fc-query can name their families without Qt, and Qt is then
 * expected to report the same names. Files that are not fonts are offered too, to show that a
 * refusal leaves the application font as it was. The second case writes one good face under
 * several names in a folder tree and counts how many loadUserFonts takes.
 */
#include "shell/AppFonts.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>

namespace {

// Copies a resource to a real file so that outside tools can read it.
std::string extract(const QString& resource, const tsupport::TempDir& dir, const std::string& name)
{
    QFile in(resource);
    REQUIRE_MESSAGE(in.open(QIODevice::ReadOnly), resource.toStdString());
    const std::string path = dir.file(name);
    tsupport::WriteBytes(path, in.readAll().toStdString());
    return path;
}

std::string fcFamily(const std::string& path)
{
    // A face may list several family names, so only the first is asked for. fc-query expands the
    // \n itself, which is why the expected texts end in a newline.
    const tsupport::ProcessResult r =
        tsupport::RunProgram("/usr/bin/fc-query", {"-f", "%{family[0]}\\n", path});
    REQUIRE_MESSAGE(r.exitCode == 0, r.err);
    return r.out;
}

} // namespace

TEST_CASE("fonts: the shipped faces are what fontconfig says, the icon font becomes the application font")
{
    tsupport::TempDir dir;
    CHECK(fcFamily(extract(":/qml/fonts/Fontawesome/Font-Awesome-5-900.otf", dir, "fa.otf")) ==
          "Font Awesome 5 Free\n");
    CHECK(fcFamily(extract(":/qml/fonts/Roboto/Roboto-Light.ttf", dir, "light.ttf")) == "Roboto\n");
    CHECK(fcFamily(extract(":/qml/fonts/RobotoMono/RobotoMono-Regular.ttf", dir, "mono.ttf")) ==
          "Roboto Mono\n");

    loadBuiltinFonts();
    CHECK(applicationFont().family() == "Font Awesome 5 Free");
    // Qt resolves the family to the loaded face, not to a fallback.
    CHECK(QFontInfo(applicationFont()).family() == "Font Awesome 5 Free");
    CHECK(QFontDatabase().families().contains("Roboto Mono"));

    // A refused file changes nothing.
    CHECK_FALSE(loadApplicationFont(":/qml/fonts/none.otf"));
    // This file exists and has a font suffix, so the refusal has to come from its content, unlike
    // the missing resource above.
    tsupport::WriteBytes(dir.file("junk.otf"), "not a font");
    CHECK_FALSE(loadApplicationFont(QString::fromStdString(dir.file("junk.otf"))));
    CHECK(applicationFont().family() == "Font Awesome 5 Free");
}

TEST_CASE("fonts: the user's folder is walked whole, by suffix in any letter case")
{
    tsupport::TempDir dir;
    const QString root = QString::fromStdString(dir.path());
    QFile face(":/qml/fonts/Roboto/Roboto-BoldItalic.ttf");
    REQUIRE(face.open(QIODevice::ReadOnly));
    const QByteArray bytes = face.readAll();
    QDir().mkpath(root + "/deep/er");
    // All of these hold the same valid face, so only the name decides. The .ttc file, the .ttf.txt
    // file and the hidden one must be passed over.
    const std::pair<const char*, bool> files[] = {{"/a.ttf", true},      {"/deep/er/B.TTF", true},
                                                  {"/deep/c.OtF", true}, {"/deep/d.ttc", false},
                                                  {"/e.ttf.txt", false}, {"/deep/er/.hidden.ttf", false}};
    for (const auto& file : files)
        tsupport::WriteBytes((root + file.first).toStdString(), bytes.toStdString());
    // The suffix fits but the content does not, so the count stays at 3: a.ttf, B.TTF and c.OtF.
    tsupport::WriteBytes((root + "/broken.ttf").toStdString(), "no font");
    CHECK(loadUserFonts(root) == 3);
    CHECK(loadUserFonts(root + "/missing") == 0);
}
