#pragma once
// A 3D finishing of the relief within the chosen closed vectors, made or edited in the toolpath
// pane. forceEnd deletes the pane, whose destruction ends the wait.

#include "commands/toolpaths/ToolpathPaneCommand.h"

class CmdFinish3dToolpath : public ToolpathPaneCommand
{
    Q_OBJECT

public:
    CmdFinish3dToolpath();

protected:
    bool isOwnKind(const IToolpath& toolpath) const override;
    IToolpath* addToolpath(ToolpathManager& manager, const QString& uuid) override;
    void setCreationDefaults(IToolpath& toolpath, const qvTool& tool, const Parameter& cutDepth) override;
    void layOutPane(EditToolpathPane& pane) const override;
    void fillPane(EditToolpathPane& pane) const override;
    void writeBack(const EditToolpathPane& pane) override;
    bool forceEndDeletesPane() const override { return true; }
};
