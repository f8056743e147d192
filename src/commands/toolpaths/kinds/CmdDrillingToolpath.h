#pragma once
// Holes drilled at the round vectors the user chose, made or edited in the drilling dialog.

#include "commands/toolpaths/ToolpathDialogCommand.h"

class CmdDrillingToolpath : public ToolpathDialogCommand
{
    Q_OBJECT

public:
    CmdDrillingToolpath();

protected:
    bool isOwnKind(const IToolpath& toolpath) const override;
    IToolpath* addToolpath(ToolpathManager& manager, const QString& uuid) override;
    void setCreationDefaults(IToolpath& toolpath, const qvTool& tool, const Parameter& cutDepth) override;
    const char* refuseChosenVectors(const QVector<std::shared_ptr<DocElementEx>>& chosen) const override;
    QDialog* makeDialog(QWidget* parent, CADDoc* doc) override;
};
