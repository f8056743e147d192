// Importing a 10 MB SVG traced from a photo-like picture (potrace, about 100k nodes) into a
// document, against rsvg-convert rendering the same file to PNG. The import is one undo entry.
#include "docfile/SvgImport.h"
#include "document/CADDoc.h"
#include "shell/QuarvelApp.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>

#include <cmath>
#include <memory>

namespace {

// Builds the one QApplication on the first call and returns the same object afterwards. Both
// environment variables are set ahead of the constructor, because Qt chooses its platform plugin
// there.
QApplication* App()
{
    // QApplication keeps referring to argc and argv for as long as it lives, so all three are
    // static.
    static int argc = 1;
    static char name[] = "bench_svg_import";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QUARVEL_DATA_DIR", QDir::temp().filePath("quarvel_bench_svg_import").toUtf8());
        return new QApplication(argc, argv);
    }();
    return app;
}

// Blobs of noise thresholded: traced, they give many small curved outlines, as a photo does.
const QString& tracedSvg()
{
    static const QString path = [] {
        const QString dir = QDir::temp().filePath("quarvel_bench_svg_import");
        QDir().mkpath(dir);
        const QString bmp = dir + "/picture.bmp";
        const QString svg = dir + "/picture.svg";
        // An existing picture.svg is reused by later runs. After changing the size or the formula,
        // delete it or the old picture is measured.
        if (!QFile::exists(svg)) {
            const int size = 3400;
            const double f = 0.6;
            QImage image(size, size, QImage::Format_Grayscale8);
            for (int y = 0; y < size; ++y) {
                uchar* line = image.scanLine(y);
                for (int x = 0; x < size; ++x) {
                    const double v = std::sin(x * f + 1.1) * std::sin(y * f * 0.77 + 2.3) +
                                     0.6 * std::sin((x + y) * f * 0.38 + 0.4) +
                                     0.3 * std::sin(x * f * 3.1) * std::cos(y * f * 2.8);
                    // Black marks the blobs, since potrace traces the dark pixels.
                    line[x] = v > 0.1 ? 0 : 255;
                }
            }
            image.save(bmp);
            // Blocks until potrace exits, so the path is handed out only after the trace has
            // ended.
            QProcess::execute("potrace", {"-s", "-o", svg, bmp});
        }
        return svg;
    }();
    return path;
}

// Reads and decodes the file once before the loop, then loads the text into a new document on each
// pass. Building and destroying the document happen with the clock stopped.
void BM_ImportSvg(benchmark::State& state)
{
    App();
    QFile file(tracedSvg());
    file.open(QIODevice::ReadOnly);
    const QString text = decodeSvgText(file.readAll());
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = std::make_unique<CADDoc>(QuarvelApp::instance());
        state.ResumeTiming();
        QStringList images;
        bool hasText = false;
        benchmark::DoNotOptimize(loadSVGFromString(text, doc.get(), false, images, hasText));
        state.counters["elements"] = doc->elements().size();
        state.PauseTiming();
        // Destroyed while paused, so freeing the elements is not charged to the import.
        doc.reset();
        state.ResumeTiming();
    }
    // Counts QString characters in millions, which equals megabytes of file for plain ASCII.
    state.counters["MB"] = text.size() / 1e6;
}

// The time includes starting the process, parsing and writing the PNG. That work runs in a child
// process, so compare the wall time, not the CPU time of this one.
void BM_RsvgConvert(benchmark::State& state)
{
    const QString svg = tracedSvg();
    const QString png = QFileInfo(svg).dir().filePath("render.png");
    for (auto _ : state)
        benchmark::DoNotOptimize(QProcess::execute("rsvg-convert", {"-o", png, svg}));
}

} // namespace

BENCHMARK(BM_RsvgConvert)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportSvg)->Unit(benchmark::kMillisecond)->Iterations(3);
