/*
 * Creates the QGuiApplication before running doctest, since Qt's surfaces and contexts need one.
 */
#define DOCTEST_CONFIG_IMPLEMENT
#include <doctest/doctest.h>

#include <QGuiApplication>

#include <clocale>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    std::setlocale(LC_ALL, "C");

    doctest::Context context(argc, argv);
    return context.run();
}
