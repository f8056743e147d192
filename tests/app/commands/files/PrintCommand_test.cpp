// The print command onto a PDF printer, judged by poppler (pdfinfo, pdftoppm) and ImageMagick's
// trim: the visible design fills the printable area along its tighter direction from the
// lower-left corner, hidden vectors are left out, and nothing visible opens no print dialog.

#include "filesfixture.h"
#include "scopedhook.h"

#include "canvas/DocScene.h"
#include "canvas/items/ElementItem.h"
#include "commands/files/CmdPrint.h"
#include "document/CADDoc.h"

#include <doctest/doctest.h>

#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QRegularExpression>

using filetests::FilesWindow;
using filetests::qs;

namespace {

// The first corner is repeated at the end, which closes the outline: four corners make five
// points.
std::shared_ptr<DocElementEx> rectangle(double x, double y, double w, double h)
{
    return createPolygonElement(QPolygonF(QVector<QPointF>{
        QPointF(x, y), QPointF(x + w, y), QPointF(x + w, y + h), QPointF(x, y + h), QPointF(x, y)}));
}

// Counts scene items rather than the document's elements, because a hidden layer keeps its items
// and merely makes them invisible. The cast skips whatever else the scene holds.
int elementItems(CADDoc* doc, bool visibleOnly = false)
{
    int n = 0;
    for (QGraphicsItem* item : doc->scene()->items())
        n += dynamic_cast<ElementItem*>(item) && (!visibleOnly || item->isVisible()) ? 1 : 0;
    return n;
}

// The print dialog answered with a landscape A4 PDF, or cancelled; the layout is kept.
struct PdfPrinter
{
    explicit PdfPrinter(const std::string& path)
        : dialog(CmdPrint::setPrintDialog, [this, path](QPrinter& printer) {
              // Counted before the cancel branch, so a cancelled dialog counts as asked too.
              ++asked;
              if (cancel)
                  return false;
              printer.setOutputFormat(QPrinter::PdfFormat);
              printer.setOutputFileName(qs(path));
              printer.setPageSize(QPageSize(QPageSize::A4));
              printer.setPageOrientation(QPageLayout::Landscape);
              // Read back after format, page size and orientation are set, so the layout has the
              // margins and the printable area of the page that gets printed.
              layout = printer.pageLayout();
              return true;
          })
    {}
    // The hook's function holds this object's address; a copy would carry a function that still
    // writes to the original.
    PdfPrinter(const PdfPrinter&) = delete;
    PdfPrinter& operator=(const PdfPrinter&) = delete;

    int asked = 0;
    bool cancel = false;
    QPageLayout layout;
    // Declared last, so the fields its function uses are initialised before the hook is installed
    // and still exist while it is being removed.
    tsupport::ScopedHook<CmdPrint::PrintDialog> dialog;
};

} // namespace

TEST_CASE("print: a 200 x 100 design at (50, 50) fills the landscape page's width from its lower-left corner")
{
    FilesWindow w;
    CADDoc* doc = w.doc();
    doc->setLayers({doctests::layerNamed("Cut"), doctests::layerNamed("Hidden")});
    // Read back from the document for the uuids needed to switch the active layer. It is a copy:
    // hiding a layer in it has no effect until it is handed to setLayers again.
    std::vector<Layer> layers = doc->layers();
    doc->setActiveLayer(layers[0].uuid);
    doc->addElementToActiveLayer(rectangle(50, 50, 200, 100));
    // Far away and hidden: printed, it would shrink the design on the page.
    doc->setActiveLayer(layers[1].uuid);
    doc->addElementToActiveLayer(rectangle(1000, 1000, 10, 10));
    layers[1].visible = false;
    doc->setLayers(layers);
    // The scene catches up through the event loop. Printing before it holds both items, one of
    // them hidden, would test a stale state.
    REQUIRE(QTest::qWaitFor([doc] { return elementItems(doc) == 2 && elementItems(doc, true) == 1; }));

    tsupport::TempDir dir;
    const std::string pdf = dir.file("design.pdf");
    PdfPrinter printer(pdf);
    const CommandResult r = w.driver.run("Print");
    CHECK(r.status == CommandResult::Ok);
    CHECK(printer.asked == 1);
    CHECK(w.driver.boxes().isEmpty());

    const auto info = tsupport::RunProgram("pdfinfo", {pdf});
    INFO(info.out);
    CHECK(info.out.find("Pages:           1\n") != std::string::npos);
    const QRegularExpressionMatch size =
        QRegularExpression("Page size:\\s+([0-9.]+) x ([0-9.]+) pts").match(qs(info.out));
    REQUIRE(size.hasMatch());
    // Landscape A4 is 297 x 210 mm; at 72 points to 25.4 mm that is 841.89 x 595.28 points.
    CHECK(size.captured(1).toDouble() == doctest::Approx(841.89).epsilon(0.001));
    CHECK(size.captured(2).toDouble() == doctest::Approx(595.28).epsilon(0.001));

    const std::string png = dir.file("page");
    // At 72 dpi a pixel is a point, so the image can be compared with the layout directly. The
    // option -singlefile leaves out the page number, and pdftoppm adds .png to the name itself.
    REQUIRE(tsupport::RunProgram("pdftoppm", {"-r", "72", "-png", "-singlefile", pdf, png}).exitCode == 0);
    // Trimming cuts the white border, and info: prints the remaining size, the full canvas and the
    // offset, as in " 700x350 842x595+40+200 ". The pattern below takes the first pair as the
    // drawing's size and the last as its left and top.
    const auto trim = tsupport::RunProgram("convert", {png + ".png", "-trim", "info:"});
    INFO(trim.out);
    const QRegularExpressionMatch box =
        QRegularExpression(" (\\d+)x(\\d+) \\d+x\\d+\\+(\\d+)\\+(\\d+) ").match(qs(trim.out));
    REQUIRE(box.hasMatch());
    const double width = box.captured(1).toDouble();
    const double height = box.captured(2).toDouble();
    const double left = box.captured(3).toDouble();
    const double top = box.captured(4).toDouble();

    // The printable area in points, which are the pixels at 72 dpi; y grows down.
    const QRectF area = printer.layout.paintRect(QPageLayout::Point);
    // The smaller ratio fits in both directions. Measured on the whole page it would be 841.89 /
    // 200 = 4.2 against 595.28 / 100 = 6.0, so the width limits.
    const double s = std::min(area.width() / 200.0, area.height() / 100.0);
    CAPTURE(area.left());
    CAPTURE(area.top());
    CAPTURE(area.width());
    CAPTURE(area.height());
    // The width limits on landscape A4: the design spans the area's width.
    CHECK(s == doctest::Approx(area.width() / 200.0));
    // Two pixels of slack allow for the line width and the rounding at both edges; a single edge
    // gets one.
    CHECK(std::abs(width - 200 * s) <= 2);
    CHECK(std::abs(height - 100 * s) <= 2);
    CHECK(std::abs(left - area.left()) <= 1);
    // The bottom edge on the area's bottom.
    CHECK(std::abs(top + height - area.bottom()) <= 2);
}

TEST_CASE(
    "print: nothing visible says so without a dialog; a cancelled dialog prints nothing and ends with 0")
{
    FilesWindow w;
    CADDoc* doc = w.doc();
    tsupport::TempDir dir;
    const std::string pdf = dir.file("none.pdf");
    PdfPrinter printer(pdf);

    // The document is still empty here. The command finds that out before it asks for a printer,
    // so the dialog count stays 0.
    CommandResult r = w.driver.run("Print");
    CHECK(r.status == CommandResult::Error);
    CHECK(w.driver.boxes() == QStringList{"Error: There are no vectors to print."});
    CHECK(printer.asked == 0);

    doc->setLayers({doctests::layerNamed("Empty"), doctests::layerNamed("Hidden")});
    std::vector<Layer> layers = doc->layers();
    doc->setActiveLayer(layers[1].uuid);
    doc->addElementToActiveLayer(rectangle(0, 0, 20, 20));
    doc->setActiveLayer(layers[0].uuid);
    layers[1].visible = false;
    doc->setLayers(layers);
    // Now an element exists but none is visible, and the answer has to be the same as for an empty
    // document.
    REQUIRE(QTest::qWaitFor([doc] { return elementItems(doc) == 1 && elementItems(doc, true) == 0; }));
    // The recorded boxes accumulate, so the first message has to go before the next run is judged.
    w.driver.boxes().clear();
    r = w.driver.run("Print");
    CHECK(r.status == CommandResult::Error);
    CHECK(w.driver.boxes() == QStringList{"Error: There are no vectors to print."});
    CHECK(printer.asked == 0);

    // With the layer shown again there is something to print, so this time the command gets as far
    // as the dialog.
    layers[1].visible = true;
    doc->setLayers(layers);
    REQUIRE(QTest::qWaitFor([doc] { return elementItems(doc, true) == 1; }));
    w.driver.boxes().clear();
    // The hook reads this flag when it is called, so it can be set after the hook was installed.
    printer.cancel = true;
    r = w.driver.run("Print");
    // Cancelling counts as a normal end here. The earlier runs with nothing to print returned
    // Error and opened no dialog.
    CHECK(r.status == CommandResult::Ok);
    CHECK(printer.asked == 1);
    CHECK(w.driver.boxes().isEmpty());
    CHECK_FALSE(QFileInfo::exists(qs(pdf)));
}
