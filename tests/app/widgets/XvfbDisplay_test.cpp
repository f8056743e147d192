// The tests' virtual X display (tsupport::XvfbRun): an X server resets whenever its last client
// leaves and refuses whoever connects meanwhile, which a program started between two xdotool
// polls met as an abort. The display here is never reset: what one client leaves on it, the next
// one finds.

#include "testsupport.h"

#include <doctest/doctest.h>

#include <string>
#include <vector>

TEST_CASE("virtual X display: never reset between clients, at the screen size asked for")
{
    // One client leaves a property on the root window and goes; the next one reads it. A reset in
    // between deletes it. Plain xvfb-run shows that the probe sees a reset.
    const char* script = R"sh(
xprop -root -f QUARVEL_MARK 8s -set QUARVEL_MARK kept
xprop -root QUARVEL_MARK
xdpyinfo | grep -o 'dimensions: *[0-9x]* pixels'
)sh";
    struct Case
    {
        std::vector<std::string> xvfb;
        std::string out;
    };
    const Case cases[] = {
        {tsupport::XvfbRun(), "QUARVEL_MARK(STRING) = \"kept\"\ndimensions:    1280x1024 pixels\n"},
        {tsupport::XvfbRun("1600x1000x24"),
         "QUARVEL_MARK(STRING) = \"kept\"\ndimensions:    1600x1000 pixels\n"},
        {{"/usr/bin/xvfb-run", "-a"},
         "QUARVEL_MARK:  no such atom on any window.\ndimensions:    1280x1024 pixels\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.xvfb;
        args.insert(args.end(), {"/bin/bash", "-c", script});
        const std::string program = args.front();
        args.erase(args.begin());
        const tsupport::ProcessResult r = tsupport::RunProgram(program, args);
        CAPTURE(args.front());
        CHECK_MESSAGE(r.out == c.out, r.err);
    }
}
