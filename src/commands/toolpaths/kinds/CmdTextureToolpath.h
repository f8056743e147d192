#pragma once
// A texture of short random strokes inside the chosen vectors, made or edited in the toolpath pane.
// The pane shows the stepover variation and the overlaps in percent and its end depth is the
// maximum depth; the minimum depth is always written back as 0.

#include "commands/toolpaths/ToolpathPaneCommand.h"

class CmdTextureToolpath : public ToolpathPaneCommand
{
    Q_OBJECT

public:
    CmdTextureToolpath();

protected:
    bool isOwnKind(const IToolpath& toolpath) const override;
    IToolpath* addToolpath(ToolpathManager& manager, const QString& uuid) override;
    void setCreationDefaults(IToolpath& toolpath, const qvTool& tool, const Parameter& cutDepth) override;
    void layOutPane(EditToolpathPane& pane) const override;
    void fillPane(EditToolpathPane& pane) const override;
    void writeBack(const EditToolpathPane& pane) override;
};
