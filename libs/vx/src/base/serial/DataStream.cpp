// The typed byte stream is all in its header; its start-up self-test stands here.

#include "base/serial/DataStream.h"

#include <doctest/doctest.h>

#include <sstream>
#include <string>

// clang-format off
TEST_CASE("DataStream")
{
    std::stringstream out;
    vx::binary_writer<std::stringstream> w(out);
    w << 1;
    w << 2.345;
    w << std::string("hjasdfl");
    w.checksum();
    w.verify(12345);
    const std::string contents = out.str();

    std::stringstream in(contents);
    vx::binary_reader<std::stringstream> r(in);
    int one = 0;
    double two = 0;
    std::string s;
    r >> one;
    r >> two;
    r >> s;
    CHECK(one == 1);
    CHECK(two == 2.345);
    CHECK(s == "hjasdfl");
    CHECK(r.checksum());
    CHECK(r.ok());
    CHECK(r.verify(12345));
    CHECK_FALSE(r.checksum());
    CHECK_FALSE(r.ok());
}
// clang-format on
