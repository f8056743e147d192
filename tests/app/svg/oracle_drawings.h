/*
 * Supplies a fixed table of SVG drawings that pair root attributes with body markup, and joins
 * them into complete documents on request.
 */
#pragma once
// Own drawings for the outside references (svgelements, rsvg-convert): arcs, quadratics, rounded
// rectangles, nested transforms and viewBoxes. No arc under a skew: svgelements misplaces those. Each is the
// root's attributes and its content.

#include <string>

struct OracleDrawing
{
    const char* name;
    const char* root;
    const char* body;

    // The namespace is added here, so root holds just the size, viewBox and aspect attributes.
    std::string text() const
    {
        return std::string("<svg xmlns='http://www.w3.org/2000/svg' ") + root + ">" + body + "</svg>";
    }
};

// Several entries sit on special rules of SVG. In "arcs" the last arc spans about 31.6 units with
// radii of 5, so the radii must be scaled up. In "rounded" an rx of 30 exceeds half the width of
// 45 and is cut to 22.5, while a lone rx or ry also sets the other. "viewbox" has a different
// aspect ratio from its page, and "slice" scales by 3 and overflows vertically, keeping the bottom
// edge.
inline const OracleDrawing kOracleDrawings[] = {
    {"arcs", "width='120' height='80'",
     "<path d='M10 40 A 30 20 0 0 1 70 40 a 15 15 0 1 0 30 0 A 5 5 0 0 0 110 70' fill='none' stroke='#000'/>"
     "<path d='M20 10 a 25 10 -30 1 1 40 20 Z' stroke='#000'/>"},
    {"quadratics", "width='100' height='100'",
     "<path d='M5 50 Q 25 5 45 50 T 85 50 t 10 20 q -5 20 -30 10' fill='none' stroke='#000'/>"
     "<path d='M5 90 C 15 70 25 70 35 90 S 55 110 65 90 s 20 -20 30 0' fill='none' stroke='#000'/>"},
    {"rounded", "width='100' height='60'",
     "<rect x='5' y='5' width='40' height='25' rx='8' stroke='#000' fill='#f00'/>"
     "<rect x='50' y='5' width='45' height='30' rx='30' ry='6' stroke='#000'/>"
     "<rect x='10' y='35' width='80' height='20' ry='4' stroke='#000'/>"},
    {"transforms", "width='140' height='100'",
     "<g transform='translate(20 10) rotate(15)'>"
     "  <g transform='scale(1.5 0.8)'><circle cx='20' cy='20' r='12' stroke='#000'/></g>"
     "  <g transform='scale(1.5 0.8) skewX(20)'><polygon points='40,5 60,15 50,35 35,25' stroke='#000'/></g>"
     "  <ellipse cx='60' cy='60' rx='25' ry='10' transform='rotate(-30 60 60)' stroke='#000'/>"
     "  <g transform='matrix(0.9 0.2 -0.1 1.1 5 -3)'><polyline points='0,70 20,80 40,70 60,85' "
     "fill='none' stroke='#000'/><line x1='70' y1='10' x2='100' y2='40' stroke='#000'/></g>"
     "</g>"},
    {"viewbox", "width='80mm' height='60mm' viewBox='-10 -5 200 120'",
     "<path d='M0 0 h 150 v 100 h -150 z m 20 20 a 30 30 0 0 0 60 0' fill='none' stroke='#000'/>"
     "<circle cx='120' cy='60' r='25' stroke='#000' transform='scale(1.2) translate(-20 -10)'/>"},
    {"slice", "width='300' height='100' viewBox='0 0 100 100' preserveAspectRatio='xMinYMax slice'",
     "<rect x='10' y='10' width='80' height='70' rx='5' stroke='#000'/><path d='M10 90 Q 50 0 90 90' "
     "stroke='#000'/>"},
};
