#pragma once
// "SaveModelAsImage": the composite relief written as a PNG picture, row 0 at the bottom as in
// the model. The first parameter, when given, is the file; otherwise the save dialog asks.

#include "commands/base/CadCommandEx.h"

#include <QImage>
#include <QString>

class CmdSaveModelAsPng : public CadCommandEx
{
    Q_OBJECT

public:
    CmdSaveModelAsPng();
    ~CmdSaveModelAsPng() override;

    std::vector<std::string> commandNames() const override { return {"SaveModelAsImage"}; }
    void forceEnd() override {}

    // False when the picture is empty or the file cannot be written.
    static bool writePng(const QImage& composite, const QString& path);

protected:
    CommandResult doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context) override;
};
