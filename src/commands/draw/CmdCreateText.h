#pragma once
// "CreateText" and "EditText": a text element made or edited live from the docked text form. Every
// change the form reports is applied to the element at once; the run becomes one undo entry when
// it ends ("New Element" for a new text, "Change Geometry" for an edited one). Red markers at the
// text origin and, for text on an arc, at the arc centre can be dragged to move them (the whole
// text with Shift). The form's convert button replaces the text by path elements of its glyph
// outlines under one "Convert Text to Curve" entry.

#include "commands/base/CadInteractiveCommand.h"

#include "cad2d/text/TextGeometry.h"

#include <QPointer>
#include <QVector>

#include <memory>

class CreateTextForm;
class DocElementEx;
class TempItem;
class TempMarkerItem;

class CmdCreateText final : public CadInteractiveCommand
{
    Q_OBJECT

public:
    using ElementPtr = std::shared_ptr<DocElementEx>;
    using ElementList = QVector<ElementPtr>;

    // The height of a new text before the form has applied one in this process.
    static constexpr double kFirstHeight = 12.7;
    // Marker radius in screen pixels.
    static constexpr double kMarkerSize = 5.0;

    CmdCreateText();
    ~CmdCreateText() override;

    std::vector<std::string> commandNames() const override { return {"CreateText", "EditText"}; }

    void forceEnd() override;
    bool onEnterPressed() override;
    bool onEscapePressed() override;
    bool handleRightClick(CADMouseEvent) override { return false; }
    bool handleClick(CADMouseEvent) override { return false; }
    std::shared_ptr<DragTarget> handleBeginDrag(CADMouseEvent event) override;

    double lastHeight() const { return m_lastHeight; }

    // New path elements on the document's active layer, one per closed path of the text's glyph
    // outlines, in order; with group, the paths of one glyph that has several share a new group.
    static ElementList convertToPaths(CADDoc* doc, const TextGeometry& text, bool group);

public slots:
    void onDialogApplyButton();
    void onDialogDoneButton();
    void onDialogDestroyed();
    void onConvertToCurves(bool group);
    void onSelectionChanged();

protected:
    CommandResult doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context) override;

private:
    std::shared_ptr<TextGeometry const> currentText() const;
    // The text the form describes, on the element's placement and tabs, with the given arc.
    std::shared_ptr<TextGeometry const> textFromForm(const TextGeometry& old, const ArcParams& arc) const;
    void showMarkers();
    void clearMarkers();
    // Moves the origin or the arc centre to q; the whole text when Shift was held at the start.
    void dragMarker(bool origin, const Point2d& q);
    // Releases the pane and forgets the document and the form; the wait then ends.
    void endRun();

    CommandWindow* m_runWindow = nullptr;
    CADDoc* m_doc = nullptr;
    QPointer<CreateTextForm> m_form;
    ElementPtr m_element;
    std::shared_ptr<TempMarkerItem> m_originMarker;
    std::shared_ptr<TempMarkerItem> m_arcCenterMarker;
    std::shared_ptr<TempItem> m_arcLine;
    double m_lastHeight = kFirstHeight;
    // The run: whether an existing text is edited, and the selection when it started.
    bool m_editing = false;
    ElementList m_startSelection;
    bool m_cancelled = false;
    bool m_converted = false;
    bool m_moveWholeText = false;
    // The selection the user made that ended the run; restored once the run's entry is pushed.
    bool m_endedBySelection = false;
    ElementList m_selectionAtEnd;
};
