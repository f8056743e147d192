#include "app/PaneDock.h"

#include "app/WindowBoxes.h"
#include "canvas/CommandInput.h"
#include "commands/base/CadCommandEx.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QTextEdit>

#include <algorithm>
#include <functional>

namespace {

QString commandName(const CadCommandEx* command)
{
    if (!command)
        return QStringLiteral("nullptr");
    const std::vector<std::string> names = command->commandNames();
    return names.empty() ? QString() : QString::fromStdString(names.front());
}

// Escape, Enter and Return that no field of the docked pane took go to the command that docked
// it, as they do from the canvas: every form then ends on Escape wherever its focus is, and on
// Enter unless the key went to a text field; there Enter confirms what was typed, which the forms
// take as the value to apply (a form stays open for the next one). It watches the whole program's
// key presses, as the key's first receiver is known only there.
class PaneKeys : public QObject
{
public:
    PaneKeys(QWidget* pane, std::function<bool(QWidget*, const CADKeyEvent&)> offer)
        : QObject(pane), m_pane(pane), m_offer(std::move(offer))
    {
        qApp->installEventFilter(this);
    }
    ~PaneKeys() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (key->key() != Qt::Key_Escape && !enter)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || (widget != m_pane && !m_pane->isAncestorOf(widget)))
            return false;
        // An event handed on to the parent of the last widget that saw it is the same press.
        const bool handedOn = m_event == event && m_last && m_last->parentWidget() == widget;
        if (!handedOn)
            m_fromText = typingIn(widget);
        m_event = event;
        m_last = widget;
        if (widget != m_pane || (enter && m_fromText))
            return false;
        m_event = nullptr;
        CADKeyEvent k;
        k.kind = CADKeyEvent::Press;
        k.key = key->key();
        k.modifiers =
            static_cast<int>(key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
        const bool taken = m_offer(m_pane, k);
        if (taken)
            key->accept();
        return taken;
    }

private:
    static bool typingIn(QWidget* widget)
    {
        return qobject_cast<QLineEdit*>(widget) || qobject_cast<QAbstractSpinBox*>(widget) ||
               qobject_cast<QTextEdit*>(widget) || qobject_cast<QPlainTextEdit*>(widget) ||
               (widget && qobject_cast<QAbstractSpinBox*>(widget->parentWidget()));
    }

    QWidget* m_pane;
    std::function<bool(QWidget*, const CADKeyEvent&)> m_offer;
    const QEvent* m_event = nullptr;
    QPointer<QWidget> m_last;
    bool m_fromText = false;
};

} // namespace

PaneDock::PaneDock(QStackedWidget* leftStack, QScrollArea* area, const WindowBoxes& boxes,
                   const bool& closing)
    : m_leftStack(leftStack), m_area(area), m_boxes(boxes), m_closing(closing),
      m_paneWatch(std::make_unique<QObject>())
{}

PaneDock::~PaneDock() = default;

bool PaneDock::dock(QWidget* pane, CadCommandEx* owner)
{
    if (m_pane) {
        m_boxes.showMessage(nullptr, QStringLiteral("ERROR"),
                            QStringLiteral("Command '%1' tried to dock pane while '%2' is active. ")
                                .arg(commandName(owner), commandName(m_owner)));
        return false;
    }
    m_owner = owner;
    m_pane = pane;
    // The dock may go before the pane: its watch goes with it.
    const QPointer<QObject> watch(m_paneWatch.get());
    new PaneKeys(pane, [this, watch](QWidget* from, const CADKeyEvent& key) {
        return watch && from == m_pane && m_owner && m_owner->handleKeyPress(key);
    });
    m_area->setWidget(pane);
    m_leftStack->setCurrentIndex(1);
    fit();
    // Only the docked pane's end undocks: a pane undocked earlier may go after another came in.
    QObject::connect(pane, &QObject::destroyed, m_paneWatch.get(), [this](QObject* gone) {
        if (gone != m_pane)
            return;
        m_pane = nullptr;
        m_owner = nullptr;
        if (!m_closing)
            m_leftStack->setCurrentIndex(0);
    });
    return true;
}

void PaneDock::fit()
{
    // Never narrower than the pane's layout allows: its labels would lose their ends. Wrapped
    // titles need the height of the width they get.
    auto heightAt = [this](int width) {
        return m_pane->hasHeightForWidth() ? m_pane->heightForWidth(width) : m_pane->sizeHint().height();
    };
    auto once = [this, &heightAt] {
        int room = m_area->viewport()->width();
        // A pane taller than the area brings the vertical scroll bar, which the area shows only
        // later; its width is taken now, or the pane ends wider than the area.
        QScrollBar* bar = m_area->verticalScrollBar();
        if (!bar->isVisible() && m_area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff &&
            heightAt(room) > m_area->viewport()->height())
            room -= m_area->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, bar);
        const int width = std::max(room, m_pane->minimumSizeHint().width());
        m_pane->resize(width, heightAt(width));
    };
    once();
    // The first resize may bring or take away the scroll bar, which changes the viewport.
    once();
}

void PaneDock::refit()
{
    if (!m_pane)
        return;
    if (m_area->widget() != m_pane)
        m_area->setWidget(m_pane);
    m_leftStack->setCurrentIndex(1);
    fit();
}

void PaneDock::undockNow()
{
    m_pane->deleteLater();
    m_pane = nullptr;
    m_owner = nullptr;
    m_leftStack->setCurrentIndex(0);
}

bool PaneDock::undock(CadCommandEx* owner)
{
    if (m_owner && m_owner == owner) {
        undockNow();
        return true;
    }
    if (m_owner) {
        m_boxes.showMessage(nullptr, QStringLiteral("Error"),
                            QStringLiteral("'%1' tried to undock pane owned by '%2'")
                                .arg(commandName(owner), commandName(m_owner)));
        return false;
    }
    m_boxes.showMessage(
        nullptr, QStringLiteral("Error"),
        QStringLiteral("'%1' tried to undock pane without ownership").arg(commandName(owner)));
    return false;
}

void PaneDock::release(CadCommandEx* owner)
{
    if (m_owner && m_owner == owner)
        undockNow();
}

void PaneDock::stopWatching()
{
    m_paneWatch.reset();
}
