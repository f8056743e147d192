#pragma once
// A facing pass over the chosen vectors, made or edited in the toolpath pane.

#include "commands/toolpaths/ToolpathPaneCommand.h"

class CmdFacingToolpath : public ToolpathPaneCommand
{
    Q_OBJECT

public:
    CmdFacingToolpath();

protected:
    bool isOwnKind(const IToolpath& toolpath) const override;
    IToolpath* addToolpath(ToolpathManager& manager, const QString& uuid) override;
    void setCreationDefaults(IToolpath& toolpath, const qvTool& tool, const Parameter& cutDepth) override;
    void layOutPane(EditToolpathPane& pane) const override;
    void fillPane(EditToolpathPane& pane) const override;
    void writeBack(const EditToolpathPane& pane) override;
};
