#pragma once
// The toolpath commands edited in the docked toolpath pane (contour, pocket, facing, texture, 3D
// roughing and finishing): while the pane is open the canvas only selects, the toolpath is
// calculated and drawn in the background, and document undo is refused. OK writes the pane's
// values into the toolpath through its setters; Cancel, a pane destroyed from elsewhere or
// forceEnd roll the run back. Every exit but the program closing gives the canvas back, cuts the
// command's connections and undocks the pane.

#include "commands/toolpaths/ToolpathCommand.h"

#include "toolpaths/ToolSettings.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>

class EditToolpathPane;
class LinkedToolpath;
class qvTool;

class ToolpathPaneCommand : public ToolpathCommand
{
    Q_OBJECT

public:
    ToolpathPaneCommand(const Texts& texts, const char* paneTitle);

    // While the pane is open Enter is its OK and Escape its Cancel, wherever the focus is.
    bool onEnterPressed() override;
    bool onEscapePressed() override;

protected:
    Outcome editToolpath(CommandWindow* window, CADDoc* doc, bool creating) override;

    // Sections hidden or shown and the tool editor's flags, before the values.
    virtual void layOutPane(EditToolpathPane& pane) const = 0;
    // The kind's values of current() into the pane; the frame has set the selection, the stock
    // depths and the display unit.
    virtual void fillPane(EditToolpathPane& pane) const = 0;
    // The accepted values into current(), each through its setter, in the kind's order.
    virtual void writeBack(const EditToolpathPane& pane) = 0;
    // Connections of the kind from the open pane to this command; the frame cuts them at the end.
    virtual QList<QMetaObject::Connection> connectPane(EditToolpathPane& pane) { return {}; }
    // The values the pane edits of a 3D kind's settings block over the toolpath's own block, which
    // keeps the rest (the tolerance).
    static ToolSettings reliefBlock(const ToolSettings& present, const ToolSettings& edited);
    // The creation defaults the milling kinds share: TOOL with its surfacing feed, plunge rate,
    // slot speed and slot depth, and half its diameter as stepover.
    static void setMillingDefaults(LinkedToolpath& made, const qvTool& tool);
    // The tool, steps, depths and speeds of the pane's block into TOOLPATH, in that order.
    static void writeMillingBlock(LinkedToolpath& toolpath, const ToolSettings& values);
    // forceEnd deletes the pane later (its destruction ends the wait) instead of ending the wait.
    virtual bool forceEndDeletesPane() const { return false; }

private:
    const QString m_paneTitle;
    QPointer<EditToolpathPane> m_pane;
};
