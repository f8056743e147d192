/*
 * Turns the job dialog's values into a pair of records, one for the document as it was and one for
 * the document as accepted, and pushes both as a single undo entry. Undo and redo go through the
 * same applyJobSetup, so whatever a record lacks cannot be restored. The four zero choices are
 * converted to and from coordinates here, with a flag in each record telling whether exact
 * coordinates win over the choice.
 */
#include "commands/files/CmdJobSetup.h"

#include "canvas/CommandWindow.h"
#include "document/CADDoc.h"
#include "relief/qvArtDoc.h"
#include "shell/QuarvelApp.h"
#include "undo/undo_action.h"

#include <cmath>

namespace {

CmdJobSetup theCmdJobSetup;

// Points are the same within this (mm).
constexpr double kSamePoint = 1e-5;

// Choice 1 puts the zero a full thickness down, so 18 gives -18; any other choice gives 0.
double zeroZForChoice(int zeroZ, double thickness)
{
    return zeroZ == 1 ? -thickness : 0.0;
}

} // namespace

CmdJobSetup::CmdJobSetup() : CadCommandEx(UndoBlocked) {}

void CmdJobSetup::forceEnd()
{
    if (isRunning())
        emit forceEndSignal();
}

// Sorts by thirds, x first. On a 300 × 300 stock, x = 150 gives 3 whatever y is; with x = 0, y =
// 250 gives 2, y = 100 to 200 gives 1 and y = 50 gives 0.
int CmdJobSetup::classifyZeroXY(double x, double y, double w, double h)
{
    if (x > w / 3.0)
        return 3;
    if (y > 2.0 * h / 3.0)
        return 2;
    if (y >= h / 3.0)
        return 1;
    return 0;
}

// Each point returned here classifies back to its own choice on a stock of positive size;
// acceptedRecord relies on that to recognise a standard zero.
QPointF CmdJobSetup::zeroForChoice(int zeroXY, double w, double h)
{
    switch (zeroXY) {
    case 3:
        return {w / 2.0, h / 2.0};
    case 2:
        return {0.0, h};
    case 1:
        return {0.0, h / 2.0};
    default:
        return {0.0, 0.0};
    }
}

JobSetupRecord CmdJobSetup::currentRecord(CADDoc* doc)
{
    const JobSetup job = doc->jobSetup();
    JobSetupRecord record;
    JobSetupValues& v = record.values;
    v.width = job.width;
    v.height = job.height;
    v.thickness = job.thickness;
    v.retractHeight = job.retract;
    v.modelResolution = int(doc->artDoc()->resolution());
    v.metric = job.displayMM;
    v.material = job.material;
    v.machine = job.machine;
    v.tiles = doc->tileSettings();
    // Only the sign counts, so a zero at -5 in an 18 thick stock also reads as choice 1; the exact
    // value travels in record.zeroZ.
    v.zeroZ = job.zeroZ < 0.0 ? 1 : 0;
    v.zeroXY = classifyZeroXY(job.zeroX, job.zeroY, job.width, job.height);
    // With both keep flags set, undo puts back the exact coordinates and not the nearest choice.
    record.keepZeroXY = true;
    record.zeroX = job.zeroX;
    record.zeroY = job.zeroY;
    record.keepZeroZ = true;
    record.zeroZ = job.zeroZ;
    return record;
}

JobSetupRecord CmdJobSetup::acceptedRecord(const JobSetupRecord& current, const JobSetupValues& values)
{
    const JobSetupValues& was = current.values;
    JobSetupRecord next = current;
    next.values = values;
    // A stock shorter than one strip is cut whole.
    if (next.values.tiles.tileHeight > next.values.height) {
        next.values.tiles.tileHeight = next.values.height;
        next.values.tiles.enabled = false;
    }
    // A zero that its choice gives follows the stock; one of the user's own stays put until the
    // user picks a choice.
    const QPointF standard = zeroForChoice(was.zeroXY, was.width, was.height);
    // Measured against the old stock, since the new size would make a standard zero look custom.
    // Going from 600 × 400 to 800 × 400, a zero at (300, 200) is standard and moves to (400, 200),
    // while one at (250, 200) stays there if the choice is unchanged.
    const bool customXY = std::abs(current.zeroX - standard.x()) > kSamePoint ||
                          std::abs(current.zeroY - standard.y()) > kSamePoint;
    next.keepZeroXY = customXY && values.zeroXY == was.zeroXY;
    const bool customZ = std::abs(current.zeroZ - zeroZForChoice(was.zeroZ, was.thickness)) > kSamePoint;
    next.keepZeroZ = customZ && values.zeroZ == was.zeroZ;
    return next;
}

void CmdJobSetup::applyJobSetup(QuarvelApp* app, CADDoc* doc, const JobSetupRecord& record)
{
    const JobSetupValues& v = record.values;
    // Clamps each side to the smallest stock and steps tiling off; the record's tiling goes back.
    doc->setDocumentSize(v.modelResolution, v.width, v.height);
    doc->setTileSettings(v.tiles);
    // Read back after the resize, so that the zero and the stored defaults follow the clamped size
    // and not the requested one.
    const double w = doc->jobSetup().width;
    const double h = doc->jobSetup().height;

    const double zeroZ = record.keepZeroZ ? record.zeroZ : zeroZForChoice(v.zeroZ, v.thickness);
    doc->setZeroZ(zeroZ);
    const QPointF zero =
        record.keepZeroXY ? QPointF(record.zeroX, record.zeroY) : zeroForChoice(v.zeroXY, w, h);
    doc->setProgramZero(zero.x(), zero.y());

    doc->setMachine(v.machine);
    doc->setMaterial(v.material);
    doc->setThickness(v.thickness);
    doc->setRetract(v.retractHeight);
    doc->setDisplayMM(v.metric);

    // Without an application only the document is written. Undo passes here as well, so it sets
    // the defaults to the earlier record's values.
    if (!app)
        return;
    app->setLastFileMM(v.metric);
    app->setLastWidth(w);
    app->setLastHeight(h);
    app->setLastThickness(v.thickness);
    app->setLastModelResolution(v.modelResolution);
    app->setLastZeroXY(zero.x(), zero.y());
    app->setLastZeroZ(zeroZ);
    app->setLastMachine(v.machine);
    app->setLastMaterial(v.material);
    app->setRetractHeight(v.retractHeight);
}

CommandResult CmdJobSetup::doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext)
{
    if (!doc)
        return CommandResult::ended();
    QuarvelApp* app = QuarvelApp::instance();
    JobSetupDialog dialog(window->widget(), doc);
    dialog.addMaterials(app->getAllMaterials());
    const JobSetupRecord before = currentRecord(doc);
    dialog.values = before.values;
    dialog.loadValues();
    connect(this, &CmdJobSetup::forceEndSignal, &dialog, &QDialog::reject);
    if (execDialog(&dialog) != QDialog::Accepted)
        return CommandResult::ended();

    const JobSetupRecord after = acceptedRecord(before, dialog.values);
    // The record is captured by value because the entry outlives this function. A call for another
    // document changes nothing and still reports true.
    auto apply = [doc](const JobSetupRecord& record) {
        return [doc, record](CADDoc* target) {
            if (target == doc)
                applyJobSetup(QuarvelApp::instance(), target, record);
            return true;
        };
    };
    doc->pushUndo(CreateUndoRedoBool(QStringLiteral("Add Job Setup"), apply(after), apply(before)));
    window->fitViewToJob();
    return CommandResult::success();
}
