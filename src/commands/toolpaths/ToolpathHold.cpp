/*
 * Keeps one list, shared by all holds, of the toolpaths being edited: add() enters a pointer, the
 * destructor takes it out again, and the static tests search the list.
 */
#include "commands/toolpaths/ToolpathHold.h"

#include "toolpaths/ToolpathGroup.h"

#include <algorithm>

namespace {

// One entry per hold: two runs may hold the same toolpath (a passive command inside another).
std::vector<const IToolpath*>& heldList()
{
    static std::vector<const IToolpath*> held;
    return held;
}

} // namespace

ToolpathHold::ToolpathHold(const IToolpath::Ptr& toolpath)
{
    add(toolpath);
}

ToolpathHold::~ToolpathHold()
{
    std::vector<const IToolpath*>& held = heldList();
    for (const IToolpath::Ptr& toolpath : m_toolpaths) {
        // One entry goes per pointer held, so a toolpath entered by two holds is still held after
        // the first of them ends.
        auto it = std::find(held.begin(), held.end(), toolpath.get());
        if (it != held.end())
            held.erase(it);
    }
}

void ToolpathHold::add(const IToolpath::Ptr& toolpath)
{
    if (!toolpath)
        return;
    m_toolpaths.push_back(toolpath);
    heldList().push_back(toolpath.get());
}

bool ToolpathHold::isHeld(const IToolpath* toolpath)
{
    const std::vector<const IToolpath*>& held = heldList();
    return toolpath && std::find(held.begin(), held.end(), toolpath) != held.end();
}

bool ToolpathHold::isAnyHeldIn(const ToolpathGroup& group)
{
    const QVector<IToolpath::Ptr>& toolpaths = group.toolpaths();
    // An empty group gives false.
    return std::any_of(toolpaths.begin(), toolpaths.end(),
                       [](const IToolpath::Ptr& toolpath) { return isHeld(toolpath.get()); });
}
