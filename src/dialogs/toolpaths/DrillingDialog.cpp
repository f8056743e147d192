#include "dialogs/toolpaths/DrillingDialog.h"

#include "document/CADDoc.h"
#include "forms/ExpressionEventFilter.h"
#include "forms/FormFields.h"
#include "toolpaths/kinds/DrillingToolpath.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// Millimetres in both display units; inches typed are converted before the check.
constexpr double kMinPeckMM = 0.01;
constexpr double kMaxPeckMM = 10000.0;

} // namespace

DrillingDialog::DrillingDialog(QWidget* parent, CADDoc* doc, DrillingToolpath* toolpath)
    : HoleToolpathDialog(parent, doc, toolpath, tr("Drilling Toolpath")), m_drilling(toolpath)
{
    QGridLayout* grid = parametersGrid();
    grid->addWidget(makeLabel(m_parameters, "label_3", tr("Drill Type")), 4, 1);
    m_drillType = new QComboBox(m_parameters);
    m_drillType->setObjectName(QStringLiteral("drillType"));
    m_drillType->addItems({tr("Full Depth"), tr("Peck"), tr("Peck w/ Full Retract")});
    grid->addWidget(m_drillType, 4, 2);
    grid->addWidget(makeLabel(m_parameters, "label_5", tr("Peck Distance")), 5, 1);
    m_peckDistance = makeEdit(m_parameters, "peckDistance");
    grid->addWidget(m_peckDistance, 5, 2);
    auto* units3 = makeLabel(m_parameters, "units3", QString());
    grid->addWidget(units3, 5, 3);
    column()->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    setUnitsLabel(units3, m_metric);
    setDimensionText(m_peckDistance, m_metric, -1, toolpath->peckDistance());
    {
        // Filling the form is not the user's choice: the field is enabled below.
        const QSignalBlocker blocker(m_drillType);
        m_drillType->setCurrentIndex(toolpath->drillType());
    }
    m_peckDistance->setEnabled(m_drillType->currentIndex() != 0);

    finishSetup(482, 562, m_drillType, m_peckDistance);
    installDimensionFilter(m_peckDistance, doc->expressionContext(), m_metric);
}

void DrillingDialog::on_drillType_currentIndexChanged(int)
{
    // Only the field: its label and units stay as they are.
    m_peckDistance->setEnabled(m_drillType->currentIndex() != 0);
}

bool DrillingDialog::readOwnFields()
{
    // "Full Depth" does not peck: the toolpath keeps its distance whatever the field shows.
    m_peck = m_drilling->peckDistance();
    if (m_peckDistance->isEnabled() &&
        !validateDimensionField(m_peckDistance, m_metric, QStringLiteral("Peck Distance"), m_peck, kMinPeckMM,
                                kMaxPeckMM))
        return false;
    m_drillTypeIndex = m_drillType->currentIndex();
    return true;
}

void DrillingDialog::writeOwnValues()
{
    m_drilling->setPeckDistance(m_peck);
    m_drilling->setDrillType(m_drillTypeIndex);
}

void DrillingDialog::toolChanged()
{
    // Half the new tool's diameter, also while the field is disabled.
    setDimensionText(m_peckDistance, m_metric, -1, m_toolSettings.tool.diameter() / 2.0);
}
