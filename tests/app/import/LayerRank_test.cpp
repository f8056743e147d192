// The import library's place among the layers is enforced by the include check, not only listed.
#include "testsupport.h"

#include <doctest/doctest.h>

#include <QDir>

#include <string>

namespace {

// Cuts the known tail off the data folder's path: "/q/tests/app/import/data" gives "/q".
std::string projectRoot()
{
    const std::string data = QUARVEL_TEST_DATA_DIR;
    return data.substr(0, data.rfind("/tests/app/import/data"));
}

// Runs a copy of the layer check over a tree that holds one file of src/import including HEADER.
tsupport::ProcessResult checkTree(const std::string& header)
{
    tsupport::TempDir tree;
    for (const char* folder : {"scripts", "src/import", "src/svg", "src/document", "src/relief"})
        QDir().mkpath(QString::fromStdString(tree.file(folder)));
    tsupport::WriteBytes(tree.file("scripts/check-layers.sh"),
                         tsupport::ReadBytes(projectRoot() + "/scripts/check-layers.sh"));
    tsupport::WriteBytes(tree.file("src/svg/PathDataCursor.h"), "#pragma once\n");
    tsupport::WriteBytes(tree.file("src/relief/ReliefDoc.h"), "#pragma once\n");
    tsupport::WriteBytes(tree.file("src/document/CADDoc.h"), "#pragma once\n");
    // Present in every tree, so each run also covers relief including import. The passing case
    // therefore proves both permitted directions at once.
    tsupport::WriteBytes(tree.file("src/relief/Uses.cpp"), "#include \"import/Probe.h\"\n");
    tsupport::WriteBytes(tree.file("src/import/Probe.h"), "#pragma once\n");
    // The include under test stands on the first line, which is where the ":1:" in the expected
    // report comes from.
    tsupport::WriteBytes(tree.file("src/import/Probe.cpp"), "#include \"" + header + "\"\n");
    return tsupport::RunProgram("/bin/bash", {tree.file("scripts/check-layers.sh")});
}

} // namespace

TEST_CASE("the layer check lets import reach svg and be reached from relief, and nothing higher")
{
    // Exit code 0 alone could also come from a script that checked nothing, so the closing message
    // is looked for too.
    const tsupport::ProcessResult below = checkTree("svg/PathDataCursor.h");
    CHECK(below.exitCode == 0);
    CHECK(below.out.find("no include climbs") != std::string::npos);

    const tsupport::ProcessResult above = checkTree("document/CADDoc.h");
    CHECK(above.exitCode == 1);
    CHECK(above.out.find("src/import/Probe.cpp:1: app/import includes document/CADDoc.h") !=
          std::string::npos);

    // The relation is one-way: relief may include import, as Uses.cpp does in this same tree, but
    // the reverse has to fail.
    const tsupport::ProcessResult justAbove = checkTree("relief/ReliefDoc.h");
    CHECK(justAbove.exitCode == 1);
}
