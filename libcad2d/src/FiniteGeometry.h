#pragma once
// Shapes made only of finite numbers. Stored and pasted shapes are read through these checks: one
// NaN or infinite coordinate reaches toolpaths and G-code and spoils every operation it meets.

#include "cad2d/ElementGeometry.h"

// No coordinate of any node, handles included, is NaN or infinite.
bool isFinitePath(const path& p);
// Every outline and every tab of G is finite.
bool isFiniteGeometry(const ElementGeometry& g);
