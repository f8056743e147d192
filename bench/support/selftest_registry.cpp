// The library carries self-test cases that register with doctest at start-up; benchmarks do not
// run them but must provide the registry they register into.
#define DOCTEST_CONFIG_IMPLEMENT
#include <doctest/doctest.h>
