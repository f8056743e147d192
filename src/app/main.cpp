// The program. The self-test runner's implementation lives here, once per executable.
#define DOCTEST_CONFIG_IMPLEMENT
#include <doctest/doctest.h>

#include "app/Startup.h"

int main(int argc, char** argv)
{
    return runProgram(argc, argv);
}
