/*
 * Ties panes to a window's 3D view loosely: visibility is read as a property and followed through
 * a signal looked up by name, so the host widget's class stays unknown here, while materials go
 * through the typed SimulationWidget.
 */
#include "panes/SimulationVisibility.h"

#include "canvas/CommandWindow.h"
#include "simulation/SimulationWidget.h"

#include <QComboBox>

#include <QObject>
#include <QVariant>
#include <QWidget>

bool windowSimulationVisible(CommandWindow* window)
{
    QWidget* host = window ? window->widget() : nullptr;
    return host && host->property("simulationVisible").toBool();
}

void followSimulationVisible(CommandWindow* window, QObject* receiver)
{
    QWidget* host = window ? window->widget() : nullptr;
    if (host && host->metaObject()->indexOfSignal("simulationVisibleChanged(bool)") >= 0)
        QObject::connect(host, SIGNAL(simulationVisibleChanged(bool)), receiver,
                         SLOT(onSimulationVisibleChanged(bool)));
}

QString show3dButtonText(bool simulationVisible)
{
    return simulationVisible ? QObject::tr("Hide 3D") : QObject::tr("Show 3D");
}

sim::SimulationWidget* followSimulationMaterial(CommandWindow* window, QComboBox* combo, QObject* context)
{
    sim::SimulationWidget* view = window ? window->simulationWidget() : nullptr;
    if (!view)
        return nullptr;
    combo->addItems(view->getMaterials());
    combo->setCurrentIndex(view->materialIndex());
    // The connection ends with VIEW or CONTEXT, whichever goes first, but the lambda holds COMBO
    // as a bare pointer, so COMBO must live at least as long as CONTEXT.
    QObject::connect(view, &sim::SimulationWidget::materialChanged, context, [combo, view] {
        if (combo->currentIndex() != view->materialIndex())
            combo->setCurrentIndex(view->materialIndex());
    });
    return view;
}
