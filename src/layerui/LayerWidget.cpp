/*
 * Builds one row of the layers panel and translates clicks and menu choices into signals that
 * carry the layer's id. The row changes neither the document nor its own copy of the layer;
 * whoever receives the signals does that. Clicks on the swatch and gear, and requests for the
 * context menu, emit selectLayer before anything else, because receivers may act on the selected
 * row. The menu is made by buildContextMenu, run by showContextMenu and turned into a signal by
 * emitForEntry.
 */
#include "layerui/LayerWidget.h"

#include "layerui/ColorArea.h"

#include "actions/LayerActions.h"
#include "document/CADDoc.h"
#include "shell/AppFonts.h"

#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>

#include <algorithm>

namespace {

const QChar kEye(0xF06E);
const QChar kEyeSlash(0xF070);
const QChar kLockClosed(0xF023);
const QChar kLockOpen(0xF3C1);
const QChar kCog(0xF013);

// One runner shared by all rows, created on first use. While it is empty, showContextMenu runs the
// menu itself.
LayerWidget::MenuRunner& menuRunner()
{
    static LayerWidget::MenuRunner runner;
    return runner;
}

} // namespace

ClickableLabel::ClickableLabel(const QString& text, QWidget* parent) : QLabel(parent)
{
    setText(text);
}

// Qt's default double-click handler calls this method too, so the event type tells the two apart.
// A double click therefore emits clicked for its first press and doubleClicked for its second.
void ClickableLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (event->type() == QEvent::MouseButtonDblClick)
        emit doubleClicked();
    else
        emit clicked();
}

// Hands back the runner that was in place, so a caller can restore it later.
LayerWidget::MenuRunner LayerWidget::setMenuRunner(MenuRunner runner)
{
    MenuRunner previous = std::move(menuRunner());
    menuRunner() = std::move(runner);
    return previous;
}

LayerWidget::LayerWidget(QWidget* parent, const Layer& layer, bool active, int visibleLayers,
                         int selectedCount, CADDoc* doc)
    : QWidget(parent), m_doc(doc), m_layer(layer), m_active(active), m_visibleLayers(visibleLayers),
      m_selectedCount(selectedCount)
{
    // The row filters its own events, which lets eventFilter see a double click before the normal
    // handlers do.
    installEventFilter(this);
    const QFont icons = applicationFont();

    m_eye = new ClickableLabel(QString(layer.visible ? kEye : kEyeSlash));
    m_eye->setFont(icons);
    m_lock = new ClickableLabel(QString(layer.locked ? kLockClosed : kLockOpen));
    m_lock->setFont(icons);

    // Names come from files: shown as plain text, so a name is never read as markup; bold and
    // struck out are the label's font (rich text labels also made a long list slow to build).
    m_name = new ClickableLabel(QString());
    m_name->setTextFormat(Qt::PlainText);
    m_name->setText(layer.name);
    if (active || !layer.visible) {
        QFont font = m_name->font();
        font.setBold(active);
        font.setStrikeOut(!layer.visible);
        m_name->setFont(font);
    }

    m_gear = new QPushButton(QString(kCog));
    m_gear->setFont(icons);
    setContextMenuPolicy(Qt::CustomContextMenu);

    m_swatch = new ColorArea(this, layer.red, layer.green, layer.blue, 15);
    m_swatch->setToolTip(tr("Set Layer Color"));

    const QString id = layer.uuid;
    connect(m_swatch, &ColorArea::clicked, this, [this, id] {
        // The order matters: LayerList::setColor colours the selected row's layer and ignores the
        // id.
        emit selectLayer(id);
        emit colorClicked(id);
    });
    connect(m_eye, &ClickableLabel::doubleClicked, this, [this, id] { emit toggleVisible(id); });
    connect(m_lock, &ClickableLabel::doubleClicked, this, [this, id] { emit toggleLock(id); });
    connect(m_name, &ClickableLabel::clicked, this, [this, id] { emit selectLayer(id); });
    connect(m_name, &ClickableLabel::doubleClicked, this, [this, id] {
        // The name of a hidden layer can be double-clicked without activating it; the first press
        // still selects the row.
        if (m_layer.visible)
            emit activateLayer(id);
    });
    connect(m_gear, &QPushButton::clicked, this, [this, id] {
        emit selectLayer(id);
        showContextMenu();
    });
    connect(this, &QWidget::customContextMenuRequested, this, [this, id] {
        emit selectLayer(id);
        showContextMenu();
    });

    auto* row = new QHBoxLayout;
    row->setContentsMargins(10, 0, 10, 0);
    row->addWidget(m_swatch, 0, Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(m_eye, 0, Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(m_lock, 0, Qt::AlignLeft | Qt::AlignVCenter);
    // The name alone has a stretch factor, so it takes the spare width and keeps the gear at the
    // right edge.
    row->addWidget(m_name, 1, Qt::AlignVCenter);
    row->addWidget(m_gear, 0, Qt::AlignRight | Qt::AlignVCenter);
    setLayout(row);
}

bool LayerWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this && event->type() == QEvent::MouseButtonDblClick) {
        emit activateLayer(m_layer.uuid);
        // Stops the event here, so the base class does not handle it as another press.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Mixes two sources: the visible and locked flags come from the row's copy, while the counts,
// active layer and position are read from the document at this moment. Without a document, the
// starting values switch off both moves and "Select all on layer".
QMenu* LayerWidget::buildContextMenu()
{
    int onLayer = 0;
    int selected = m_selectedCount;
    bool isActive = m_active;
    int index = 0;
    int count = 1;
    if (m_doc) {
        onLayer = LayerActions::elementsOnLayer(m_doc, m_layer.uuid).size();
        selected = m_doc->selectionCount();
        isActive = m_doc->activeLayerId() == m_layer.uuid;
        const std::vector<Layer> layers = m_doc->layers();
        count = static_cast<int>(layers.size());
        const auto found = std::find_if(layers.begin(), layers.end(),
                                        [this](const Layer& l) { return l.uuid == m_layer.uuid; });
        index = static_cast<int>(found - layers.begin());
    }
    const int selectable = m_doc ? LayerActions::countVisibleLayers(m_doc) : m_visibleLayers;
    const bool usable = m_layer.visible && !m_layer.locked;

    auto* menu = new QMenu(this);
    auto add = [menu](const QString& text, bool enabled) {
        QAction* action = menu->addAction(text);
        action->setEnabled(enabled);
    };
    add(tr("Activate"), usable && !isActive);
    add(tr("Select all on layer"), usable && onLayer > 0);
    add(tr("Move selection to layer"), selected > 0);
    add(tr("Rename"), true);
    // Hiding or locking the last layer one can draw on would leave nowhere to work.
    const bool lastUsable = usable && selectable <= 1;
    add(m_layer.visible ? tr("Hide") : tr("Show"), !lastUsable);
    add(m_layer.locked ? tr("Unlock") : tr("Lock"), !lastUsable);
    add(tr("Delete"), usable && !(isActive && selectable < 2));
    add(tr("Move Up"), index > 0);
    add(tr("Move Down"), index < count - 1);
    add(tr("New Layer"), true);
    return menu;
}

void LayerWidget::showContextMenu()
{
    QMenu* menu = buildContextMenu();
    QAction* chosen = menuRunner() ? menuRunner()(menu) : menu->exec(QCursor::pos());
    // The text is copied while the action still exists, as the action belongs to the menu. A
    // dismissed menu gives no action, hence an empty entry and no signal. The signal goes out last
    // because its receiver may replace this row.
    const QString entry = chosen ? chosen->text() : QString();
    menu->deleteLater();
    if (!entry.isEmpty())
        emitForEntry(entry);
}

// Entries are recognised by their translated text, so each string must match the one in
// buildContextMenu exactly. A label changed in only one of the two places would match no branch,
// and choosing it would do nothing.
void LayerWidget::emitForEntry(const QString& entry)
{
    const QString id = m_layer.uuid;
    if (entry == tr("Activate"))
        emit activateLayer(id);
    else if (entry == tr("Select all on layer"))
        emit selectAllOnLayer(id);
    else if (entry == tr("Move selection to layer"))
        emit moveSelectedToLayer(id);
    else if (entry == tr("Rename"))
        emit renameLayer(id);
    else if (entry == tr("Hide") || entry == tr("Show"))
        emit toggleVisible(id);
    else if (entry == tr("Lock") || entry == tr("Unlock"))
        emit toggleLock(id);
    else if (entry == tr("Delete"))
        emit deleteLayer(id);
    else if (entry == tr("Move Up"))
        emit moveUp(id);
    else if (entry == tr("Move Down"))
        emit moveDown(id);
    else if (entry == tr("New Layer"))
        emit newLayer();
}
