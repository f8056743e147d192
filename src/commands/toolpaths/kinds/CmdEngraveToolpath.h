#pragma once
// A shallow engraving along the vectors the user chose, made or edited in the engraving dialog.

#include "commands/toolpaths/ToolpathDialogCommand.h"

class CmdEngraveToolpath : public ToolpathDialogCommand
{
    Q_OBJECT

public:
    CmdEngraveToolpath();

protected:
    bool isOwnKind(const IToolpath& toolpath) const override;
    IToolpath* addToolpath(ToolpathManager& manager, const QString& uuid) override;
    void setCreationDefaults(IToolpath& toolpath, const qvTool& tool, const Parameter& cutDepth) override;
    const char* refuseChosenVectors(const QVector<std::shared_ptr<DocElementEx>>& chosen) const override;
    QDialog* makeDialog(QWidget* parent, CADDoc* doc) override;
};
