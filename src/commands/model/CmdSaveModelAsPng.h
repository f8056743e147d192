#pragma once
// "SaveModelAsImage": the composite relief written as a PNG picture, row 0 at the bottom as in
// the model. The first parameter, when given, is the file; otherwise the save dialog asks. A
// design without a model is refused before anything is asked or written.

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

    static constexpr const char* kNoModel = "There is no 3D model to export.";

    // False when the picture is empty or the file cannot be written.
    static bool writePng(const QImage& composite, const QString& path);
    // Whether a picture exists and every one of its pixels is transparent.
    static bool showsNothing(const QImage& composite);

protected:
    CommandResult doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context) override;
};
