#define DOCTEST_CONFIG_IMPLEMENT
#include <doctest/doctest.h>

#include <QCoreApplication>

#include <clocale>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    // Qt takes the user's locale when the application object is made; the tests pin it back,
    // because decimal separators reach machine output. Tests that need another locale set it.
    QCoreApplication app(argc, argv);
    std::setlocale(LC_ALL, "C");

    doctest::Context context;
    // Cases must not depend on each other's order: the test script shuffles them with a seed it
    // prints (QUARVEL_TEST_ORDER_SEED), and the same seed replays the same order.
    if (const char* seed = std::getenv("QUARVEL_TEST_ORDER_SEED"); seed && *seed) {
        context.setOption("order-by", "rand");
        context.setOption("rand-seed", static_cast<int>(std::strtoul(seed, nullptr, 10) & 0x7fffffff));
    }
    context.applyCommandLine(argc, argv);
    return context.run();
}
