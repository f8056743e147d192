// Runs the program's built-in start-up cases with a decimal-comma locale in force after the
// application object exists, as it would be if anything reset the program's "C" locale: the
// cases must not depend on how the C library reads and prints numbers.
#define DOCTEST_CONFIG_IMPLEMENT
#include <doctest/doctest.h>

#include <QCoreApplication>

#include <clocale>
#include <cstdio>
#include <locale>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        std::fprintf(stderr, "de_DE.UTF-8 is not installed: run scripts/install-deps.sh\n");
        return 2;
    }
    std::locale::global(std::locale("de_DE.UTF-8"));
    if (std::localeconv()->decimal_point[0] != ',') {
        std::fprintf(stderr, "de_DE.UTF-8 does not use a decimal comma here\n");
        return 2;
    }
    doctest::Context context(argc, argv);
    return context.run();
}
