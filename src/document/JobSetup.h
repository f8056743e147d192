#pragma once
// The job of a design: stock, program zero, units, grid, machine and material. The defaults are
// what a document file without the matching key loads; lengths are millimetres.

#include <QString>

struct JobSetup
{
    QString material;
    QString machine;
    QString machineType;
    // Simplification tolerance of computed 3D paths.
    double tolerance = 0.025;
    double width = 406.4;
    double height = 406.4;
    double thickness = 19.05;
    double retract = 0.15;
    double tabWidth = 12.7;
    double tabHeight = 12.7;
    // Program zero from the stock corner of smallest X and Y; the top face lies at -zeroZ.
    double zeroX = 0.0;
    double zeroY = 0.0;
    double zeroZ = 0.0;
    // Lengths are shown and typed in millimetres, else inches; stored lengths are millimetres.
    bool displayMM = true;
    double gridSpacing = 12.7;
    bool gridEnabled = true;
};
