#pragma once
// Small grids for the relief tests.

#include "relief/relief2.h"

#include <doctest/doctest.h>

#include <cstdint>
#include <memory>

// A w × h grid with every cell set to value.
inline std::shared_ptr<art::relief> filledGrid(std::int64_t w, std::int64_t h, float value)
{
    auto r = std::make_shared<art::relief>();
    REQUIRE(r->allocate(w, h));
    r->fill(value);
    return r;
}
