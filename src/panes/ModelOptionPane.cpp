/*
 * Holds the changed flag and the Apply button in step and runs the apply cycle: the derived pane
 * reads its fields, then emits its own signal. A derived constructor must call bindButtons after
 * setupUi, since both button pointers are null until then.
 */
#include "panes/ModelOptionPane.h"

#include "panes/SimulationVisibility.h"

#include <QPushButton>

ModelOptionPane::ModelOptionPane(QWidget* parent, CommandWindow* window) : QWidget(parent), m_window(window)
{}

void ModelOptionPane::bindButtons(QPushButton* applyButton, QPushButton* show3dButton)
{
    m_applyButton = applyButton;
    m_show3dButton = show3dButton;
    m_show3dButton->setText(show3dButtonText(windowSimulationVisible(m_window)));
    followSimulationVisible(m_window, this);
}

void ModelOptionPane::doApply()
{
    if (readParameters())
        emitApply();
    // Last, because an owner that writes the record back during apply can mark the pane changed
    // again.
    clearChanged();
}

void ModelOptionPane::setChanged()
{
    m_changed = true;
    if (m_applyButton)
        m_applyButton->setEnabled(true);
}

void ModelOptionPane::clearChanged()
{
    m_changed = false;
    if (m_applyButton)
        m_applyButton->setEnabled(false);
}

void ModelOptionPane::onSimulationVisibleChanged(bool visible)
{
    if (m_show3dButton)
        m_show3dButton->setText(show3dButtonText(visible));
}

void ModelOptionPane::on_applyButton_clicked()
{
    doApply();
}

void ModelOptionPane::on_doneButton_clicked()
{
    finish();
}

void ModelOptionPane::finish()
{
    if (m_changed)
        doApply();
    emit done();
}
