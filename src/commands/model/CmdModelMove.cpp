#include "commands/model/CmdModelMove.h"

#include "commands/edit/transform/CmdMove.h"

#include "actions/ReplaceGeometry.h"
#include "canvas/CADEventHandler.h"
#include "canvas/CADView.h"
#include "canvas/CommandWindow.h"
#include "canvas/DocScene.h"
#include "canvas/TransformRect2.h"
#include "document/CADDoc.h"
#include "document/ElementHelpers.h"
#include "forms/transform/MoveForm.h"
#include "relief/qvArtDoc.h"
#include "relief/shapes/ModelShape.h"
#include "widgets/KeyInterceptor.h"

#include "cad2d/ElementGeometry.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <memory>
#include <vector>

namespace {

CmdModelMove theCmdModelMove;

// The latest handle transform of one run and whether a drag produced it since the last release.
struct TransformState
{
    mat3 placement{{0, 0, 0, 0, 0, 0, 0, 0, 0}};
    bool changed = false;
};

std::shared_ptr<art::Component> targetComponent(const qvArtDoc& model)
{
    // The model pane selects one component at a time.
    for (int i = 0; i < model.componentCount(); ++i) {
        const std::shared_ptr<art::Component> c = model.component(i);
        if (c && model.isSelected(c))
            return c;
    }
    return model.component(0);
}

bool isTextField(const QWidget* w)
{
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w);
}

// M and R are also the window's shortcuts of "Move" and "Rotate". Qt offers a key to the shortcuts
// (as a shortcut override) before it delivers the press; accepting the override here keeps the
// shortcut from firing, so that the press reaches the key interceptor.
class ModeKeyOverride : public QObject
{
public:
    explicit ModeKeyOverride(QObject* parent) : QObject(parent)
    {
        if (QCoreApplication* app = QCoreApplication::instance())
            app->installEventFilter(this);
    }
    ~ModeKeyOverride() override
    {
        if (QCoreApplication* app = QCoreApplication::instance())
            app->removeEventFilter(this);
    }
    ModeKeyOverride(const ModeKeyOverride&) = delete;
    ModeKeyOverride& operator=(const ModeKeyOverride&) = delete;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ShortcutOverride &&
            CmdModelMove::modeForKey(*static_cast<QKeyEvent*>(event), QApplication::focusWidget()) >= 0) {
            event->accept();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

CmdModelMove::CmdModelMove() : CadCommandEx(UndoAllowed) {}

CmdModelMove::~CmdModelMove() = default;

TransformRect2* CmdModelMove::handles() const
{
    return m_handles;
}

MoveForm* CmdModelMove::form() const
{
    return m_form;
}

int CmdModelMove::modeForKey(const QKeyEvent& event, const QWidget* focus)
{
    if (isTextField(focus))
        return -1;
    // Shortcuts such as Ctrl+S keep their meaning.
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return -1;
    switch (event.key()) {
    case Qt::Key_M:
        return TransformRect2::Move;
    case Qt::Key_S:
        return TransformRect2::Scale;
    case Qt::Key_R:
        return TransformRect2::Rotate;
    default:
        return -1;
    }
}

void CmdModelMove::forceEnd()
{
    if (isRunning())
        endRun();
}

bool CmdModelMove::onEscapePressed()
{
    if (m_form) {
        m_form->deleteLater();
        m_form = nullptr;
    }
    return true;
}

void CmdModelMove::endRun()
{
    if (m_window)
        m_window->releasePane(this);
    m_doc = nullptr;
    m_form = nullptr;
}

void CmdModelMove::cancelPressed()
{
    if (isRunning())
        endRun();
}

void CmdModelMove::onDialogDoneButton()
{
    endRun();
}

void CmdModelMove::onDialogDestroyed()
{
    m_form = nullptr;
}

void CmdModelMove::onDialogAnchorChanged()
{
    loadData();
}

void CmdModelMove::loadData()
{
    if (!isRunning() || !m_doc)
        return;
    const QVector<std::shared_ptr<DocElementEx>> selection = m_doc->selectedElements();
    if (selection.isEmpty()) {
        endRun();
        return;
    }
    if (!m_form)
        return;
    const QPointF p = CmdMove::anchorPoint(boundingRectOf(selection), m_form->anchor);
    m_form->x = p.x();
    m_form->y = p.y();
    m_form->showPosition();
}

void CmdModelMove::onDialogApplyButton()
{
    if (!isRunning() || !m_doc || !m_form)
        return;
    const QVector<std::shared_ptr<DocElementEx>> selection = m_doc->selectedElements();
    if (selection.isEmpty()) {
        endRun();
        return;
    }
    const QPointF p = CmdMove::anchorPoint(boundingRectOf(selection), m_form->anchor);
    const double dx = m_form->x - p.x(), dy = m_form->y - p.y();
    std::vector<GeometryReplacement> replacements;
    for (const auto& element : selection) {
        const ElementGeometryPtr g = element ? element->geometry() : nullptr;
        if (g)
            replacements.emplace_back(element, g, g->translated(dx, dy));
    }
    m_doc->pushUndo(createReplaceGeometryAction(replacements));
    loadData();
}

CommandResult CmdModelMove::doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext)
{
    const std::shared_ptr<qvArtDoc> model = doc ? doc->artDoc() : nullptr;
    if (!window || !model || model->componentCount() == 0)
        return CommandResult::success();
    const std::shared_ptr<art::Component> component = targetComponent(*model);
    if (!component)
        return CommandResult::success();

    QPointer<CADView> view = window->view();
    QPointer<TransformRect2> handles = new TransformRect2(model.get());
    m_handles = handles;
    if (view)
        handles->setPixelSize(view->pixelSize());
    if (doc->scene())
        doc->scene()->addItem(handles);
    const vx::Bounds2d b = component->localBounds();
    handles->setTransform(toQTransform(component->transform()),
                          QRectF(QPointF(b.min.x, b.min.y), QPointF(b.max.x, b.max.y)).normalized());
    handles->setVisible(true);
    handles->setMode(TransformRect2::Rotate);

    // The component follows only when a drag ends, as one entry.
    auto state = std::make_shared<TransformState>();
    connect(handles, &TransformRect2::updateTransform, handles, [state](const QTransform& t) {
        state->placement = fromQTransform(t);
        state->changed = true;
    });
    const QPointer<qvArtDoc> target = model.get();
    connect(handles, &TransformRect2::endTransform, handles, [state, target, component](const QTransform&) {
        if (!state->changed)
            return;
        state->changed = false;
        if (!target || component->transform() == state->placement)
            return;
        replaceMatrixAction(*target, component, state->placement);
    });

    m_window = window;
    m_doc = doc;
    auto* form = new MoveForm(nullptr, doc);
    m_form = form;
    form->metric = doc->displayMM();
    form->anchor = MoveForm::BottomLeft;
    new KeyInterceptor(form, [handles](QKeyEvent* event) {
        const int mode = handles ? modeForKey(*event, QApplication::focusWidget()) : -1;
        if (mode < 0)
            return false;
        handles->setMode(mode);
        return true;
    });
    new ModeKeyOverride(form);
    connect(form, &QObject::destroyed, this, &CmdModelMove::onDialogDestroyed);
    connect(form, &MoveForm::apply, this, &CmdModelMove::onDialogApplyButton);
    connect(form, &MoveForm::anchorChanged, this, &CmdModelMove::onDialogAnchorChanged);
    connect(form, &MoveForm::done, form, &QObject::deleteLater);

    // The handles take the view's mouse while the run lasts; a handler that was there before (a
    // component frame of the model pane) gets the view back afterwards if it still exists.
    CADEventHandlerCallback mouse;
    mouse.onEvent = [handles](CADMouseEvent ev) {
        if (!handles)
            return false;
        switch (ev.type) {
        case CADMouseEvent::Move:
            handles->drag(QPointF(ev.x, ev.y));
            return true;
        case CADMouseEvent::LeftPress: {
            QPointF p(ev.x, ev.y);
            handles->beginDrag(p);
            return true;
        }
        case CADMouseEvent::Release:
            handles->endDrag();
            return true;
        default:
            return false;
        }
    };
    CADEventHandler* previous = view ? view->eventHandler() : nullptr;
    const QPointer<QObject> previousAlive = dynamic_cast<QObject*>(previous);
    if (view)
        view->setEventHandler(&mouse);
    const auto restoreView = [&] {
        if (view && view->eventHandler() == &mouse) {
            view->removeEventHandler(&mouse);
            if (previous && previousAlive)
                view->setEventHandler(previous);
        }
        if (handles)
            handles->deleteLater();
        m_handles = nullptr;
    };

    try {
        if (window->dockPane(form, this))
            waitForDestroyed(form);
        else
            delete form;
    } catch (...) {
        restoreView();
        throw;
    }
    restoreView();
    window->releasePane(this);
    m_doc = nullptr;
    m_form = nullptr;
    m_window = nullptr;
    return CommandResult::success();
}
