/*
 * Holds the base class's destructor and builds its announced tool.
 */
#include "operations/MachineOp2d.h"

#include "machining/Tool.h"

CMachineOp2d::~CMachineOp2d() = default;

std::shared_ptr<CTool> CMachineOp2d::AnnouncedTool() const
{
    return CTool::FromToolParams(tool, feeds.GetRpm());
}
