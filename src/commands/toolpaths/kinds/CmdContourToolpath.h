#pragma once
// A profile along the chosen vectors, made or edited in the toolpath pane. Changing the offset side
// in the open pane moves the toolpath at once, so that the preview shows the new side.

#include "commands/toolpaths/ToolpathPaneCommand.h"

class CmdContourToolpath : public ToolpathPaneCommand
{
    Q_OBJECT

public:
    CmdContourToolpath();

protected:
    bool isOwnKind(const IToolpath& toolpath) const override;
    IToolpath* addToolpath(ToolpathManager& manager, const QString& uuid) override;
    void setCreationDefaults(IToolpath& toolpath, const qvTool& tool, const Parameter& cutDepth) override;
    void layOutPane(EditToolpathPane& pane) const override;
    void fillPane(EditToolpathPane& pane) const override;
    void writeBack(const EditToolpathPane& pane) override;
    QList<QMetaObject::Connection> connectPane(EditToolpathPane& pane) override;
};
