// The opt-in report of the main window's first appearance: once, after the first expose of a shown
// window, with the wall-clock moment; never for a window that was not shown.

#include "app/FirstShownReport.h"

#include <doctest/doctest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QWidget>

#include <chrono>

namespace {

qint64 nowMicroseconds()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

void processEventsFor(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace

TEST_CASE("first shown: reported once, after the window is exposed, with the moment it happened")
{
    QWidget window;
    window.resize(200, 100);
    QList<qint64> reports;
    const qint64 before = nowMicroseconds();
    window.show();
    onFirstShown(&window, [&](qint64 at) { reports << at; });
    REQUIRE(QTest::qWaitFor([&] { return !reports.isEmpty(); }, 60000));
    REQUIRE(reports.size() == 1);
    CHECK(reports[0] >= before);
    CHECK(reports[0] <= nowMicroseconds());

    // Hidden and shown again: exposed again, but the first time has been told.
    window.hide();
    window.show();
    window.update();
    processEventsFor(50);
    CHECK(reports.size() == 1);
}

TEST_CASE("first shown: nothing for a window never shown, nor for a missing one or a missing report")
{
    QWidget never;
    int reports = 0;
    onFirstShown(&never, [&](qint64) { ++reports; });
    onFirstShown(nullptr, [&](qint64) { ++reports; });
    QWidget shown;
    shown.show();
    onFirstShown(&shown, {});
    processEventsFor(50);
    CHECK(reports == 0);
}
