// The program. The self-test runner's implementation lives here, once per executable.
#define DOCTEST_CONFIG_IMPLEMENT
#include <doctest/doctest.h>

#include "app/Startup.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication::setApplicationVersion(QUARVEL_VERSION);
    return runProgram(argc, argv);
}
