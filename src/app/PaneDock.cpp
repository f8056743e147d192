#include "app/PaneDock.h"

#include "app/WindowBoxes.h"
#include "commands/base/CadCommandEx.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>

#include <algorithm>

namespace {

QString commandName(const CadCommandEx* command)
{
    if (!command)
        return QStringLiteral("nullptr");
    const std::vector<std::string> names = command->commandNames();
    return names.empty() ? QString() : QString::fromStdString(names.front());
}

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
