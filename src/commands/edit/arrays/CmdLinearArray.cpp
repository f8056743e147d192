/*
 * Lays copies of the selection out on a grid, with cellOffset as the single source of each cell's
 * position for both the live preview and the final undo steps. Cell (0, 0) is the selection
 * itself, so the loops pass over it and the copy count leaves it out.
 */
#include "commands/edit/arrays/CmdLinearArray.h"

#include "commands/edit/transform/CmdDuplicate.h"

namespace {

// Compared by address on the undo stack.
const char kTag[] = "LinearArray";

CmdLinearArray theCmdLinearArray;

} // namespace

CmdLinearArray::CmdLinearArray()
    : LinearArrayCommand(UndoAllowed, "No vectors selected", "Linear Array", kTag)
{}

CmdLinearArray::~CmdLinearArray() = default;

QPointF CmdLinearArray::cellOffset(const LinearArraySettings& s, const QRectF& box, int column, int row)
{
    // With gap set, the spacing is the clear distance between boxes. A box 40 wide with spacing 10
    // steps by 50, so column 2 in row 1 with a row offset of 5 sits at x 105.
    const double stepX = s.spacingX + (s.gap ? box.width() : 0.0);
    const double stepY = s.spacingY + (s.gap ? box.height() : 0.0);
    return QPointF(column * stepX + row * s.rowOffset, row * stepY + column * s.columnOffset);
}

void CmdLinearArray::firstRun(const QRectF& box)
{
    // Without gap, a box 40 wide gets a step of 60, which leaves 20 free between neighbours.
    m_settings.spacingX = 1.5 * box.width();
    m_settings.spacingY = 1.5 * box.height();
}

LinearArrayForm* CmdLinearArray::makeForm(CommandWindow* window, CADDoc* doc)
{
    return new LinearArrayForm(window ? window->widget() : nullptr, doc);
}

std::int64_t CmdLinearArray::copiesOfEach(const LinearArraySettings& s) const
{
    // Widened before multiplying, since 100000 by 100000 does not fit in 32 bits. A 3 by 4 grid
    // gives 11.
    return std::int64_t(s.columns) * s.rows - 1;
}

UndoActionList CmdLinearArray::copySteps(const LinearArraySettings& s, const CADDoc::ElementList& selection,
                                         const QRectF& box, CADDoc::ElementList& all)
{
    UndoActionList entries;
    for (int row = 0; row < s.rows; ++row) {
        for (int column = 0; column < s.columns; ++column) {
            if (row == 0 && column == 0)
                continue;
            const QPointF offset = cellOffset(s, box, column, row);
            if (UndoActionPtr entry = CmdDuplicate::duplicateElements(
                    m_run.doc(), selection, false, s.linkToolpaths, true, offset.x(), offset.y(), all))
                entries.append(entry);
        }
    }
    return entries;
}

void CmdLinearArray::drawPreview(const LinearArraySettings& s, const CADDoc::ElementList& selection,
                                 const QRectF& box, CADView* view)
{
    for (int row = 0; row < s.rows && !m_preview.leftOut(); ++row) {
        for (int column = 0; column < s.columns && !m_preview.leftOut(); ++column) {
            // The selection already stands in this cell.
            if (row == 0 && column == 0)
                continue;
            const QPointF offset = cellOffset(s, box, column, row);
            for (const auto& element : selection) {
                const ElementGeometryPtr g = element->geometry();
                // Leaves the element loop only; both grid loops test leftOut() themselves.
                if (!m_preview.addCopy(view, g ? g->translated(offset.x(), offset.y()) : g))
                    break;
            }
        }
    }
    if (!m_preview.leftOut())
        return;
    // The offsets grow linearly with the column and the row: the corner cells span the array.
    QRectF whole = box;
    const int lastColumn = s.columns - 1, lastRow = s.rows - 1;
    // Cell (0, 0) is already in whole. All three others are needed because offsets may be
    // negative: a row offset of -30 pushes the last row out to the left.
    for (const QPoint& cell : {QPoint(lastColumn, 0), QPoint(0, lastRow), QPoint(lastColumn, lastRow)})
        whole |= box.translated(cellOffset(s, box, cell.x(), cell.y()));
    m_preview.addOutline(view, whole);
}
