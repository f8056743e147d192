#pragma once
// "Tabs": while its pane is docked, a click near a selected vector places a tab at the nearest
// point of its outline, a click on tabs removes them, and the pane's button clears them all. Each
// change is its own undo step while the editor runs, so undo and redo work inside it; at the end
// the whole run becomes one "Edit tabs" entry. Escape throws the run's changes away.

#include "commands/base/CadInteractiveCommand.h"
#include "dialogs/toolpaths/TabPane.h"

#include "cad2d/GeometryReaders.h"
#include "geom/Primitives.h"

#include <QPointer>
#include <QVector>

#include <memory>
#include <vector>

class CADDoc;
class DocElementEx;
class TempMarkerItem;

class CmdTabs final : public CadInteractiveCommand
{
    Q_OBJECT

public:
    // Hit radius in screen pixels, for placing and for removing.
    static constexpr double kHitPixels = 20.0;
    static constexpr double kMarkerPixels = 20.0;

    using ElementList = QVector<std::shared_ptr<DocElementEx>>;

    // What one click does: element `element` of the list takes `geometry`; none when element < 0.
    struct TabEdit
    {
        int element = -1;
        ElementGeometryPtr geometry;
        bool removed = false;
    };
    // The first element (in list order) with tabs closer than radius loses all of them; failing
    // that, the first element with an outline within radius gets one tab at its nearest point.
    static TabEdit editAt(const ElementList& elements, const Point2d& p, double radius);

    CmdTabs();
    ~CmdTabs() override;

    std::vector<std::string> commandNames() const override { return {"Tabs"}; }
    void forceEnd() override;
    bool onEscapePressed() override;
    // Enter is the pane's Ok.
    bool onEnterPressed() override;
    bool handleRightClick(CADMouseEvent) override { return false; }
    bool handleClick(CADMouseEvent event) override;
    std::shared_ptr<DragTarget> handleBeginDrag(CADMouseEvent) override { return nullptr; }
    // The editor steps through its own changes and never below where it started.
    bool handleUndo() override;
    bool handleRedo() override;
    void beforeUndo() override {}
    void beforeRedo() override {}

    bool loadSelection();
    void updateMarkers();

    bool isActive() const { return m_active; }
    int markerCount() const { return static_cast<int>(m_markers.size()); }
    TabPane* pane() const { return m_pane; }

signals:
    void forceEndSignal();
    void numTabsChanged(int count);

public slots:
    void clearTabs();

protected:
    CommandResult doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context) override;

private:
    void endRun();

    CommandWindow* m_window = nullptr;
    CADDoc* m_doc = nullptr;
    bool m_active = false;
    ElementList m_selection;
    std::vector<std::shared_ptr<TempMarkerItem>> m_markers;
    QPointer<TabPane> m_pane;
    double m_paneWidth = 0.0;
    double m_paneHeight = 0.0;
};
