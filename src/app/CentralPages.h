#pragma once
// What the main window does when its document speaks: the central area's page (the design view or
// the cut preview) and the progress box of the relief calculation.

#include <functional>

class QProgressDialog;
class QStackedWidget;
class QWidget;
namespace sim {
class SimulationWidget;
}

class CentralPages
{
public:
    // PAGE_SHOWN hears every switch of the page, with true for the cut preview. The progress box is
    // a child of WINDOW.
    CentralPages(QWidget* window, std::function<void(bool simulation)> pageShown);

    // Page 0 of VIEW_STACK is the design view, page 1 SIMULATION.
    void setPages(QStackedWidget* viewStack, sim::SimulationWidget* simulation);
    bool simulationVisible() const;
    void setSimulationVisible(bool visible);
    void showDrawingPage();
    // Page 1 shown: the simulation view refits; false otherwise.
    bool refitSimulation();
    void reliefCalculationProgress(int value, int maximum);
    // The progress box goes before the window's other parts.
    void dropProgress();

private:
    std::function<void(bool)> m_pageShown;
    QProgressDialog* m_reliefProgress = nullptr;
    QStackedWidget* m_viewStack = nullptr;
    sim::SimulationWidget* m_simulation = nullptr;
};
