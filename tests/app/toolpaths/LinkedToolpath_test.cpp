/*
 * Follows a calculation from its start, on a thread pool or on the calling thread, to its
 * published result and the output written from it. A pool job reports its end through a queued
 * completion, so the tests poll with waitFor() until nothing is running or pending. An edit or
 * cancel during a run makes the toolpath invalid and its job's result is dropped; repeated calls
 * of managerPass() start it again once the old job is gone. The fixture's steps and stepMicros set
 * how long a job lasts.
 */
#include "toolpath_fixture.h"

#include "testsupport.h"

#include <doctest/doctest.h>

#include <QDir>
#include <QFile>

#include <thread>

using namespace fixture;

namespace {

// The names of every thread of this process.
QStringList threadNames()
{
    // Linux lists one directory per thread here, and comm holds the thread's name followed by a
    // newline, which is chopped off. A thread that ends between the listing and the open is
    // skipped.
    QStringList names;
    for (const QString& task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f("/proc/self/task/" + task + "/comm");
        if (f.open(QIODevice::ReadOnly))
            names.append(QString::fromUtf8(f.readAll()).chopped(1));
    }
    return names;
}

// The members are destroyed in reverse order: the toolpath reference goes first, then the pool,
// and the document last. doc also has to come before t because t is created with its address.
struct Setup
{
    Setup() : pool(2), t(LoopToolpath::create(&doc))
    {
        doc.addSquare("a", 0, 0, 10);
        doc.addSquare("b", 20, 0, 10);
        t->setElementIds({"a", "b"});
    }
    TestDocument doc;
    vx::ThreadPool pool;
    std::shared_ptr<LoopToolpath> t;
    ExpressionContextConstPtr context = metricContext();
};

} // namespace

TEST_CASE("pool calculation: progress polled, completion queued, result published")
{
    Setup s;
    // 200 steps of 1000 microseconds make at least 0.2 s, long enough for the 100 ms progress
    // timer to tick during the run.
    s.t->steps = 200;
    s.t->stepMicros = 1000;
    int progressTicks = 0, strokes = 0;
    QVector<QPolygonF> lastStroke;
    QObject scope;
    QObject::connect(s.t.get(), &IToolpath::progressChanged, &scope, [&] { ++progressTicks; });
    QObject::connect(s.t.get(), &IToolpath::toolpathStrokeChnaged, &scope, [&](QVector<QPolygonF> p) {
        ++strokes;
        lastStroke = p;
    });

    REQUIRE(s.t->calculateInThreadPool(ToolpathTile(), s.context, s.pool, false));
    CHECK(s.t->isCalculating());
    // Valid already holds while the job runs: it says that the calculation under way matches the
    // current settings, not that a result is there.
    CHECK(s.t->isValid());
    // Refused while running, nothing changes.
    CHECK_FALSE(s.t->calculateInThreadPool(ToolpathTile(), s.context, s.pool, true));

    double seen = 0;
    // Both flags are awaited, so that the result has been delivered and not merely computed.
    REQUIRE(waitFor([&] {
        if (s.t->isCalculating())
            seen = std::max(seen, s.t->progress());
        return !s.t->isCalculating() && !s.t->hasPendingResult();
    }));
    CHECK(seen > 0.0);
    CHECK(progressTicks >= 2); // the 100 ms timer ticked while it ran, then the completion
    CHECK(strokes == 1);
    REQUIRE(lastStroke.size() == 2);
    CHECK(lastStroke[0].size() == 5);
    CHECK(s.t->publishedResult() != nullptr);
    CHECK(s.t->errorCode() == 0);
    // Two 10 mm squares 10 mm deep at 10 mm/min: per square a 15 mm plunge, 40 mm of cut and a
    // 15 mm retract; one 20 mm rapid between them at 5000 mm/min.
    CHECK(s.t->machiningTime() == doctest::Approx(14.0 + 20.0 / 5000.0));

    // Valid: a start without force changes nothing, with force recalculates.
    const int started = s.t->started;
    // True here doesn't mean that a job was started, only that the toolpath needs nothing; the
    // unchanged started count tells the difference.
    CHECK(s.t->calculateInThreadPool(ToolpathTile(), s.context, s.pool, false));
    CHECK_FALSE(s.t->isCalculating());
    CHECK(s.t->started == started);
    s.t->steps = 1;
    CHECK(s.t->calculateInThreadPool(ToolpathTile(), s.context, s.pool, true));
    REQUIRE(waitFor([&] { return !s.t->isCalculating() && !s.t->hasPendingResult(); }));
    CHECK(s.t->started == started + 1);
}

TEST_CASE("pool calculation: invalidated mid-run the old result is never published")
{
    Setup s;
    // 100000 steps of 200 microseconds take 20 s or more, so the job is sure to be running when
    // the edit comes.
    s.t->steps = 100000;
    s.t->stepMicros = 200;
    REQUIRE(s.t->calculateInThreadPool(ToolpathTile(), s.context, s.pool, false));
    REQUIRE(waitFor([&] { return s.t->progress() > 0.0; }));

    // Starts with one empty polygon, so that an empty list below can only have come from the
    // signal.
    QVector<QPolygonF> lastStroke{QPolygonF()};
    QObject scope;
    QObject::connect(s.t.get(), &IToolpath::toolpathStrokeChnaged, &scope,
                     [&](QVector<QPolygonF> p) { lastStroke = p; });
    // Keeps the killed job from ending, so that the state between the kill and its end can be
    // examined. It has to be set before the edit, which does the killing.
    s.t->holdWhenKilled = true;
    s.t->setFeedrate(250.0);
    CHECK(s.t->progress() == 0.0); // at once
    CHECK_FALSE(s.t->isValid());
    CHECK(s.t->hasPendingResult());

    // The manager may not restart it while the old job still runs. (Fewer steps only now: the
    // old job's loop would otherwise end without seeing the kill.)
    managerPass(*s.t, s.pool, s.context);
    CHECK(lastStroke.isEmpty());
    CHECK(s.t->isCalculating());
    CHECK_FALSE(s.t->isValid());
    CHECK(s.t->started == 1);
    s.t->steps = 2;
    s.t->holdWhenKilled = false;
    // The pass is repeated inside the condition because it is refused until the old job has ended.
    REQUIRE(waitFor([&] {
        managerPass(*s.t, s.pool, s.context);
        return s.t->started == 2 && !s.t->isCalculating() && !s.t->hasPendingResult();
    }));
    CHECK(s.t->published == 1); // only the second job's
    RecordingOutput out;
    REQUIRE(s.t->output(Point(), &out, nullptr, false, 5.0));
    // The feed of 250 shows that the second job worked with the edited value.
    CHECK(out.text.find("F 250 0 0") != std::string::npos);
}

TEST_CASE("pool calculation: the worker carries the toolpath's name only while it runs")
{
    Setup s;
    s.t->setName(QString::fromUtf8("Fräsen über Ärger"));
    s.t->steps = 100000;
    s.t->stepMicros = 200;
    // 15 bytes, cut before the two-byte Ä.
    const QString expected = QString::fromUtf8("Fräsen über ");
    REQUIRE(s.t->calculateInThreadPool(ToolpathTile(), s.context, s.pool, false));
    REQUIRE(waitFor([&] { return s.t->running.load(); }));
    CHECK(threadNames().count(expected) == 1);
    s.t->cancel();
    REQUIRE(waitFor([&] { return !s.t->isCalculating(); }));
    // The toolpath can stop calculating before the worker has left the job and given up the name,
    // so the pool has to be empty as well.
    REQUIRE(waitFor([&] { return s.pool.PendingJobCount() == 0; }));
    CHECK(threadNames().count(expected) == 0);
}

TEST_CASE("pool calculation: failures end in error state 2")
{
    Setup s;
    SUBCASE("a throwing calculation")
    {
        s.t->throwText = "boom";
        // The start succeeds and the failure comes from the worker: the exception ends there and
        // its text becomes the error message.
        REQUIRE(s.t->calculateInThreadPool(ToolpathTile(), s.context, s.pool, false));
        REQUIRE(waitFor([&] { return !s.t->isCalculating() && !s.t->hasPendingResult(); }));
        CHECK(s.t->errorCode() == 2);
        CHECK(s.t->errorMessage() == "boom");
        CHECK(s.t->clears == 1);
    }
    SUBCASE("a depth that does not evaluate")
    {
        s.t->setEndDepth(Parameter(std::string("nosuchvar")));
        // The depth is evaluated only after the start was accepted, so this returns true and the
        // error follows later. Missing vectors, below, are found at the start and return false.
        REQUIRE(s.t->calculateInThreadPool(ToolpathTile(), s.context, s.pool, false));
        REQUIRE(waitFor([&] { return !s.t->isCalculating() && !s.t->hasPendingResult(); }));
        CHECK(s.t->errorCode() == 2);
        CHECK(s.t->errorMessage() == "Error parsing Max Depth");
    }
    SUBCASE("no vectors: the message survives the kind's clearing and no restart follows")
    {
        s.doc.remove("a");
        s.doc.remove("b");
        s.t->elementGeometryChanged("a");
        CHECK_FALSE(s.t->calculateInThreadPool(ToolpathTile(), s.context, s.pool, false));
        CHECK(s.t->errorCode() == 2);
        CHECK(s.t->errorMessage() == "No vectors selected");
        CHECK_FALSE(s.t->isCalculating());
        CHECK(s.t->clears == 1);
        // The failed toolpath is left alone by the manager; otherwise it would be started on every
        // pass without end.
        managerPass(*s.t, s.pool, s.context);
        CHECK(s.t->started == 0);
        // Something new invalidates it, which clears the error.
        s.doc.addSquare("a", 0, 0, 1);
        s.t->elementGeometryChanged("a");
        CHECK(s.t->errorCode() == 0);
    }
    // Either way, the toolpath writes nothing.
    RecordingOutput out;
    CHECK_FALSE(s.t->output(Point(), &out, nullptr, true, 5.0));
    CHECK(out.text.empty());
}

TEST_CASE("cancel and disable leave the toolpath to be calculated again")
{
    Setup s;
    s.t->steps = 100000;
    s.t->stepMicros = 200;
    REQUIRE(s.t->calculateInThreadPool(ToolpathTile(), s.context, s.pool, false));
    // Waits until the worker is inside the calculation, so that a running job is stopped and not
    // one still queued.
    REQUIRE(waitFor([&] { return s.t->running.load(); }));

    SUBCASE("cancel")
    {
        s.t->cancel();
    }
    SUBCASE("disable")
    {
        s.t->setEnabled(false);
    }

    REQUIRE(waitFor([&] { return !s.t->isCalculating(); }));
    CHECK_FALSE(s.t->isValid());
    CHECK(s.t->published == 0);
    RecordingOutput out;
    // Output is forced, so the refusal comes from the missing result and not from the toolpath
    // being disabled.
    CHECK_FALSE(s.t->output(Point(), &out, nullptr, true, 5.0));
    CHECK(out.text.empty());

    s.t->steps = 2;
    // Matters after the disable subcase; after a cancel the toolpath is still enabled.
    s.t->setEnabled(true);
    REQUIRE(waitFor([&] {
        managerPass(*s.t, s.pool, s.context);
        return s.t->published == 1 && !s.t->isCalculating();
    }));
    CHECK(s.t->isValid());
}

TEST_CASE("calculating on the calling thread")
{
    Setup s;
    s.t->steps = 3;
    int valid = 0, progress = 0;
    QObject scope;
    QObject::connect(s.t.get(), &IToolpath::toolpathValidChanged, &scope, [&] { ++valid; });
    QObject::connect(s.t.get(), &IToolpath::progressChanged, &scope, [&] { ++progress; });
    // Everything is done when this returns: the result is published without any waiting, and
    // nothing is left pending.
    REQUIRE(s.t->calculate(ToolpathTile(), s.context, false));
    CHECK_FALSE(s.t->isCalculating());
    CHECK_FALSE(s.t->hasPendingResult());
    CHECK(s.t->stroke().size() == 2);
    CHECK(progress == 1);
    CHECK(valid >= 2);
    CHECK(s.t->machiningTime() > 0.0);

    // A disabled toolpath is written only when forced.
    s.t->setEnabled(false);
    RecordingOutput out;
    CHECK_FALSE(s.t->output(Point(), &out, nullptr, false, 5.0));
    CHECK(out.text.empty());
    CHECK(s.t->output(Point(), &out, nullptr, true, 5.0));
    CHECK_FALSE(out.text.empty());
}

// One thread keeps writing output while the test thread edits, cancels and restarts the toolpath.
// Every text written has to equal one recorded for a published result; a text mixed from two
// results would match none.
TEST_CASE("edits, cancels and outputs from another thread while jobs run")
{
    Setup s;
    // A job lasts at least 3 ms against pauses of 300 microseconds in the loop below, so edits
    // often hit a running job.
    s.t->steps = 30;
    s.t->stepMicros = 100;
    std::atomic<bool> stop{false};
    std::atomic<int> outputs{0}, written{0};
    // Touched by the writer alone until join(), so it needs no lock.
    std::vector<std::string> foreign;
    std::thread writer([&] {
        while (!stop.load()) {
            RecordingOutput out;
            s.t->output(Point(), &out, nullptr, true, 5.0);
            ++outputs;
            if (out.text.empty()) {
                std::this_thread::yield();
                continue;
            }
            ++written;
            // The set grows as jobs publish on other threads. The lock is taken only after
            // output() has returned, so it isn't held during that call.
            std::lock_guard<std::mutex> lock(s.t->publishedMutex);
            if (!s.t->publishedOutputs.count(out.text))
                foreign.push_back(out.text);
        }
    });
    auto rng = tsupport::MakeRng();
    for (int i = 0; i < 1000; ++i) {
        // Mostly quiet steps, so that jobs also finish and publish between the edits.
        switch (rng() % 8) {
        case 0:
            s.t->setFeedrate(100.0 + double(rng() % 50));
            break;
        case 1:
            s.t->cancel();
            break;
        case 2:
            s.t->setStepdown(1.0 + double(rng() % 3));
            break;
        default:
            break;
        }
        managerPass(*s.t, s.pool, s.context);
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    // The last step may have been an edit or a cancel, so the manager is kept going until a final
    // result stands.
    REQUIRE(waitFor([&] {
        managerPass(*s.t, s.pool, s.context);
        return s.t->isValid() && !s.t->isCalculating() && !s.t->hasPendingResult();
    }));
    // Without this the test could pass with no text ever compared.
    REQUIRE(waitFor([&] { return written.load() > 0; }));
    stop = true;
    // Has to follow the stop flag, or the writer would never end, and come before foreign is read.
    writer.join();
    CHECK(foreign.empty());
    CHECK(outputs.load() > 0);
    MESSAGE("outputs " << outputs.load() << ", of which written " << written.load());
}
