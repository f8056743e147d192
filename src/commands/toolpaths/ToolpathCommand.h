#pragma once
// The frame every toolpath command runs in. Without a parameter it asks for the vectors, makes the
// toolpath at once in the last group (so that the manager calculates and draws it while the user
// still edits it) with the creation defaults of its kind; with a toolpath's uuid it edits that one.
// The kind lets the user edit the toolpath (a docked pane or a dialog); an accepted edit leaves one
// undo entry: "Add Toolpath" for a new toolpath, the kind's own name for an edit.

#include "commands/base/CadCommandEx.h"

#include "toolpaths/IToolpath.h"
#include "toolpaths/ToolSettings.h"

#include "base/require.h"

#include <QString>
#include <QVector>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CADDoc;
class DocElementEx;
class Parameter;
class ToolpathManager;
class qvTool;

class ToolpathCommand : public CadCommandEx
{
    Q_OBJECT

public:
    // What the user reads, word for word.
    struct Texts
    {
        const char* commandName;
        // The selection prompt was cancelled.
        const char* promptCancelled;
        // The manager made no toolpath.
        const char* notMade;
        // Edit mode: no toolpath of this kind has the uuid.
        const char* notFound;
        // The undo entry of an accepted edit.
        const char* editUndoName;
        // Only closed selected vectors make "Use Current Selection" available.
        bool closedOnly;
    };

    explicit ToolpathCommand(const Texts& texts);

    std::vector<std::string> commandNames() const override { return {m_texts.commandName}; }
    // A waiting run ends as Cancel would (the closing test comes first); between runs nothing.
    void forceEnd() override;
    const Texts& texts() const { return m_texts; }

    // The settings block of a new toolpath of the dialog kinds: the tool, its slot feed, plunge
    // rate and slot speed, the stepover (0.2 for a tool with an angle, else half the diameter),
    // its slot depth as stepdown, its finish allowance as stock to leave, and the end depth; the
    // rest of the block as given.
    static ToolSettings slotSettings(ToolSettings block, const qvTool& tool, const Parameter& cutDepth);

signals:
    void forceEndSignal();

protected:
    enum class Outcome
    {
        Accepted,
        Cancelled,
        ProgramClosing
    };

    CommandResult doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context) override;

    virtual bool isOwnKind(const IToolpath& toolpath) const = 0;
    // A new toolpath of the kind under the uuid in the manager's last group; null when not made.
    virtual IToolpath* addToolpath(ToolpathManager& manager, const QString& uuid) = 0;
    // The kind's values for a new toolpath, in the order tool, feed rate, plunge rate, spindle
    // speed, stepdown, stepover, its own values, start depth, end depth.
    virtual void setCreationDefaults(IToolpath& toolpath, const qvTool& tool, const Parameter& cutDepth) = 0;
    // The kind's test of the vectors the user chose one by one (a chosen layer is not tested),
    // before anything is made: null to go on, else the refusal's message. The toolpath still
    // gets every chosen vector, those that failed included.
    virtual const char* refuseChosenVectors(const QVector<std::shared_ptr<DocElementEx>>& /*chosen*/) const
    {
        return nullptr;
    }
    // The user edits current(): Accepted once the values are in the toolpath; Cancelled after
    // rollBack; ProgramClosing with nothing touched.
    virtual Outcome editToolpath(CommandWindow* window, CADDoc* doc, bool creating) = 0;
    // What a cancelled edit ends with.
    virtual CommandResult cancelledResult() const { return CommandResult::success(); }

    // The toolpath of the present run; null between runs.
    const IToolpath::Ptr& current() const { return m_toolpath; }
    // The same as the command's kind, which the run has checked.
    template <class Kind> Kind& currentAs() const
    {
        auto* kind = dynamic_cast<Kind*>(m_toolpath.get());
        VX_REQUIRE(kind != nullptr, "the toolpath of the run is of the command's kind");
        return *kind;
    }
    // Undoes what the run changed: a new toolpath leaves the manager, an edited one gets back the
    // values it had when the run began.
    void rollBack(CADDoc* doc, bool creating);

private:
    const Texts m_texts;
    IToolpath::Ptr m_toolpath;
    // The toolpath's values when the run began.
    std::function<bool(ToolpathDocument*)> m_before;
};
