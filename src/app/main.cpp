#define DOCTEST_CONFIG_IMPLEMENT
#include <doctest/doctest.h>

#include <clocale>

int main(int argc, char** argv)
{
    // Numbers reach machine output: never let the user's locale choose the decimal separator.
    std::setlocale(LC_ALL, "C");

    doctest::Context context(argc, argv);
    return context.run();
}
