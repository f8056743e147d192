/*
 * Checks helpers the other tests build on: Python runs with arguments and captured output, and
 * file contents keep their NUL bytes.
 */
#include "testsupport.h"

#include <doctest/doctest.h>

TEST_CASE("test support: python3 checker and temporary files")
{
    auto r = tsupport::RunPython("import sys; print(sum(int(a) for a in sys.argv[1:]))", {"2", "40"});
    REQUIRE(r.exitCode == 0);
    CHECK(r.out == "42\n");

    tsupport::TempDir dir;
    tsupport::WriteBytes(dir.file("a.bin"), std::string("x\0y", 3));
    CHECK(tsupport::ReadBytes(dir.file("a.bin")) == std::string("x\0y", 3));
}
