#include "operations/MachineOp2d.h"

#include "base/str.h"
#include "machining/Output.h"
#include "machining/Tool.h"

CMachineOp2d::~CMachineOp2d() = default;

std::shared_ptr<CTool> CMachineOp2d::AnnouncedTool() const
{
    return CTool::FromToolParams(tool, feeds.GetRpm());
}

void CMachineOp2d::AnnounceReplay(COutput& receiver) const
{
    receiver.Comment(vx::ToUTF8(name));
    receiver.SetTool(AnnouncedTool());
    receiver.SetSpindleSpeed(1);
    receiver.SetPlungeRate(feeds.GetPlungeRate());
    receiver.SetFeedrate(feeds.GetFeedrate());
}
