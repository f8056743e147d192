/*
 * Checks how a layer record is created, written to JSON, read back and tested for having no
 * colour, and checks the table of default colours. The JSON tests send records through the writer
 * and back through the reader, or feed the reader damaged text, and compare every field. Reading
 * is lenient: a value of the wrong type becomes that field's default and the call still returns
 * true. The colour test takes its expected values from two external programs, Python with Pillow
 * and ImageMagick's convert, so both must be installed.
 */
#include "elements/Layer.h"

#include "testsupport.h"

#include <doctest/doctest.h>

#include <QJsonDocument>
#include <QStringList>

#include <sstream>
#include <string>

TEST_CASE("layer: new records")
{
    const Layer a, b;
    // A UUID in braces has 38 characters: 32 hex digits, 4 hyphens and 2 braces.
    CHECK(a.uuid.size() == 38);
    CHECK(a.uuid != b.uuid);
    CHECK(a.name.isEmpty());
    CHECK((a.red == 0 && a.green == 0 && a.blue == 0));
    CHECK(a.visible);
    CHECK_FALSE(a.locked);

    const Layer byId(QStringLiteral("{abc}"));
    CHECK(byId.uuid == "{abc}");
    // The default layer's form: the empty identifier stays empty.
    const Layer fallback{QString()};
    CHECK(fallback.uuid.isEmpty());
    CHECK(fallback.visible);
}

TEST_CASE("layer: JSON round trip keeps every field, the default layer included")
{
    Layer custom(QStringLiteral("{1}"));
    custom.name = QStringLiteral("Cut ü");
    custom.red = 255;
    custom.green = 20;
    custom.blue = 147;
    custom.visible = false;
    custom.locked = true;
    Layer fallback{QString()};
    fallback.name = QStringLiteral("DEFAULT");

    for (const Layer& original : {custom, fallback}) {
        const QJsonObject o = layerToJson(original);
        // QJsonObject returns its keys sorted, so the expected list is alphabetical. The
        // comparison is exact, so a field added to the JSON must be added here too.
        CHECK(o.keys() == QStringList({"blue", "green", "locked", "name", "red", "uuid", "visible"}));
        Layer back;
        CHECK(layerFromJson(o, back));
        CHECK(back == original);
        Layer viaValue;
        CHECK(layerFromJsonValue(QJsonValue(o), viaValue));
        CHECK(viaValue == original);
    }
    // A missing key would give an undefined value, which differs from an empty string. This proves
    // that the key is written even when the identifier is empty.
    CHECK(layerToJson(fallback).value("uuid") == QJsonValue(QString("")));
}

TEST_CASE("layer: damaged objects read with the defaults")
{
    struct Case
    {
        const char* json;
        const char* uuid;
        const char* name;
        int red, green, blue;
        bool visible, locked;
    };
    // A colour must be a whole number that fits an int. 12.5 and the string "12" give 0, and
    // 2147483648, one above the largest int, gives 0 while 2147483647 is kept. Negative values
    // pass unchanged. Flags need real JSON booleans, so "locked":1 reads as false.
    const Case cases[] = {
        {"{}", "", "", 0, 0, 0, true, false},
        {R"({"uuid":"{u}","name":"n","red":12,"green":-3,"blue":255,"visible":false,"locked":true})", "{u}",
         "n", 12, -3, 255, false, true},
        {R"({"red":12.5,"green":"12","blue":true})", "", "", 0, 0, 0, true, false},
        {R"({"red":1e20,"green":-1e20,"blue":null})", "", "", 0, 0, 0, true, false},
        {R"({"red":2147483647,"green":-2147483648,"blue":2147483648})", "", "", 2147483647, -2147483647 - 1,
         0, true, false},
        {R"({"visible":0,"locked":1})", "", "", 0, 0, 0, true, false},
        {R"({"visible":1,"locked":"true"})", "", "", 0, 0, 0, true, false},
        {R"({"uuid":5,"name":["x"]})", "", "", 0, 0, 0, true, false},
        {R"({"uuid":{},"name":null,"visible":"false"})", "", "", 0, 0, 0, true, false},
    };
    for (const Case& c : cases) {
        CAPTURE(c.json);
        Layer l;
        // The target starts with wrong values and a generated identifier, so a field missing from
        // the JSON must be reset to its default rather than left alone.
        l.name = QStringLiteral("stale");
        l.locked = true;
        CHECK(layerFromJson(QJsonDocument::fromJson(c.json).object(), l));
        CHECK(l.uuid == c.uuid);
        CHECK(l.name == c.name);
        CHECK(l.red == c.red);
        CHECK(l.green == c.green);
        CHECK(l.blue == c.blue);
        CHECK(l.visible == c.visible);
        CHECK(l.locked == c.locked);
    }
    // A value that is not an object reads like the empty object.
    Layer fromNumber;
    CHECK(layerFromJsonValue(QJsonValue(5), fromNumber));
    CHECK(fromNumber == Layer(QString()));
}

TEST_CASE("layer: lists skip entries that are not objects")
{
    const QJsonArray a = QJsonDocument::fromJson(R"([{"uuid":"{a}"}, 5, {"uuid":"{b}","red":7}])").array();
    // The vector starts with one entry to show that reading appends: the two objects follow it,
    // and the 5 between them leaves no gap.
    std::vector<Layer> layers{Layer(QStringLiteral("{kept}"))};
    CHECK(layersFromJson(a, layers));
    REQUIRE(layers.size() == 3);
    CHECK(layers[0].uuid == "{kept}");
    CHECK(layers[1].uuid == "{a}");
    CHECK(layers[2].uuid == "{b}");
    CHECK(layers[2].red == 7);

    std::vector<Layer> back;
    layersFromJson(layersToJson({layers[1], layers[2]}), back);
    REQUIRE(back.size() == 2);
    CHECK(back[0] == layers[1]);
    CHECK(back[1] == layers[2]);
    CHECK(layersToJson({}).isEmpty());
}

TEST_CASE("layer: no colour means every component at zero or below")
{
    struct Case
    {
        int r, g, b;
        bool none;
    };
    // One positive component is enough to make a colour, as in 0, 1, -1, and negative components
    // count like zero.
    for (const Case& c : {Case{0, 0, 0, true}, Case{-1, 0, 0, true}, Case{-5, -5, -5, true},
                          Case{0, 0, 1, false}, Case{1, 0, 0, false}, Case{0, 1, -1, false}}) {
        CAPTURE(c.r);
        CAPTURE(c.g);
        CAPTURE(c.b);
        Layer l;
        l.red = c.r;
        l.green = c.g;
        l.blue = c.b;
        CHECK(l.hasNoColor() == c.none);
    }
}

TEST_CASE("layer: default colours are the CSS keywords of their names")
{
    const auto colors = defaultLayerColors();
    REQUIRE(colors.size() == 16);
    CHECK(colors.front().name == "Black");
    CHECK(colors.back().name == "Silver");

    std::ostringstream values;
    // Each value packs red, green and blue into one number, eight bits each with red on top:
    // 0xC0C0C0 gives "192,192,192 ". The trailing space matches the end=' ' of the Python script,
    // since the outputs are compared as whole strings.
    for (const NamedColor& c : colors)
        values << ((c.value >> 16) & 255) << ',' << ((c.value >> 8) & 255) << ',' << (c.value & 255) << ' ';
    // Pillow's table follows CSS; each value must match it.
    std::vector<std::string> args;
    for (const NamedColor& c : colors)
        args.push_back(c.name.toStdString());
    const auto pil =
        tsupport::RunPython("import sys\nfrom PIL import ImageColor\n"
                            "print(' '.join('%d,%d,%d' % ImageColor.getrgb(n) for n in sys.argv[1:]), "
                            "end=' ')",
                            args);
    REQUIRE_MESSAGE(pil.exitCode == 0, pil.err);
    CHECK(pil.out == values.str());

    // ImageMagick agrees on all but "Gray", for which it keeps 126 where CSS has 128.
    std::vector<std::string> im;
    for (const NamedColor& c : colors)
        im.push_back("xc:" + c.name.toStdString());
    // Depth 8 makes two hex digits per component, and info: prints the formatted text instead of
    // writing an image. The space after the pixel value separates the colours for the stream
    // below.
    for (const char* a : {"-depth", "8", "-format", "%[hex:p{0,0}] ", "info:"})
        im.push_back(a);
    const auto magick = tsupport::RunProgram("/usr/bin/convert", im);
    REQUIRE_MESSAGE(magick.exitCode == 0, magick.err);
    std::istringstream hexes(magick.out);
    for (const NamedColor& c : colors) {
        // The words come in the order of the arguments, one per colour. Read as base 16, "C0C0C0"
        // is the packed number itself; an empty word would make stoi throw and so fail the test.
        std::string hex;
        hexes >> hex;
        CAPTURE(c.name.toStdString());
        if (c.name == "Gray")
            CHECK(hex == "7E7E7E");
        else
            CHECK(std::stoi(hex, nullptr, 16) == c.value);
    }
}
