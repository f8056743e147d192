/*
 * Runs the nesting command from its option pane to one undo step. doRunCommand strips text from
 * the selection, docks the pane and waits until it is destroyed; m_accepted then tells OK from a
 * cancelled pane. nest reads the vectors into items on a worker, feeds the engine one part per
 * item, iterates behind a second progress dialog and maps the placements back through each part's
 * index. The document's elements are touched only after both worker phases, so Cancel leaves their
 * geometry as it was. The pane writes straight into the static options, which nest copies before
 * it starts.
 */
#include "commands/nest/CmdNest.h"

#include "actions/ElementActions.h"
#include "actions/GeometryReplacement.h"
#include "canvas/CommandWindow.h"
#include "document/CADDoc.h"
#include "elements/DocElementEx.h"
#include "forms/ExpressionEventFilter.h"
#include "nesting/NestError.h"
#include "nesting/Nester.h"
#include "widgets/QuiBuilder.h"

#include "cad2d/text/TextGeometry.h"

#include "base/logging.h"
#include "base/threads/progress.h"
#include "base/uuidmap.h"

#include <QLocale>
#include <QThreadPool>
#include <QTransform>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace {

CmdNest theCmdNest;

CmdNest::StageHook& stageHook()
{
    static CmdNest::StageHook hook;
    return hook;
}

// Does nothing while no hook is installed. The progress node may be null, as it is for the Setup
// stage.
void runStageHook(CmdNest::Stage stage, micronest::Nester& nester,
                  const std::shared_ptr<vx::progress>& progress)
{
    if (const CmdNest::StageHook& hook = stageHook())
        hook(stage, nester, progress);
}

const char* const kNoClosed =
    "No closed vectors selected. Please select at least one closed vector for nesting.";
const char* const kTextRemoved =
    "Text elements have been removed.  Please convert them to curves for nesting.";
const char* const kBeyondStock = "Some nested vectors lie beyond the stock height.";

bool isText(const std::shared_ptr<DocElementEx>& element)
{
    // A null element counts as not text and stays in the selection; a null geometry casts to null
    // and gives the same answer.
    return element && dynamic_cast<const TextGeometry*>(element->geometry().get()) != nullptr;
}

// With m as rows, x' = m[0]x + m[1]y + m[2] and y' = m[3]x + m[4]y + m[5]. QTransform takes its
// arguments column by column, hence the order 0, 3, 1, 4, 2, 5; the third row is not used.
QTransform toQTransform(const std::array<double, 9>& m)
{
    // The engine's row-major map acts on column vectors; QTransform acts on row vectors.
    return QTransform(m[0], m[3], m[1], m[4], m[2], m[5]);
}

// Simplify changes the polyline in place, so it works on a copy: the item's own polyline is still
// needed later for the box areas and for the test against the stock height.
CPolyline2d simplified(const CPolyline2d& polyline, double tolerance)
{
    CPolyline2d copy = polyline;
    copy.Simplify(tolerance);
    return copy;
}

// The status stays Ok and only the text is added, so a run that left vectors over still counts as
// a completed one.
CommandResult warning(const QString& text)
{
    return CommandResult(CommandResult::Ok, text.toStdString(), {}, {});
}

// The engine of one run. Freeing the fit polygons of thousands of shapes takes seconds, so the
// engine ends on a worker of the global pool (which the application waits for when it closes)
// rather than before the result is shown.
struct EngineScope
{
    std::unique_ptr<micronest::Nester> nester = std::make_unique<micronest::Nester>();
    EngineScope() = default;
    EngineScope(const EngineScope&) = delete;
    EngineScope& operator=(const EngineScope&) = delete;
    ~EngineScope()
    {
        try {
            // The task has an empty body; its capture owns the engine, which is freed together
            // with the task. A shared_ptr is used because a callable stored in a std::function has
            // to be copyable, which a captured unique_ptr would prevent.
            QThreadPool::globalInstance()->start(
                [ended = std::shared_ptr<micronest::Nester>(std::move(nester))] {});
        } catch (...) {
            // Not handed over: the engine ended with the failed hand-over.
        }
    }
};

// The message of a run its time limit ended: the best placement found by then when it holds
// every part, else how many of them it holds, counted with thousands separators.
QString timeUpMessage(int placed, int parts)
{
    // For example, 1234 of 5000 parts gives "Nesting took its 90 seconds; 1,234 of 5,000 parts
    // were placed". The locale is fixed, so the separators don't follow the user's system.
    const QString head = QStringLiteral("Nesting took its %1 seconds; ").arg(CmdNest::kTimeLimit);
    if (placed >= parts)
        return head + QStringLiteral("the best placement found by then is used.");
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    return head + QStringLiteral("%1 of %2 parts were placed")
                      .arg(english.toString(placed), english.toString(parts));
}

} // namespace

CmdNest::CmdNest() : CadCommandEx(UndoBlocked) {}

CmdNest::~CmdNest() = default;

CmdNest::StageHook CmdNest::setStageHook(StageHook hook)
{
    // Puts the new hook in and hands the old one back in one step, so a caller can restore it
    // afterwards.
    return std::exchange(stageHook(), std::move(hook));
}

CmdNest::Options& CmdNest::options()
{
    static Options kept;
    return kept;
}

int CmdNest::rotationCount(int entry)
{
    static const int counts[] = {1, 2, 4, 8};
    // The pane's entries map to full turns divided evenly: entry 3, "45°", gives 8 orientations
    // and entry 1, "180°", gives 2.
    return entry >= 0 && entry < 4 ? counts[entry] : 1;
}

double CmdNest::toleranceFor(double distance)
{
    // One hundredth of the distance, but at least 0.1 mm: a distance of 25 mm gives 0.25, while 6
    // mm would give 0.06 and is raised to 0.1. A distance of zero therefore still has a usable
    // tolerance.
    return std::max(distance / 100.0, 0.1);
}

double CmdNest::binLength(double stockWidth, double stockHeight, const NestItems& items)
{
    double sum = 0.0;
    for (const NestItem& item : items)
        sum += item.boxArea;
    // Box areas adding up to 800000 on a stock of 1000 x 500 give a bin 800 long; a sum of 300000
    // would need only 300, so the stock height of 500 stays. The test on the width avoids a
    // division by zero.
    return stockWidth > 0 ? std::max(sum / stockWidth, stockHeight) : stockHeight;
}

bool CmdNest::canRun(CommandWindow*, CADDoc* doc, const CadCommandContext&)
{
    // This counts closed vectors before text is taken out of the selection, so doRunCommand has to
    // count again.
    return doc && doc->selectedClosedCount() >= 2;
}

void CmdNest::forceEnd()
{
    if (isRunning())
        endCommand();
}

bool CmdNest::onEscapePressed()
{
    // Ends the command without setting m_accepted, so doRunCommand treats the run as cancelled
    // once its wait is over.
    endCommand();
    return true;
}

bool CmdNest::onEnterPressed()
{
    // Same effect as the OK button: the flag is set first, then the pane goes. deleteLater leaves
    // the deletion to the event loop, because the key event may still be in the pane's hands.
    return keyTaken(m_pane, [this] {
        m_accepted = true;
        m_pane->deleteLater();
    });
}

// May run twice for one run: Escape calls it, and doRunCommand calls it again after its wait. It
// clears m_selection, which is why doRunCommand passes its own local selection on to nest.
void CmdNest::endCommand()
{
    vx::LogInfo("END COMMAND");
    if (m_window)
        m_window->releasePane(this);
    m_doc = nullptr;
    m_selection.clear();
}

// Each control writes its option at the moment it changes, not on OK, so values changed before a
// Cancel are offered again in the next run. The caller owns the returned pane until it is docked.
QWidget* CmdNest::buildPane(QWidget* parent, CADDoc* doc, int count)
{
    Options& kept = options();
    const bool metric = doc->displayMM();
    auto* pane = new QWidget(parent);
    QuiBuilder builder(pane);
    QuiBuilder::addTitle(builder, QStringLiteral("Nest Vectors"));
    builder.addSpacer(10);
    builder.addShortcut([this] { onEscapePressed(); });

    QuiGroup vectors(builder, 1, QStringLiteral("Vectors"));
    QuiLabel(vectors, QStringLiteral("%1 vectors selected").arg(count));
    QuiCheckBox(vectors, QStringLiteral("Allow Nesting in Holes"))
        .setChecked(kept.allowHoles)
        .onToggled([](bool on) { options().allowHoles = on; });
    QuiCheckBox(vectors, QStringLiteral("Treat Inner Vectors as Holes"))
        .setChecked(kept.innerAsHoles)
        .onToggled([](bool on) { options().innerAsHoles = on; });
    QuiCheckBox copies(vectors, QStringLiteral("Create Copies of Vectors"));
    QuiCombo layers(vectors, {QStringLiteral("Use Current Layer"), QStringLiteral("Keep Original Layers")});
    layers.setCurrentIndex(kept.keepLayers ? 1 : 0).onChanged([](int& index) {
        options().keepLayers = index == 1;
    });
    QuiCheckBox group(vectors, QStringLiteral("Group Resulting Vectors"));
    group.setChecked(kept.group).onToggled([](bool on) { options().group = on; });
    // Guarded pointers, since the handler below holds them for as long as the checkbox exists and
    // the boxes may be destroyed before it.
    QPointer<QComboBox> layerBox = layers.widget;
    QPointer<QCheckBox> groupBox = group.widget;
    const auto enableCopyOptions = [layerBox, groupBox](bool on) {
        if (layerBox)
            layerBox->setEnabled(on);
        if (groupBox)
            groupBox->setEnabled(on);
    };
    // The checkbox was created above the layer and group boxes to sit above them in the pane, but
    // is wired only here because its handler needs both widgets.
    copies.setChecked(kept.copies).onToggled([enableCopyOptions](bool on) {
        options().copies = on;
        enableCopyOptions(on);
    });
    // The initial check state was set before the handler was attached, so the two boxes need this
    // call to start out matching it.
    enableCopyOptions(kept.copies);

    builder.addSpacer(40);

    QuiGroup parameters(builder, 3, QStringLiteral("Parameters"));
    // Wrapped: with its field and unit beside it, the label in one line is wider than the pane.
    QuiLabel distanceLabel(parameters, QStringLiteral("Distance Between Paths"));
    if (distanceLabel.widget)
        distanceLabel.widget->setWordWrap(true);
    QuiDoubleEdit distance(parameters);
    // The option is kept in millimetres and converted only for display: 6.35 mm shows as 0.25 in,
    // and an entered 0.25 is stored as 6.35 again.
    distance.setDecimals(metric ? 1 : 3).setValue(metric ? kept.distance : kept.distance / 25.4);
    distance.onEditingFinished([metric](double& value) {
        // A negative entry becomes zero before it is stored, so the spacing given to the engine is
        // not negative.
        if (value < 0)
            value = 0;
        options().distance = metric ? value : value * 25.4;
    });
    if (distance.edit())
        installDimensionFilter(distance.edit(), doc->expressionContext(), metric);
    QuiLabel(parameters, metric ? QStringLiteral("mm") : QStringLiteral("in"));
    QuiLabel(parameters, QStringLiteral("Allow Rotation"));
    QuiCombo(parameters,
             {QStringLiteral("None"), QStringLiteral("180°"), QStringLiteral("90°"), QStringLiteral("45°")})
        .setCurrentIndex(kept.rotation)
        .onChanged([](int& index) { options().rotation = index; });
    builder.addSpacer(20);

    QuiBox buttons = QuiBuilder::beginHBox(builder);
    buttons.addStretch();
    // Both buttons delete the pane through this guard, which turns null when the pane is gone.
    // Cancel leaves m_accepted false, and that is the only difference between the two.
    QPointer<QWidget> guard(pane);
    QuiBuilder::onClicked(QuiBuilder::addButton(buttons, QStringLiteral("OK")), [this, guard] {
        m_accepted = true;
        if (guard)
            guard->deleteLater();
    });
    QuiBuilder::onClicked(QuiBuilder::addButton(buttons, QStringLiteral("Cancel")), [guard] {
        if (guard)
            guard->deleteLater();
    });
    return pane;
}

CommandResult CmdNest::doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext)
{
    QVector<std::shared_ptr<DocElementEx>> selection = doc->selectedElements();
    // Returns before any member is set, so there is nothing for endCommand to release.
    if (selection.isEmpty())
        return CommandResult::success();
    m_window = window;
    m_doc = doc;
    // remove_if moves the remaining elements to the front in their old order; what lies behind
    // firstText is then only fit to be erased.
    const auto firstText = std::remove_if(selection.begin(), selection.end(), isText);
    const bool textRemoved = firstText != selection.end();
    selection.erase(firstText, selection.end());
    // The document's selection has to be replaced before the count below, which asks the document
    // and not the local list. nest relies on the same count later.
    doc->setSelectedElements(selection);
    m_selection = selection;

    const int count = doc->selectedClosedCount();
    if (count == 0) {
        endCommand();
        return CommandResult::error(kNoClosed);
    }
    if (textRemoved && window)
        window->messageBox(QStringLiteral("Warning"), QString::fromUtf8(kTextRemoved));

    Options& kept = options();
    // Only the first run picks the default, 6 mm or a quarter inch by the display unit; later runs
    // keep what the user last entered.
    if (!kept.distanceSet) {
        kept.distance = doc->displayMM() ? 6.0 : 6.35;
        kept.distanceSet = true;
    }

    // Must be reset before the pane appears, since the previous run may have left it true and a
    // closed pane would then pass for an accepted one.
    m_accepted = false;
    QWidget* pane = buildPane(window ? window->widget() : nullptr, doc, count);
    m_pane = pane;
    // A pane that was not docked would never be closed by the user, so it is deleted here instead
    // of being waited for.
    if (!window || !window->dockPane(pane, this)) {
        delete pane;
        endCommand();
        return CommandResult::ended();
    }
    waitForDestroyed(m_pane.data());
    if (!m_accepted) {
        endCommand();
        return CommandResult::ended();
    }
    CommandResult result;
    // Whatever nest lets through still has to release the pane and the selection, so the command
    // is ended before the exception goes on.
    try {
        result = nest(doc, selection);
    } catch (...) {
        endCommand();
        throw;
    }
    endCommand();
    return result;
}

CommandResult CmdNest::nest(CADDoc* doc, const QVector<std::shared_ptr<DocElementEx>>& selection)
{
    // A copy, so that the values used after the progress dialogs are the same ones the engine was
    // set up with, even if the static options change meanwhile.
    const Options kept = options();
    const int rotations = rotationCount(kept.rotation);
    micronest::NestSettings settings;
    settings.spacing = kept.distance;
    settings.tolerance = toleranceFor(kept.distance);
    settings.rotations = rotations;
    settings.populationSize = kPopulation;
    settings.mutationRate = 10;
    settings.allowHoles = kept.allowHoles;
    settings.edgeCandidates = true;
    const int closedCount = doc->selectedClosedCount();
    // Declared outside the try block because the placement read further down is a reference into
    // the engine. Its destructor covers all the return paths below.
    const EngineScope engine;
    micronest::Nester& nester = *engine.nester;
    nester.setSettings(settings);
    nester.setTimeLimit(kTimeLimit);
    const JobSetup job = doc->jobSetup();
    const double width = job.width;
    runStageHook(Stage::Setup, nester, nullptr);
    // The limit counts from here: reading thousands of vectors takes its share of it.
    nester.startClock();

    // The items and the bin are read on the worker too: with thousands of vectors the containment
    // search alone takes long, and it must show its progress and stop on Cancel like the rest.
    NestItems items;
    // Starts as the stock height; the worker may raise it. Both it and the items are written on
    // the worker and read here after runWithProgress has returned.
    double length = job.height;
    try {
        const bool cancelled = runWithProgress(
            [&](std::shared_ptr<vx::progress> progress) {
                progress->SetChildCount(2);
                const std::shared_ptr<vx::progress> input =
                    progress->GetChild(std::size_t(0), L"Reading vectors...");
                const std::shared_ptr<vx::progress> engine = progress->GetChild(1);
                runStageHook(Stage::Input, nester, input);
                // The callback lets the reading stop when the time is up, not only on Cancel. The
                // return value isn't needed, as the next test asks for both conditions itself.
                prepareNestInput(selection, items, kept.innerAsHoles, input, kInputTolerance,
                                 [&nester] { return nester.outOfTime(); });
                // Leaving here means prepare is never called; the isPrepared tests after the
                // dialog turn that into a message or a quiet end.
                if (progress->IsKilled() || nester.outOfTime())
                    return;
                // Has to come before binLength, which adds up the box areas computed here.
                computeBoxAreas(items, rotations);
                for (std::size_t i = 0; i < items.size(); ++i) {
                    micronest::NestPart part;
                    part.outline = simplified(items[i].polyline, settings.tolerance);
                    for (const auto& hole : items[i].holes)
                        part.holes.push_back(simplified(hole->polyline, settings.tolerance));
                    // The index is the only link from a placed part back to its item, whatever
                    // order the engine returns the parts in.
                    part.index = std::int64_t(i);
                    nester.addPart(std::move(part));
                    if (progress->IsKilled())
                        return;
                }
                // The bin keeps the stock's width and grows only along y, so parts that don't fit
                // on the stock still find a place beyond it and are reported later.
                length = binLength(width, job.height, items);
                CPolyline2d bin;
                bin.AddPoint(0.0, 0.0);
                bin.AddPoint(width, 0.0);
                bin.AddPoint(width, length);
                bin.AddPoint(0.0, length);
                nester.setBin(bin);
                input->MarkComplete();
                vx::LogInfo("Nesting " + std::to_string(items.size()) + " items on a bin of " +
                            std::to_string(width) + " x " + std::to_string(length) + " mm, stock height " +
                            std::to_string(job.height) + " mm");
                runStageHook(Stage::Prepare, nester, engine);
                nester.prepare(engine);
            },
            QStringLiteral("Preparing to nest..."));
        if (cancelled)
            return CommandResult::ended();
        // Out of time before the engine had parts: nothing placed, and the user is told so.
        if (!nester.isPrepared() && nester.timedOut())
            return warning(timeUpMessage(0, closedCount));
        if (!nester.isPrepared())
            return CommandResult::ended();

        const bool stopped = runWithProgress(
            [&nester](std::shared_ptr<vx::progress> progress) {
                runStageHook(Stage::Iterate, nester, progress);
                progress->SetChildCount(kIterations);
                // The clock is tested ahead of each generation, so with the time used up by
                // prepare no generation starts and the placement found until then is what remains.
                for (int i = 0; i < kIterations && !nester.outOfTime(); ++i) {
                    nester.iterate(progress->GetChild(i));
                    const double utilisation = double(nester.bestUtilization()) * 100.0;
                    vx::LogInfo("Iteration " + std::to_string(i) + ", " +
                                std::to_string(nester.totalSeconds()) + " sec, " +
                                std::to_string(utilisation) + "%, NFP usage " +
                                std::to_string(nester.nfpUsage() * 100.0) + "%");
                    progress->SetMessage(QStringLiteral("Nesting Iteration %1/%2, %3%")
                                             .arg(i)
                                             .arg(kIterations)
                                             .arg(int(utilisation))
                                             .toStdWString());
                    if (progress->IsKilled())
                        return;
                }
                runStageHook(Stage::Finished, nester, progress);
            },
            QStringLiteral("Nesting vectors.."));
        if (stopped)
            return CommandResult::ended();
    } catch (const program_end_exception&) {
        // Let through unchanged, not turned into a failure text; doRunCommand ends the command and
        // throws it on.
        throw;
    } catch (const vx::progress_exception&) {
        return CommandResult::ended();
    } catch (const std::exception& e) {
        return CommandResult::failure(std::string("Nesting failed: ") + e.what());
    }

    const std::vector<micronest::NestPart>& results = nester.bestPlacement();
    // Nothing placed leaves the engine without a placement: every item counts as not nested.
    if (results.size() != items.size())
        return warning(nester.timedOut()
                           ? timeUpMessage(0, int(items.size()))
                           : QStringLiteral("%1 vectors could not be nested").arg(items.size()));

    // Two parallel lists: entry i of geometries belongs to entry i of elements. The add helper
    // appends to both so that they stay in step.
    QVector<std::shared_ptr<DocElementEx>> elements;
    std::vector<ElementGeometryPtr> geometries;
    int notNested = 0;
    bool beyondStock = false;
    const auto add = [&elements, &geometries](const std::shared_ptr<DocElementEx>& element,
                                              const QTransform& t) {
        elements.append(element);
        geometries.push_back(element->geometry()->transformed(t));
    };
    for (const micronest::NestPart& placed : results) {
        // The sign is tested before the cast, because a negative index would become a huge
        // unsigned one.
        if (!placed.placed || placed.index < 0 || std::size_t(placed.index) >= items.size()) {
            ++notNested;
            continue;
        }
        const NestItem& item = items[std::size_t(placed.index)];
        // One transform serves the outline, its holes and its attached vectors, so they keep their
        // positions relative to each other.
        const QTransform t = toQTransform(placed.transform);
        add(item.element, t);
        for (const auto& hole : item.holes)
            add(hole->element, t);
        for (const auto& passenger : item.attached)
            add(passenger->element, t);
        // Only a bin made longer than the stock can put a part past it. With a stock height of 500
        // and a bin of 800, a point that lands at y = 620 sets the flag; the small margin keeps
        // rounding at the edge from setting it.
        if (length > job.height) {
            for (const Point2d& p : item.polyline.GetPoints())
                if (t.map(QPointF(p.x, p.y)).y() > job.height + 1e-6)
                    beyondStock = true;
        }
    }

    if (!elements.isEmpty()) {
        if (!kept.copies) {
            // The elements themselves get the new geometry, so their ids, layers and groups are
            // not touched here.
            doc->pushUndo(DocActions::replaceGeometry(elements, geometries));
        } else {
            // One id for the whole run puts all the copies into a single group. Without grouping
            // the list is empty, so a copy doesn't stay in the groups of its source.
            const QString groupId = kept.group ? newUuidString() : QString();
            DocActions::ElementList copies;
            for (int i = 0; i < elements.size(); ++i) {
                auto copy = elements[i]->cloneWithNewId();
                copy->setGeometry(geometries[std::size_t(i)]);
                copy->setGroups(kept.group ? QStringList{groupId} : QStringList{});
                if (!kept.keepLayers)
                    copy->setLayer(doc->activeLayer());
                copies.append(copy);
            }
            // The copies go in through a single undo entry and become the new selection.
            doc->pushUndo(DocActions::addElements(doc, copies, DocActions::SelectAdded));
        }
    }

    QStringList messages;
    // Out of time, one line says what was placed and what was not.
    if (nester.timedOut())
        messages << timeUpMessage(int(results.size()) - notNested, int(results.size()));
    else if (notNested > 0)
        messages << QStringLiteral("%1 vectors could not be nested").arg(notNested);
    if (beyondStock)
        messages << QString::fromUtf8(kBeyondStock);
    // Up to two lines can come together here, the count and the stock warning; with neither, the
    // run ends as a plain success.
    return messages.isEmpty() ? CommandResult::success() : warning(messages.join('\n'));
}
