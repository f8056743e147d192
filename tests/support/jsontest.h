/*
 * Converts JSON values to text and back; a conversion that fails ends the test case.
 */
#pragma once
// Shorthands of the JSON tests.

#include "base/serial/json_value.h"

#include <doctest/doctest.h>

#include <string>

namespace jsontest {

inline std::string Compact(const vx::json_value& v)
{
    std::string out;
    REQUIRE(v.Write(out));
    return out;
}

inline vx::json_value Parsed(const std::string& text)
{
    vx::json_value v;
    // A failed parse reports its input.
    REQUIRE_MESSAGE(v.Parse(text), text);
    return v;
}

} // namespace jsontest
