#include "testsupport.h"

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

    return tsupport::RunTests(argc, argv);
}
