// doctest's implementation, compiled once for every test program (it is the costliest unit of the
// test support); the mains only run its context.
#define DOCTEST_CONFIG_IMPLEMENT
#include <doctest/doctest.h>
