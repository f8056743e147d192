#pragma once
// "Nest": arranges the selected closed vectors on the stock without overlaps and a chosen distance
// apart. A docked pane takes the options; the engine prepares and runs ten generations, or as
// many as fit in its time limit, behind progress dialogs with Cancel; the placement then moves the vectors or
// adds moved copies, as one undo step. Vectors that find no place stay where they are and are counted in a
// warning.

#include "commands/base/CadCommandEx.h"
#include "commands/nest/NestInput.h"

#include <QPointer>
#include <QVector>

#include <functional>
#include <memory>

class DocElementEx;
class QWidget;
namespace micronest {
class Nester;
}

class CmdNest : public CadCommandEx
{
    Q_OBJECT

public:
    // Kept from run to run while the program runs; never saved.
    struct Options
    {
        bool allowHoles = true;
        bool innerAsHoles = true;
        bool copies = true;
        bool keepLayers = false;
        bool group = true;
        int rotation = 3;      // entry of "None", "180°", "90°", "45°"
        double distance = 6.0; // mm
        bool distanceSet = false;
    };
    enum class Stage
    {
        Setup,   // GUI thread, before reading the selection; no progress
        Input,   // the worker, before reading the selection into items
        Prepare, // the worker, before preparing the engine
        Iterate, // the worker, before the first generation
        Finished // the worker, after the last generation
    };
    static constexpr int kIterations = 10;
    static constexpr int kPopulation = 20;
    static constexpr double kInputTolerance = 0.1; // mm
    // Seconds a run may take from reading the selection on; when they are up the best placement
    // found so far is used, even the parts the first placement had placed by then, so that
    // thousands of parts still end, with a message that says how many were placed.
    static constexpr double kTimeLimit = 90.0;

    // Test seam: the engine at each stage of a run, with the stage's progress node. Returns the
    // hook installed before.
    using StageHook = std::function<void(Stage, micronest::Nester&, const std::shared_ptr<vx::progress>&)>;
    static StageHook setStageHook(StageHook hook);

    CmdNest();
    ~CmdNest() override;

    static Options& options();
    // Orientations of an "Allow Rotation" entry; 1 outside the four entries.
    static int rotationCount(int entry);
    // The engine's simplification for a distance, mm.
    static double toleranceFor(double distance);
    // The bin's length: the stock height, or more when the items' largest boxes need more area.
    static double binLength(double stockWidth, double stockHeight, const NestItems& items);

    bool canRun(CommandWindow* window, CADDoc* doc, const CadCommandContext& context) override;
    std::vector<std::string> commandNames() const override { return {"Nest"}; }
    void forceEnd() override;
    bool onEscapePressed() override;
    // Enter is the pane's OK.
    bool onEnterPressed() override;
    void endCommand();

protected:
    CommandResult doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context) override;

private:
    QWidget* buildPane(QWidget* parent, CADDoc* doc, int count);
    CommandResult nest(CADDoc* doc, const QVector<std::shared_ptr<DocElementEx>>& selection);

    CommandWindow* m_window = nullptr;
    CADDoc* m_doc = nullptr;
    QVector<std::shared_ptr<DocElementEx>> m_selection;
    QPointer<QWidget> m_pane;
    bool m_accepted = false;
};
