// The trace's worker thread: Cancel in the "Tracing image..." box ends it promptly on a noisy
// 12 MP picture, hiding the dialog cancels it too, and deleting the dialog during a trace waits
// for the worker instead of aborting. Time is the process's CPU time, measured against a full
// trace of the same picture in the same run, so a busy machine does not change the verdict.
// scripts/tsan.sh runs this file under ThreadSanitizer: 'TraceDialogThread'.

#include "dialogs/trace/ImageWidget.h"
#include "dialogs/trace/TraceDialog.h"

#include "tracefixture.h"

#include "testsupport.h"

#include <doctest/doctest.h>

#include <QAbstractButton>
#include <QImage>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <functional>
#include <random>
#include <string>

using tracetests::child;

namespace {

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// 4000 pixels wide: blobs of 4 x 4 pixel cells, each dark with probability 0.3 (well below the
// point where they would join into one), and one pixel in 50 flipped: many outlines of every size.
QImage noisyPicture(int h)
{
    std::mt19937_64 rng = tsupport::MakeRng();
    std::bernoulli_distribution cell(0.3);
    std::bernoulli_distribution speck(0.02);
    const int w = 4000;
    std::vector<char> cells(std::size_t(w / 4) * std::size_t(h / 4));
    for (char& c : cells)
        c = cell(rng);
    QImage picture(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const bool dark =
                cells[std::size_t(y / 4) * std::size_t(w / 4) + std::size_t(x / 4)] != speck(rng);
            row[x] = dark ? qRgb(20, 20, 20) : qRgb(235, 235, 235);
        }
    }
    return picture;
}

// Runs the trace slot; `during` runs once, 100 ms into the trace, inside the box's wait.
void traceWith(TraceDialog* dialog, const std::function<void()>& during)
{
    // The first turn of the box's loop is the start of the work.
    QTimer::singleShot(0, [during] { QTimer::singleShot(100, during); });
    QMetaObject::invokeMethod(dialog, "on_updateButton_clicked", Qt::DirectConnection);
}

void pressCancel(TraceDialog& dialog)
{
    QMessageBox* box = dialog.tracingBox();
    REQUIRE_MESSAGE(box, "the trace had ended before Cancel");
    CHECK(box->isVisible());
    CHECK(box->text() == "Tracing image...");
    QAbstractButton* cancel = box->button(QMessageBox::Cancel);
    REQUIRE(cancel);
    cancel->click();
}

} // namespace

TEST_CASE("trace thread: Cancel 100 ms in ends the worker within a tenth of a full trace" *
          doctest::test_suite("slow"))
{
    // The cancel must land well inside the work for the comparison to mean anything: a tenth of
    // the full trace must leave the worker at least 100 ms of CPU to notice it. An optimised build
    // traces 12 MP in well under that, so the picture grows with what the first trace measured.
    constexpr double kNeededWorkerCpu = 1.0;
    constexpr int kTallest = 12000;
    TraceSettings settings;
    QImage picture;
    double fullCpu = 0.0;
    double fullWorkerCpu = 0.0;
    for (int height = 3000;;) {
        picture = noisyPicture(height);
        TraceDialog full(nullptr, picture, &settings);
        const double fullStart = processCpuSeconds();
        const double fullGuiStart = tsupport::ThreadCpuSeconds();
        tracetests::traceNow(full);
        fullCpu = processCpuSeconds() - fullStart;
        // The GUI thread only waits while the worker runs: the rest is the worker's.
        fullWorkerCpu = fullCpu - (tsupport::ThreadCpuSeconds() - fullGuiStart);
        MESSAGE("full trace of 4000 x " << height << ": " << fullCpu << " s CPU, of which the worker "
                                        << fullWorkerCpu << " s; " << full.paths.size() << " outlines");
        REQUIRE(full.paths.size() > 1000);
        REQUIRE(child<QPushButton>(full, "okButton")->isEnabled());
        if (fullWorkerCpu > kNeededWorkerCpu || height >= kTallest)
            break;
        height = std::min(kTallest,
                          int(std::ceil(height * 1.5 * kNeededWorkerCpu / std::max(fullWorkerCpu, 0.05))));
    }
    if (!(fullWorkerCpu > kNeededWorkerCpu)) {
        MESSAGE("skipped: even a 48 MP trace took the worker only "
                << fullWorkerCpu << " s of CPU, less than the " << kNeededWorkerCpu
                << " s a cancel 100 ms in needs to be measured against");
        return;
    }

    // Outlining is the quick part of a trace: a press 100 ms in finds the worker simplifying and
    // fitting what it outlined so far, which must listen too.
    TraceDialog dialog(nullptr, picture, &settings);
    double pressedAt = 0.0;
    bool pressed = false;
    traceWith(&dialog, [&] {
        pressedAt = processCpuSeconds();
        pressed = true;
        pressCancel(dialog);
    });
    const double ended = processCpuSeconds();
    REQUIRE(pressed);
    const double afterCancel = ended - pressedAt;
    MESSAGE("the worker ended " << afterCancel << " s CPU after Cancel");
    CHECK(afterCancel < 0.1 * fullCpu);
    CHECK(dialog.tracingBox() == nullptr);
    CHECK_FALSE(child<QPushButton>(dialog, "okButton")->isEnabled());
    CHECK(child<QPushButton>(dialog, "updateButton")->isEnabled());
    CHECK(dialog.paths.isEmpty());
    CHECK(dialog.imageWidget()->paths().isEmpty());
}

TEST_CASE("trace thread: hiding the dialog during a trace cancels it; deleting it waits for the worker" *
          doctest::test_suite("slow"))
{
    const QImage picture = noisyPicture(3000);
    TraceSettings settings;
    {
        // What the window does to a running command's dialog when the program closes.
        TraceDialog dialog(nullptr, picture, &settings);
        dialog.show();
        traceWith(&dialog, [&] { dialog.close(); });
        CHECK(dialog.tracingBox() == nullptr);
        CHECK_FALSE(child<QPushButton>(dialog, "okButton")->isEnabled());
        CHECK(dialog.paths.isEmpty());
    }
    {
        QPointer<TraceDialog> dialog = new TraceDialog(nullptr, picture, &settings);
        dialog->show();
        bool deleted = false;
        traceWith(dialog, [&] {
            REQUIRE(dialog->tracingBox());
            delete dialog.data();
            deleted = true;
        });
        CHECK(deleted);
        CHECK(dialog.isNull());
    }
}
