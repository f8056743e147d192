/*
 * Prints the visible elements of the document's scene on one page. A first pass collects the items
 * and unites their outlines; that rectangle then fixes the page transform under which each item
 * paints itself. The printer chooser can be replaced, and it is asked only when there is something
 * to print.
 */
#include "commands/files/CmdPrint.h"

#include "canvas/CommandWindow.h"
#include "canvas/DocScene.h"
#include "canvas/items/ElementItem.h"
#include "document/CADDoc.h"

#include <QDebug>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>

namespace {

CmdPrint theCmdPrint;

bool platformPrintDialog(QPrinter& printer)
{
    QPrintDialog dialog(&printer, nullptr);
    return dialog.exec() == QDialog::Accepted;
}

// A local static is built on first use, so it is ready even for a call made during static
// initialisation. The reference lets setPrintDialog replace it in place.
CmdPrint::PrintDialog& printDialog()
{
    static CmdPrint::PrintDialog dialog;
    return dialog;
}

} // namespace

const char* const CmdPrint::kNothingToPrint = "There are no vectors to print.";

CmdPrint::CmdPrint() : CadCommandEx(UndoBlocked) {}

CmdPrint::PrintDialog CmdPrint::setPrintDialog(PrintDialog dialog)
{
    PrintDialog previous = printDialog();
    printDialog() = std::move(dialog);
    return previous;
}

QTransform CmdPrint::pageTransform(const QRectF& design, double pageWidth, double pageHeight)
{
    const double w = design.width();
    const double h = design.height();
    double s = 1.0;
    // A flat design is scaled by its one real extent, which avoids dividing by zero; a single
    // point keeps scale 1.
    if (w > 0.0 && h > 0.0)
        s = std::min(pageWidth / w, pageHeight / h);
    else if (w > 0.0)
        s = pageWidth / w;
    else if (h > 0.0)
        s = pageHeight / h;
    QTransform t;
    // Qt applies these last to first: corner to origin, scale and flip, then down by the page
    // height. A 200 × 100 design at (10, 20) on a 1000 × 800 page gets scale 5, so (10, 20) lands
    // at (0, 800) and (210, 120) at (1000, 300).
    t.translate(0.0, pageHeight);
    t.scale(s, -s);
    t.translate(-design.left(), -design.top());
    return t;
}

CommandResult CmdPrint::doRunCommand(CommandWindow*, CADDoc* doc, CadCommandContext)
{
    DocScene* scene = doc ? doc->scene() : nullptr;
    if (!scene)
        return CommandResult::error(kNothingToPrint);
    std::vector<ElementItem*> items;
    QRectF united;
    for (QGraphicsItem* item : scene->items()) {
        auto* element = dynamic_cast<ElementItem*>(item);
        if (!element || !element->isVisible())
            continue;
        items.push_back(element);
        // The drawn outline, without the band the canvas adds around it for the mouse.
        const ElementGeometryPtr geometry = element->workingGeometry();
        // Shifted by the item's position, just as the painter is below. An item without geometry
        // adds nothing to the bounds but is still painted.
        if (geometry)
            united |= geometry->painterPathRef().boundingRect().translated(element->pos());
    }
    if (items.empty())
        return CommandResult::error(kNothingToPrint);

    QPrinter printer(QPrinter::HighResolution);
    const PrintDialog& chooser = printDialog();
    if (!(chooser ? chooser(printer) : platformPrintDialog(printer)))
        return CommandResult::success();
    qDebug() << "Page Size:" << printer.pageLayout().pageSize().name();
    qDebug() << "Full Page Mode:" << (printer.fullPage() ? "true" : "false");

    QPainter painter(&printer);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRect area = printer.pageLayout().paintRectPixels(printer.resolution());
    // QRect's right and bottom are the last pixels inside, hence the 1 added to get the full width
    // and height.
    const double pageWidth = area.right() - area.left() + 1;
    const double pageHeight = area.bottom() - area.top() + 1;
    painter.setTransform(pageTransform(united, pageWidth, pageHeight));
    for (ElementItem* item : items) {
        // Saving and restoring starts each item from the page transform; otherwise the offsets
        // would add up from item to item.
        painter.save();
        painter.translate(item->pos());
        item->paint(&painter, nullptr, nullptr);
        painter.restore();
    }
    painter.end();
    return CommandResult::success();
}
