#pragma once
// A bash script run under a virtual X display (tsupport::XvfbRun) as a new user would start the program: a
// home and settings folder of its own, the real X platform, no test overrides of the program's folders.

#include "testsupport.h"

#include <string>
#include <vector>

namespace apptests {

// The command line for /usr/bin/env: SCRIPT run by bash under a fresh X display with HOME as its
// home, named NAME ($0) and given ARGS; stopped after GUARD seconds should it hang.
inline std::vector<std::string> xvfbScript(const tsupport::TempDir& home, const char* script,
                                           const char* name, const std::vector<std::string>& args,
                                           int guardSeconds = 600)
{
    std::vector<std::string> command = {"-u",
                                        "QT_QPA_PLATFORM",
                                        "-u",
                                        "QUARVEL_DATA_DIR",
                                        "-u",
                                        "QUARVEL_RESOURCES_DIR",
                                        "HOME=" + home.path(),
                                        "XDG_CONFIG_HOME=" + home.file("config"),
                                        "ASAN_OPTIONS=detect_leaks=0",
                                        "/usr/bin/timeout",
                                        std::to_string(guardSeconds)};
    const std::vector<std::string> xvfb = tsupport::XvfbRun();
    command.insert(command.end(), xvfb.begin(), xvfb.end());
    command.insert(command.end(), {"/bin/bash", "-c", script, name});
    command.insert(command.end(), args.begin(), args.end());
    return command;
}

} // namespace apptests
