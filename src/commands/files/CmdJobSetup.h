#pragma once
// "JobSetup": the stock, units, program zero, retract height, model resolution, machine and
// material in one dialog, applied as one undoable change that also becomes the defaults for new
// documents.

#include "commands/base/CadCommandEx.h"
#include "dialogs/job/JobSetupDialog.h"

class QuarvelApp;

// What one side of the change applies: the dialog's values and the program zero as it stood. A
// zero of the user's own (one that none of the four choices gives) survives as long as its
// choice is left alone.
struct JobSetupRecord
{
    JobSetupValues values;
    bool keepZeroXY = false;
    double zeroX = 0.0;
    double zeroY = 0.0;
    bool keepZeroZ = false;
    double zeroZ = 0.0;
};

class CmdJobSetup : public CadCommandEx
{
    Q_OBJECT

public:
    CmdJobSetup();

    std::vector<std::string> commandNames() const override { return {"JobSetup"}; }
    void forceEnd() override;

    // The dialog's zero choice for a program zero on a w × h stock: 3 centre, 2 upper left,
    // 1 middle of the left edge, 0 lower left.
    static int classifyZeroXY(double x, double y, double w, double h);
    // The program zero a choice gives on a w × h stock.
    static QPointF zeroForChoice(int zeroXY, double w, double h);
    // The document as it stands, every zero kept as it is.
    static JobSetupRecord currentRecord(CADDoc* doc);
    // The record the dialog's values make from the current one.
    static JobSetupRecord acceptedRecord(const JobSetupRecord& current, const JobSetupValues& values);
    // Writes the record into the document and the settings for new documents.
    static void applyJobSetup(QuarvelApp* app, CADDoc* doc, const JobSetupRecord& record);

signals:
    void forceEndSignal();

protected:
    CommandResult doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context) override;
};
