// Alone in its file: the id counter is process-wide, and these numbers hold in a fresh process.
#include "relief/Component.h"

#include "base/serial/binaryfile.h"

#include <doctest/doctest.h>

TEST_CASE("generated ids and default names share one counter")
{
    art::Component first;
    art::Component second("");
    art::Component dome("Dome");
    CHECK(first.name() == "Component 2");
    CHECK(first.id() == "UUID-COMP-1");
    CHECK(second.name() == "Component 4");
    CHECK(second.id() == "UUID-COMP-3");
    CHECK(dome.name() == "Dome 6");
    CHECK(dome.id() == "UUID-COMP-5");

    // A copy keeps the id; it takes no number.
    art::Component copy(dome);
    CHECK(copy.id() == "UUID-COMP-5");
    CHECK(copy.name() == "Dome 6");

    // A record that stored UUID-COMP-7, the next number of the counter: the reader registers it,
    // so the component and every later id skip it.
    vx::binary_file_writer_string out;
    out.WriteTag("COMPONENT1");
    out.WriteInt32(1);
    out.WriteString("UUID-COMP-7");
    out.WriteString("Stored");
    out.WriteDouble(0.5);
    out.WriteInt32(2);
    out.WriteBool(true);
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    out.WriteDoubleArray(9, identity);
    art::relief grid;
    REQUIRE(grid.allocate(1, 1));
    REQUIRE(grid.write(out));

    vx::binary_file_reader_string in(out.GetData());
    REQUIRE(copy.read(in));
    CHECK(copy.name() == "Stored");
    CHECK(copy.id() == "UUID-COMP-8");
    CHECK(art::newComponentId() == "UUID-COMP-9");
    art::registerComponentId("UUID-COMP-10");
    art::registerComponentId("UUID-COMP-10");
    CHECK(art::newComponentId() == "UUID-COMP-11");
    art::Component after;
    CHECK(after.id() == "UUID-COMP-12");
    CHECK(after.name() == "Component 13");
}
