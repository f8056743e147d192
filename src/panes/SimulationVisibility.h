#pragma once
// The option panes' Show 3D / Hide 3D button follows the window's 3D view. The window tells of it
// by a property "simulationVisible" and a signal simulationVisibleChanged(bool) of its widget(); a
// window without them has no 3D view to show.

#include <QString>

class CommandWindow;
class QComboBox;
class QObject;

namespace sim {
class SimulationWidget;
}

// Whether the window shows its 3D view in place of the design; false without a window.
bool windowSimulationVisible(CommandWindow* window);
// Connects the window's simulationVisibleChanged(bool) to RECEIVER's slot
// onSimulationVisibleChanged(bool), when the window has that signal.
void followSimulationVisible(CommandWindow* window, QObject* receiver);
// "Hide 3D" while the 3D view shows, else "Show 3D".
QString show3dButtonText(bool simulationVisible);
// Fills COMBO with the window's 3D view's materials and keeps it on the view's material while
// CONTEXT lives; returns the view, or null when the window has none (the combo stays empty).
sim::SimulationWidget* followSimulationMaterial(CommandWindow* window, QComboBox* combo, QObject* context);
