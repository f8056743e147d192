#pragma once
// The toolpaths that running commands are editing. A command's pane or dialog writes into its
// toolpath until the run ends, so the commands that delete or copy toolpaths out of turn ask here
// first and refuse a held one. A hold lasts as long as its object; GUI thread only.

#include "toolpaths/IToolpath.h"

#include <vector>

class ToolpathGroup;

class ToolpathHold
{
public:
    ToolpathHold() = default;
    explicit ToolpathHold(const IToolpath::Ptr& toolpath);
    ~ToolpathHold();
    ToolpathHold(const ToolpathHold&) = delete;
    ToolpathHold& operator=(const ToolpathHold&) = delete;

    // Null is ignored.
    void add(const IToolpath::Ptr& toolpath);

    static bool isHeld(const IToolpath* toolpath);
    // Whether any toolpath of the group is held.
    static bool isAnyHeldIn(const ToolpathGroup& group);

private:
    // Owned here as well: the identity stays valid while the hold lasts.
    std::vector<IToolpath::Ptr> m_toolpaths;
};
