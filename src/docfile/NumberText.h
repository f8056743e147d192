#pragma once
// A number written out as text, as a design file's parameters and records hold it, read the way
// a reader of doubles reads it: correctly rounded, whatever the locale.

#include <string_view>

enum class NumberText
{
    // A finite double; one too small for a double reads as zero.
    Finite,
    // "inf", "-Infinity", or one too large for a double: value is that infinity.
    Infinite,
    // "nan" or no number at all: value is NaN.
    NotNumber,
};

// The whole text, blanks around it allowed and a leading '+' too.
NumberText readNumberText(std::string_view text, double& value);
