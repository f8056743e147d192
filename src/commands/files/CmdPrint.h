#pragma once
// "Print": the design's visible vectors on one page, scaled to fill the printable area along
// their tighter direction, with the lower-left corner of their bounds on the page's lower-left.

#include "commands/base/CadCommandEx.h"

#include <QRectF>

#include <functional>

class ElementItem;
class QPainter;
class QPrinter;

class CmdPrint : public CadCommandEx
{
    Q_OBJECT

public:
    static const char* const kNothingToPrint;

    CmdPrint();

    std::vector<std::string> commandNames() const override { return {"Print"}; }
    void forceEnd() override {}

    // Lets the user choose the printer and page; false when the user cancelled. By default the
    // platform's print dialog, without a parent.
    using PrintDialog = std::function<bool(QPrinter& printer)>;
    // Returns the one in use before; an empty one brings the platform's dialog back.
    static PrintDialog setPrintDialog(PrintDialog dialog);

    // The painter's mapping that puts the design rectangle on a W × H printable area (device
    // pixels, y down): scaled uniformly to fill it, y up, the rectangle's lower-left corner on the
    // area's lower-left.
    static QTransform pageTransform(const QRectF& design, double pageWidth, double pageHeight);

protected:
    CommandResult doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context) override;
};
