/*
 * Switches the central stack between drawing and simulation, and shows relief progress in a modal
 * box. The current page is read from the stack itself, so no separate flag can disagree with it.
 * setPages must come before any page call, and no progress may be reported after dropProgress.
 */
#include "app/CentralPages.h"

#include "base/logging.h"
#include "simulation/SimulationWidget.h"

#include <QProgressDialog>
#include <QStackedWidget>

#include <string>

CentralPages::CentralPages(QWidget* window, std::function<void(bool)> pageShown)
    : m_pageShown(std::move(pageShown))
{
    m_reliefProgress =
        new QProgressDialog(QObject::tr("Calculating Relief Model"), QString(), 0, 100, window);
    m_reliefProgress->setObjectName(QStringLiteral("reliefProgress"));
    m_reliefProgress->setWindowModality(Qt::WindowModal);
    m_reliefProgress->setCancelButton(nullptr);
    // With both off, the box does not hide itself at its maximum; reliefCalculationProgress closes
    // it.
    m_reliefProgress->setAutoClose(false);
    m_reliefProgress->setAutoReset(false);
    m_reliefProgress->close();
}

void CentralPages::setPages(QStackedWidget* viewStack, sim::SimulationWidget* simulation)
{
    m_viewStack = viewStack;
    m_simulation = simulation;
}

bool CentralPages::simulationVisible() const
{
    return m_viewStack->currentIndex() == 1;
}

void CentralPages::showDrawingPage()
{
    m_viewStack->setCurrentIndex(0);
    m_pageShown(false);
}

void CentralPages::setSimulationVisible(bool visible)
{
    m_viewStack->setCurrentIndex(visible ? 1 : 0);
    // Without a simulation widget the page still switches and the callback still fires.
    if (visible && m_simulation) {
        m_simulation->repaint();
        m_simulation->update();
        m_simulation->fitToWindow();
    }
    m_pageShown(visible);
}

bool CentralPages::refitSimulation()
{
    if (!simulationVisible() || !m_simulation)
        return false;
    m_simulation->repaint();
    m_simulation->update();
    m_simulation->fitToWindow();
    return true;
}

void CentralPages::reliefCalculationProgress(int value, int maximum)
{
    // Reaching the maximum means finished: 100 of 100 closes an open box, and 0 of 0 never opens
    // one.
    if (value >= maximum) {
        if (m_reliefProgress->isVisible()) {
            m_reliefProgress->reset();
            m_reliefProgress->close();
        }
        return;
    }
    if (!m_reliefProgress->isVisible()) {
        m_reliefProgress->open();
        m_reliefProgress->setMaximum(maximum);
        m_reliefProgress->setLabelText(QObject::tr("Calculating Relief Model"));
    }
    // On a modal box setValue processes pending events, so other handlers may run before it
    // returns.
    m_reliefProgress->setValue(value);
    vx::LogInfo("MainWindow reliefProgress " + std::to_string(value) + " of " + std::to_string(maximum));
}

void CentralPages::dropProgress()
{
    delete m_reliefProgress;
    m_reliefProgress = nullptr;
}
