#pragma once
// "ShapeSelected": the selected closed vectors raised into a shaped relief component, or the values
// of an existing component edited, in the docked model shape pane. Every Apply renders the shape
// off the GUI thread and then puts the component into the model on the GUI thread; the run leaves
// one undo entry.

#include "commands/base/CadCommandEx.h"

#include <QPointer>
#include <QString>

#include <memory>

class ModelShapePane;
class VectorShape;
class qvArtDoc;
namespace art {
class Component;
}

class CmdShapeModel final : public CadCommandEx
{
    Q_OBJECT

public:
    // What one Apply takes from the pane; lengths in millimetres.
    struct Values
    {
        int shape = 0;
        int heightLimit = 0;
        double angle = 45.0;
        double height = 12.7;
        QString name;
        int mergeType = 0;
        double baseHeight = 0.0;
    };

    CmdShapeModel();
    ~CmdShapeModel() override;

    std::vector<std::string> commandNames() const override { return {"ShapeSelected"}; }
    void forceEnd() override;
    // Enter is Done; Escape ends the run as the end of all commands does, keeping what was applied.
    bool onEnterPressed() override;
    bool onEscapePressed() override;

    ModelShapePane* pane() const;

    static Values valuesOf(const ModelShapePane& pane);
    // The two halves of an Apply. The render touches the shape alone (it only reads the model's
    // grid frame), so it may run on another thread; the update changes the component list and the
    // composite, which the GUI thread reads while it paints, so it runs there.
    static void renderShape(VectorShape& shape, qvArtDoc& model, const Values& values);
    static void updateComponent(const std::shared_ptr<art::Component>& component, qvArtDoc& model,
                                const Values& values);

public slots:
    void onDialogDestroyed();
    void onShow3d(bool visible);
    void onDialogDoneButton();

protected:
    CommandResult doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context) override;

private:
    struct Run;
    void apply(const std::shared_ptr<Run>& run, ModelShapePane* pane);
    void applyNow(const std::shared_ptr<Run>& run, const ModelShapePane& pane);
    void endRun();

    CommandWindow* m_window = nullptr;
    CADDoc* m_doc = nullptr;
    QPointer<ModelShapePane> m_pane;
    // An end asked for while an Apply waits for its render (the busy box runs events) waits for
    // the Apply: the pane is still inside its own signal then.
    bool m_applying = false;
    bool m_endAfterApply = false;
};
