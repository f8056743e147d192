// Pictures handed to the image commands: the four offered formats decode from a path and from
// Base64 bytes; anything else, and a file that only looks like one of them, does not.
#include "commands/base/ImageInput.h"

#include "testsupport.h"

#include <doctest/doctest.h>

#include <QFile>

TEST_CASE("image input: PNG, JPEG, BMP and GIF from a path or Base64; other bytes give no picture")
{
    tsupport::TempDir dir;
    const struct
    {
        const char* name;
        bool decodes;
    } cases[] = {{"p.png", true},  {"p.jpg", true},  {"p.bmp", true},  {"p.gif", true},
                 {"p.tif", false}, {"p.ppm", false}, {"p.svg", false}, {"p.xpm", false}};
    for (const auto& c : cases) {
        CAPTURE(std::string(c.name));
        const std::string file = dir.file(c.name);
        if (QString(c.name).endsWith(".svg"))
            tsupport::WriteBytes(file, "<svg xmlns='http://www.w3.org/2000/svg' width='7' height='5'>"
                                       "<rect width='7' height='5' fill='red'/></svg>");
        else
            REQUIRE(
                tsupport::RunProgram("/usr/bin/env", {"convert", "-size", "7x5", "xc:red", file}).exitCode ==
                0);
        const QImage fromPath = imageinput::readImageFile(QString::fromStdString(file));
        CHECK(fromPath.isNull() == !c.decodes);
        if (c.decodes)
            CHECK(fromPath.size() == QSize(7, 5));
        const QString base64 =
            QString::fromLatin1(QByteArray::fromStdString(tsupport::ReadBytes(file)).toBase64());
        CHECK(imageinput::readImageParameter(base64).isNull() == !c.decodes);
        CHECK(imageinput::readImageParameter(QString::fromStdString(file)).isNull() == !c.decodes);
    }

    // A PNG signature followed by nothing, and an empty parameter.
    CHECK(imageinput::decodeImage(QByteArray("\x89PNG\r\n\x1a\n", 8)).isNull());
    CHECK(imageinput::readImageParameter(QString()).isNull());
    CHECK(imageinput::readImageFile(QString::fromStdString(dir.path())).isNull()); // a folder
}
