#include "links/LocalFileServer.h"

#include "testsupport.h"

#include <doctest/doctest.h>

TEST_CASE("randomAlphanumeric draws the 62 symbols uniformly" * doctest::test_suite("slow"))
{
    const std::string text = randomAlphanumeric(620000);
    REQUIRE(text.size() == 620000);
    CHECK(text.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") ==
          std::string::npos);
    // Chi-squared over the 62 counts (10000 expected each); p <= 0.001 fails once in a thousand
    // honest runs; a skewed draw (a symbol never drawn, a narrowed range) fails every time.
    const auto result =
        tsupport::RunPython("import sys, string\n"
                            "from collections import Counter\n"
                            "from scipy.stats import chisquare\n"
                            "text = sys.stdin.read()\n"
                            "counts = Counter(text)\n"
                            "symbols = string.digits + string.ascii_uppercase + string.ascii_lowercase\n"
                            "print(chisquare([counts[s] for s in symbols]).pvalue)\n",
                            {}, text);
    REQUIRE_MESSAGE(result.exitCode == 0, result.err);
    CHECK(std::stod(result.out) > 0.001);
}
