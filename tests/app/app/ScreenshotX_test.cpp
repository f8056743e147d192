// Screenshots of the program on a real X display: the keys sent by xdotool, the pictures judged
// by ImageMagick and xclip against X's own picture of the window.
#include "testsupport.h"

#include <doctest/doctest.h>

#include <sstream>
#include <string>
#include <vector>

TEST_SUITE("slow")
{
    TEST_CASE("F12 saves the window's own picture, even under another window; Ctrl+F12 copies it")
    {
        tsupport::TempDir dir;
        std::vector<std::string> args = {"ASAN_OPTIONS=detect_leaks=0"};
        const std::vector<std::string> xvfb = tsupport::XvfbRun("1600x1000x24");
        args.insert(args.end(), xvfb.begin(), xvfb.end());
        args.insert(args.end(), {"/bin/bash", std::string(QUARVEL_TEST_DATA_DIR) + "/screenshot_under_x.sh",
                                 QUARVEL_PROGRAM, dir.path()});
        const tsupport::ProcessResult run = tsupport::RunProgram("/usr/bin/env", args);
        CAPTURE(run.out);
        CAPTURE(run.err);
        REQUIRE(run.exitCode == 0);

        int width = 0, height = 0, savedWidth = 0, savedHeight = 0, clipWidth = 0, clipHeight = 0;
        long differing = -1;
        std::string clipFormat;
        bool box = false;
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string word;
            words >> word;
            if (word == "window")
                words >> width >> height;
            else if (word == "saved")
                words >> savedWidth >> savedHeight;
            else if (word == "differing")
                words >> differing;
            else if (word == "clipboard")
                words >> clipFormat >> clipWidth >> clipHeight;
            else if (word == "box")
                box = true;
        }
        REQUIRE(width > 0);
        // X's virtual display has a device pixel ratio of 1.
        CHECK(savedWidth == width);
        CHECK(savedHeight == height);
        // The covering window is not in the picture: it equals X's picture of the window taken
        // before the cover came.
        CHECK(differing >= 0);
        CHECK(differing <= width * height / 100);
        CHECK(clipFormat == "PNG");
        CHECK(clipWidth == width);
        CHECK(clipHeight == height);
        CHECK(box);
    }
}
