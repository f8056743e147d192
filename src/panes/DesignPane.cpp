/*
 * Keeps a pane of command buttons, selection read-outs and typed sizes in step with the selection
 * of the window's current document. The constructor wires the buttons and fields once;
 * followDocument then ties the pane to a document and runs again when the window announces
 * another. Selection signals lead to onSelectionChanged, which decides what shows and fills the
 * fields. Edits go the other way: applyParameters and the corner type slot derive a new geometry
 * and hand it to the document as an undoable action. The hidden state of the fields is shared
 * between the two directions, since applyParameters reads only fields that are not hidden.
 */
#include "panes/DesignPane.h"

#include "panes/LinkLabel.h"

#include "actions/ReplaceGeometry.h"
#include "canvas/CommandWindow.h"
#include "document/CADDoc.h"
#include "forms/ExpressionEventFilter.h"
#include "forms/FormFields.h"
#include "layerui/LayerList.h"
#include "shell/QuarvelApp.h"
#include "widgets/DialogRunner.h"

#include "cad2d/CircleGeometry.h"
#include "cad2d/RectangleGeometry.h"
#include "cad2d/RegularPolygonGeometry.h"
#include "cad2d/text/TextGeometry.h"

#include "base/logging.h"

#include "ui_DesignPane.h"

#include <QAction>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpacerItem>

namespace {

// Ties one button of the form to its icon and command. The button is a pointer to member, so the
// table can be constant and exist before any form does; the constructor resolves it against its
// own ui.
struct ButtonSpec
{
    QPushButton* Ui::DesignPane::*button;
    const char* icon;
    const char* command;
};

// The order of the pane's button list.
const ButtonSpec kButtons[] = {
    {&Ui::DesignPane::newCircle, ":/qml/images/circle.png", "CreateCircle"},
    {&Ui::DesignPane::newRectangle, ":/qml/images/rectangle.png", "CreateRectangle"},
    {&Ui::DesignPane::newPolyline, ":/qml/images/polyline.png", "CreatePolyline"},
    {&Ui::DesignPane::newPolygon, ":/qml/images/polygon.png", "CreatePolygon"},
    {&Ui::DesignPane::newCurve, ":/qml/images/curve.png", "CreateCurve"},
    {&Ui::DesignPane::newText, ":/qml/images/text.png", "CreateText"},
    {&Ui::DesignPane::jobSetup, ":/qml/images/setup.png", "JobSetup"},
    {&Ui::DesignPane::notes, ":/qml/images/notes.png", "Notes"},
    {&Ui::DesignPane::grid, ":/qml/images/grid.png", "GridSetup"},
    {&Ui::DesignPane::background, ":/qml/images/background.png", "BackgroundSetup"},
    {&Ui::DesignPane::measure, ":/qml/images/ruler.png", "Measure"},
    {&Ui::DesignPane::importButton, ":/qml/images/import.png", "Import2d"},
    {&Ui::DesignPane::traceButton, ":/qml/images/trace.png", "Trace"},
    {&Ui::DesignPane::libraryButton, ":/qml/images/library.png", "Library"},
    {&Ui::DesignPane::booleanUnion, ":/qml/images/boolean_union.png", "BooleanUnion"},
    {&Ui::DesignPane::booleanIntersection, ":/qml/images/boolean_intersection.png", "BooleanIntersection"},
    {&Ui::DesignPane::booleanSubtraction, ":/qml/images/boolean_difference.png", "BooleanSubtraction"},
    {&Ui::DesignPane::booleanWeld, ":/qml/images/boolean_weld.png", "BooleanWeld"},
    {&Ui::DesignPane::move, ":/qml/images/move.png", "Move"},
    {&Ui::DesignPane::scale, ":/qml/images/edit_scale.png", "Scale"},
    {&Ui::DesignPane::rotate, ":/qml/images/edit_rotation.png", "Rotate"},
    {&Ui::DesignPane::mirrorHorizontal, ":/qml/images/horizontal_mirror.png", "MirrorHorizontal"},
    {&Ui::DesignPane::mirrorVertical, ":/qml/images/vertical_mirror.png", "MirrorVertical"},
    {&Ui::DesignPane::offset, ":/qml/images/offset_path.png", "Offset"},
    {&Ui::DesignPane::filletAll, ":/qml/images/filletall.png", "Smooth"},
    {&Ui::DesignPane::align, ":/qml/images/align.png", "Align"},
    {&Ui::DesignPane::group, ":/qml/images/group.png", "Group"},
    {&Ui::DesignPane::ungroup, ":/qml/images/ungroup.png", "Ungroup"},
    {&Ui::DesignPane::editNode, ":/qml/images/edit_node.png", "EditNode"},
    {&Ui::DesignPane::join, ":/qml/images/join.png", "Join"},
    {&Ui::DesignPane::fillet, ":/qml/images/fillet.png", "Fillet"},
    {&Ui::DesignPane::tabs, ":/qml/images/tabs.png", "Tabs"},
    {&Ui::DesignPane::trim, ":/qml/images/trim.png", "Trim"},
    {&Ui::DesignPane::linearArray, ":/qml/images/linear_array.png", "LinearArray"},
    {&Ui::DesignPane::circularArray, ":/qml/images/circular_array.png", "CircularArray"},
    {&Ui::DesignPane::nest, ":/qml/images/nest.png", "Nest"},
};

// Whether a push button of the box would show with the box, whether or not the box shows now.
bool anyButtonShownIn(QWidget* box)
{
    // isVisibleTo ignores whether the box itself is hidden. With isVisible, a box once hidden
    // would report no visible buttons and could never be shown again.
    for (QPushButton* button : box->findChildren<QPushButton*>())
        if (button->isVisibleTo(box))
            return true;
    return false;
}

// Shows or hides a whole parameter row. Units may be null for a row without a units label, such as
// the corner type or the number of sides.
void setRowVisible(QWidget* label, QWidget* field, QWidget* units, bool visible)
{
    label->setVisible(visible);
    field->setVisible(visible);
    if (units)
        units->setVisible(visible);
}

} // namespace

DesignPane::DesignPane(QWidget* parent, CommandWindow* window)
    : QWidget(parent), ui(new Ui::DesignPane), m_window(window)
{
    // setupUi must come first: it creates the widgets used below and connects the
    // on_<object>_<signal> slots by name, which is why the corner type and open vectors slots have
    // no connect here.
    ui->setupUi(this);

    // The window announces a document it swaps in; a window that never swaps has no such signal.
    if (QWidget* host = m_window->widget(); host && host->metaObject()->indexOfSignal("newDocument()") >= 0)
        connect(host, SIGNAL(newDocument()), this, SLOT(onNewDocument()));

    for (const ButtonSpec& spec : kButtons)
        addCommandButton(ui->*spec.button, QString::fromLatin1(spec.icon), QString::fromLatin1(spec.command));

    // editingFinished comes on Return and on loss of focus, not on each keystroke, so a half-typed
    // number is not applied.
    for (QLineEdit* field : {ui->width, ui->height, ui->radius, ui->numSides})
        connect(field, &QLineEdit::editingFinished, this, &DesignPane::onSizeFieldEdited);

    if (QLayout* info = ui->selectionGroup->layout()) {
        info->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
        auto* link = new QLabel(tr("Check Cutter Access"), ui->selectionGroup);
        link->setObjectName(QStringLiteral("checkCutterAccess"));
        link->setToolTip(tr("Show a preview of how a cutter can fit into the selected vectors."));
        makeLinkLabel(link, [this] { m_window->enqueueCommand(QStringLiteral("CheckCutter"), {}); });
        info->addWidget(link);
    }

    // Last, because it ends in onSelectionChanged, which walks the button list filled above.
    followDocument(m_window->document());
}

DesignPane::~DesignPane()
{
    // Drops the connection to the element while the pane is still whole. Deleting ui frees only
    // the struct of pointers; the widgets are children of the pane and go with it.
    releaseSelected();
    delete ui;
}

LayerList* DesignPane::layerList() const
{
    return ui->layerList;
}

void DesignPane::addCommandButton(QPushButton* button, const QString& iconPath, const QString& command)
{
    // The text is copied to the tool tip before setIconButton works on the button, so the tip does
    // not depend on what that call does to the text.
    button->setToolTip(button->text());
    setIconButton(button, iconPath);
    // Without focus of its own, a pressed button leaves the keyboard focus where it was, so the
    // press does not finish the editing of a size field.
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTipDuration(2000);
    // On the press, not the click: the command starts at once, on the design view.
    connect(button, &QPushButton::pressed, this, [this, command] {
        m_window->setSimulationVisible(false);
        m_window->tryRunCommand(command, {});
    });
    // onSelectionChanged goes through this list to ask the window about each command, so a button
    // left out of it would keep its visibility.
    m_buttons.push_back({command, button});
}

void DesignPane::onNewDocument()
{
    followDocument(m_window->document());
}

// Moves the pane from its present document to another, or to none when doc is null. Everything
// tied to the former document is undone before m_doc changes, and the closing onSelectionChanged
// redraws the pane even for a null document.
void DesignPane::followDocument(CADDoc* doc)
{
    // Connections to a former document go, so that going back to it does not connect twice.
    for (const QMetaObject::Connection& c : m_docConnections)
        disconnect(c);
    m_docConnections.clear();
    // The filters are bound to the former document. QPointer turns null if a filter has already
    // been destroyed, and deleting null does nothing.
    for (const QPointer<ExpressionEventFilter>& filter : m_filters)
        delete filter.data();
    m_filters.clear();
    releaseSelected();

    m_doc = doc;
    if (m_doc) {
        m_docConnections << connect(m_doc, &CADDoc::selectionChanged, this, &DesignPane::onSelectionChanged)
                         << connect(m_doc, &CADDoc::selectedElementsChanged, this,
                                    &DesignPane::onSelectionChanged)
                         << connect(m_doc, &CADDoc::displayUnitsChanged, this, &DesignPane::onUnitsChanged);
        // Only the three lengths get a dimension filter; the number of sides is a plain count.
        for (QLineEdit* field : {ui->radius, ui->width, ui->height})
            m_filters.emplace_back(installDocDimensionFilter(field, m_doc));
    }
    if (ui->layerList->document() != m_doc)
        ui->layerList->setDocument(m_doc);
    onSelectionChanged();
}

void DesignPane::releaseSelected()
{
    if (!m_selected)
        return;
    // Disconnect before the reset: if this is the last reference, the reset destroys the element,
    // and a live destroyed connection would call back into onSelectionChanged.
    disconnect(m_selected.get(), nullptr, this, nullptr);
    m_selected.reset();
}

// Asks the document afresh instead of using m_selected. The returned pointer keeps the element
// alive while the caller works with it.
std::shared_ptr<DocElementEx> DesignPane::singleSelected() const
{
    if (!m_doc || m_doc->selectionCount() != 1)
        return nullptr;
    return m_doc->selectedElements().front();
}

void DesignPane::onSelectionChanged()
{
    releaseSelected();

    // The buttons come before the boxes, because the edit and boolean boxes below show only if one
    // of their buttons does.
    for (const CommandButton& b : m_buttons)
        b.button->setVisible(m_doc && m_window->commandAvailable(b.command, {}));

    const int n = m_doc ? m_doc->selectionCount() : 0;
    // The boxes follow the count: with 0 selected, set-up and import; with 1, parameters and
    // transform; with 2 or more, transform and possibly boolean. The edit box may join from 1 up.
    ui->setupBox->setVisible(n == 0);
    ui->importBox->setVisible(n == 0);
    ui->parameterBox->setVisible(n == 1);
    ui->transformBox->setVisible(n > 0);
    // Tabs can be edited on any selection; its command has no test of its own to ask.
    ui->tabs->setVisible(n > 0);
    ui->editModeBox->setVisible(n > 0 && anyButtonShownIn(ui->editModeBox));
    ui->booleanBox->setVisible(n >= 2 && anyButtonShownIn(ui->booleanBox));

    if (n == 1) {
        m_selected = m_doc->selectedElements().front();
        const ElementGeometryPtr geometry = m_selected->geometry();
        const ElementGeometry* g = geometry.get();
        const bool text = dynamic_cast<const TextGeometry*>(g) != nullptr;
        const bool circle = dynamic_cast<const CircleGeometry*>(g) != nullptr;
        const bool rectangle = dynamic_cast<const RectangleGeometry*>(g) != nullptr;
        const bool polygon = dynamic_cast<const RegularPolygonGeometry*>(g) != nullptr;
        if (text) {
            ui->parameterBox->setVisible(false);
        } else {
            // Narrows the choice made from the count alone: one selected element of another kind,
            // such as a free curve, has no sizes to type.
            ui->parameterBox->setVisible(circle || rectangle || polygon);
            setRowVisible(ui->widthLabel, ui->width, ui->widthUnits, rectangle);
            setRowVisible(ui->heightLabel, ui->height, ui->heightUnits, rectangle);
            setRowVisible(ui->cornerTypeLabel, ui->cornerType, nullptr, rectangle);
            // The radius row serves three kinds: a circle's radius, a polygon's radius and a
            // rectangle's corner radius. A circle thus shows one row, a polygon two and a
            // rectangle four.
            setRowVisible(ui->radiusLabel, ui->radius, ui->radiusUnits, circle || rectangle || polygon);
            setRowVisible(ui->numSidesLabel, ui->numSides, nullptr, polygon);
            if (circle)
                setRadiusRowEnabled(true);
            updateParameterFields();
        }
        connect(m_selected.get(), &QObject::destroyed, this, &DesignPane::onSelectedElementDestroyed);
    }

    updateReadouts();
    ui->selectionGroup->setVisible(n > 0);
}

void DesignPane::updateReadouts()
{
    const int n = m_doc ? m_doc->selectionCount() : 0;
    // Counted anew each time and kept, because the open vectors menu uses the number later. With 3
    // selected and 2 open, the read-outs are "3 Vectors" and a link "2 Vectors"; with none open
    // the text is plain, so there is no link to activate.
    m_openCount = 0;
    if (m_doc)
        for (const auto& element : m_doc->selectedElements())
            if (const ElementGeometryPtr g = element->geometry(); g && g->isOpen())
                ++m_openCount;
    ui->numSelected->setText(tr("%1 Vectors").arg(n));
    if (m_openCount > 0)
        ui->openSelected->setText(
            QStringLiteral("<a href=\"open-vectors\">%1</a>").arg(tr("%1 Vectors").arg(m_openCount)));
    else
        ui->openSelected->setText(tr("%1 Vectors").arg(0));
    if (n == 0) {
        ui->selectedSize->setText(QStringLiteral("-"));
    } else {
        const bool metric = m_doc->displayMM();
        // The bounds are in millimetres. A selection 50.8 by 25.4 wide and high reads as 2 by 1 in
        // an inch document. A count above zero implies a document, so m_doc needs no test here.
        const double factor = metric ? 1.0 : 1.0 / 25.4;
        const int decimals = metric ? 2 : 3;
        const QRectF bounds = m_doc->selectionBounds();
        ui->selectedSize->setText(QStringLiteral("%1 x %2").arg(
            formatFixed(bounds.width() * factor, decimals), formatFixed(bounds.height() * factor, decimals)));
    }
}

void DesignPane::onUnitsChanged()
{
    updateParameterFields();
    // The size read-out is in the display units too.
    updateReadouts();
}

void DesignPane::onSelectedElementDestroyed()
{
    m_selected.reset();
    onSelectionChanged();
}

void DesignPane::onSelectedElementChanged()
{
    updateParameterFields();
}

void DesignPane::setRadiusRowEnabled(bool enabled)
{
    ui->radius->setEnabled(enabled);
    ui->radiusLabel->setEnabled(enabled);
    ui->radiusUnits->setEnabled(enabled);
}

// Writes the selected element's sizes into the fields in the display units. It leaves them alone
// unless exactly one element is selected and it is not text.
void DesignPane::updateParameterFields()
{
    const std::shared_ptr<DocElementEx> element = singleSelected();
    if (!element)
        return;
    const ElementGeometryPtr geometry = element->geometry();
    if (dynamic_cast<const TextGeometry*>(geometry.get()))
        return;
    const bool metric = m_doc->displayMM();
    for (QLabel* units : {ui->widthUnits, ui->heightUnits, ui->radiusUnits})
        setUnitsLabel(units, metric);

    if (const auto* r = dynamic_cast<const RectangleGeometry*>(geometry.get())) {
        setDimensionText(ui->width, metric, -1, r->width());
        setDimensionText(ui->height, metric, -1, r->height());
        setDimensionText(ui->radius, metric, -1, r->cornerRadius());
        setComboIndex(ui->cornerType, r->cornerType());
        // A square corner has no radius to edit, so the row stays visible but disabled.
        setRadiusRowEnabled(r->cornerType() != RectangleGeometry::Square);
    } else if (const auto* c = dynamic_cast<const CircleGeometry*>(geometry.get())) {
        setDimensionText(ui->radius, metric, -1, c->radius());
        setRadiusRowEnabled(true);
    } else if (const auto* p = dynamic_cast<const RegularPolygonGeometry*>(geometry.get())) {
        setDimensionText(ui->radius, metric, -1, p->radius());
        setIntText(ui->numSides, p->numSides());
        setRadiusRowEnabled(true);
    } else {
        setRadiusRowEnabled(false);
    }
}

// Whichever field was finished, all the shown fields are read and applied together.
void DesignPane::onSizeFieldEdited()
{
    applyParameters();
}

void DesignPane::applyParameters()
{
    // The box of a bad value takes the focus, and a field losing it finishes its editing: without
    // the guard a second box would open inside the first.
    if (m_applying)
        return;
    m_applying = true;
    // Clears the guard on every way out. A flag left set by one of the early returns would make
    // later edits do nothing.
    struct Reset
    {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_applying};

    const std::shared_ptr<DocElementEx> element = singleSelected();
    if (!element)
        return;
    const ElementGeometryPtr current = element->geometry();
    const auto* circle = dynamic_cast<const CircleGeometry*>(current.get());
    const auto* rectangle = dynamic_cast<const RectangleGeometry*>(current.get());
    const auto* polygon = dynamic_cast<const RegularPolygonGeometry*>(current.get());
    if (!circle && !rectangle && !polygon)
        return;

    const bool metric = m_doc->displayMM();
    // -1 means not read. A hidden field keeps it and then fails the "> 0" tests below, so that
    // property stays as it is.
    int sides = -1;
    double radius = -1.0;
    double height = -1.0;
    double width = -1.0;
    // A hidden field counts as success. isHidden looks at the field's own flag, so it stays false
    // for a shown row even when the tab around it is not on screen.
    auto readLength = [&](QLineEdit* field, double& out, const QString& label) {
        return field->isHidden() || readDimensionInRange(this, field, out, metric, label, false, kMinLengthMM,
                                                         kMaxLengthMM, kMinLengthIn, kMaxLengthIn);
    };
    if (!ui->numSides->isHidden() &&
        !readIntInRange(this, ui->numSides, sides, kMinSides, kMaxSides, tr("Number of Sides"), false))
        return;
    // The first value that fails stops the chain, and nothing is applied, not even the good
    // values.
    if (!readLength(ui->radius, radius, tr("Radius")) || !readLength(ui->height, height, tr("Height")) ||
        !readLength(ui->width, width, tr("Width")))
        return;

    // Each step derives from the result of the one before, so several changes end as one geometry.
    // For a 40 by 20 rectangle with 60 typed as width, withWidth gives 60 by 20 and withHeight(20)
    // hands that back; one undo entry follows.
    ElementGeometryPtr next = current;
    if (circle) {
        if (radius > 0 && radius != circle->radius())
            next = circle->withRadius(radius);
    } else if (rectangle) {
        if (width > 0)
            next = std::static_pointer_cast<const RectangleGeometry>(next)->withWidth(width);
        if (height > 0)
            next = std::static_pointer_cast<const RectangleGeometry>(next)->withHeight(height);
        if (radius > 0) {
            next = std::static_pointer_cast<const RectangleGeometry>(next)->withCornerRadius(radius);
            // The application is told the radius whenever one was read, even if the geometry turns
            // out unchanged.
            if (QuarvelApp* app = QuarvelApp::instance())
                app->setLastRectangleRadius(radius);
        }
    } else {
        if (sides > 0)
            next = std::static_pointer_cast<const RegularPolygonGeometry>(next)->withSides(sides);
        if (radius > 0)
            next = std::static_pointer_cast<const RegularPolygonGeometry>(next)->withRadius(radius);
    }

    // The derivations hand back the very geometry when nothing changed.
    if (next == current) {
        vx::LogInfo("DesignPane::applyParameters- No change to geometry");
        return;
    }
    m_doc->pushUndo(createReplaceGeometryAction(element, next));
}

// Runs for a choice by the user and possibly for the index updateParameterFields sets. An index
// below 0 means no current entry and is ignored. Combo indexes are used directly as corner type
// values, so the entries must keep that order.
void DesignPane::on_cornerType_currentIndexChanged(int index)
{
    const std::shared_ptr<DocElementEx> element = singleSelected();
    if (!element || index < 0)
        return;
    const ElementGeometryPtr current = element->geometry();
    const auto* rectangle = dynamic_cast<const RectangleGeometry*>(current.get());
    if (!rectangle)
        return;
    // Comparing first keeps an index that merely mirrors the geometry from adding an undo entry.
    if (index != rectangle->cornerType())
        m_doc->pushUndo(createReplaceGeometryAction(element, rectangle->withCornerType(index)));
    setRadiusRowEnabled(index != RectangleGeometry::Square);
}

void DesignPane::on_openSelected_linkActivated(const QString& /*link*/)
{
    if (m_openCount <= 0)
        return;
    auto* menu = new QMenu(this);
    QAction* select = menu->addAction(tr("Select Open Vectors"));
    connect(select, &QAction::triggered, this,
            [this] { m_window->enqueueCommand(QStringLiteral("SelectOpenVectorsFromCurrent"), {}); });
    QAction* join = menu->addAction(m_openCount == 1 ? tr("Close Vector") : tr("Try to Join"));
    // Without a test installed the entry stays disabled. The label depends on the count, but both
    // wordings run the same Join command.
    join->setEnabled(m_openVectorTest && m_openVectorTest(m_window, m_doc));
    connect(join, &QAction::triggered, this,
            [this] { m_window->enqueueCommand(QStringLiteral("Join"), {}); });
    dialogrunner::runMenu(menu, QCursor::pos());
    // The menu is a child of the pane, so without this each opening would leave one more menu
    // alive until the pane goes.
    menu->deleteLater();
}
