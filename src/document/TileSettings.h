#pragma once
// A stock longer than the machine reaches is cut in strips along Y, one after the other.

struct TileSettings
{
    // Length of one strip in Y, mm.
    double tileHeight = 508.0;
    // How far each strip reaches into its neighbours, mm.
    double overlapY = 12.7;
    // How far a strip reaches beyond the stock left and right, mm.
    double marginX = 25.4;
    // The strip being cut, counted from the stock's lowest Y.
    int currentIndex = 0;
    bool enabled = false;
};
