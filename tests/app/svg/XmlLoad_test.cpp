/*
 * Checks which texts svg::hasSvgRoot accepts as SVG, running a table of documents through it and
 * then two more against a byte limit.
 */
#include "svg/XmlLoad.h"

#include <doctest/doctest.h>

#include <string>

TEST_CASE("an SVG document is XML whose root element is svg; entities are never expanded")
{
    struct Case
    {
        const char* what;
        std::string text;
        bool svg;
    };
    // Expanded, b would be ten copies of ten characters. The document is still accepted, because
    // its root can be judged without expanding anything.
    const std::string bomb = "<?xml version='1.0'?><!DOCTYPE svg [<!ENTITY a 'aaaaaaaaaa'>"
                             "<!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;'>]><svg>&b;</svg>";
    const Case cases[] = {
        {"plain", "<svg xmlns='http://www.w3.org/2000/svg'/>", true},
        {"with declaration and doctype",
         "<?xml version='1.0'?>\n<!DOCTYPE svg PUBLIC '-//W3C//DTD SVG 1.1//EN' "
         "'http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd'>\n<svg><g/></svg>",
         true},
        {"prefixed root", "<s:svg xmlns:s='http://www.w3.org/2000/svg'/>", true},
        {"an internal entity is left as written", bomb, true},
        {"upper-case root", "<SVG/>", false},
        {"svg inside HTML", "<html><body><svg></svg></body></html>", false},
        {"text mentioning <svg", "not xml <svg", false},
        {"unclosed", "<svg><g></svg>", false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        CAPTURE(c.what);
        CHECK(svg::hasSvgRoot(c.text) == c.svg);
    }
    svg::ParseLimits small;
    // Both texts are well-formed SVG; at 6 and 15 bytes they fall on either side of the limit, so
    // size alone decides.
    small.maxBytes = 10;
    CHECK(svg::hasSvgRoot("<svg/>", small));
    CHECK_FALSE(svg::hasSvgRoot("<svg>    </svg>", small));
}
