#pragma once
// Saves the design to a design file under one of five names: the two "save" names keep the
// document's own path, the three others always ask for one. The file is written beside the target
// and renamed over it, so a failed save leaves an earlier file as it was.

#include "commands/base/CadCommandEx.h"

#include <QString>

class CmdSaveQvd : public CadCommandEx
{
    Q_OBJECT

public:
    CmdSaveQvd();

    std::vector<std::string> commandNames() const override;
    void forceEnd() override {}

    // The name the user typed with ".qvd" put after it unless it already ends so (any case).
    static QString withSuffix(const QString& typed);

protected:
    CommandResult doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context) override;
};
