/*
 * Adds an angle, a length and a note about the preview to the shared hole dialog. The constructor
 * copies both values from the toolpath and shows them. On OK the base class calls readOwnFields
 * once both depths have passed, and writeOwnValues after the shared values are written. Both
 * values are plain numbers, so the toolpath receives a result and not an expression.
 */
#include "dialogs/toolpaths/KeyholeDialog.h"

#include "document/CADDoc.h"
#include "forms/ExpressionEventFilter.h"
#include "forms/FormFields.h"
#include "toolpaths/kinds/KeyholeToolpath.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

constexpr double kMinLengthMM = 0.01;
constexpr double kMaxLengthMM = 150.0;
constexpr double kMinLengthIn = 0.001;
constexpr double kMaxLengthIn = 6.0;
// Applied with both signs: 90 and -270 are each accepted and kept as typed.
constexpr double kMaxAngle = 360.0;

} // namespace

KeyholeDialog::KeyholeDialog(QWidget* parent, CADDoc* doc, KeyholeToolpath* toolpath)
    : HoleToolpathDialog(parent, doc, toolpath, tr("Keyhole Toolpath")), m_keyhole(toolpath),
      m_keyholeLength(toolpath->length()), m_keyholeAngle(toolpath->angle())
{
    QGridLayout* grid = parametersGrid();
    grid->addWidget(makeLabel(m_parameters, "label_7", tr("Angle")), 4, 1);
    m_angle = makeEdit(m_parameters, "angle");
    grid->addWidget(m_angle, 4, 2);
    grid->addWidget(makeLabel(m_parameters, "label_8", tr("Degrees")), 4, 3);
    grid->addWidget(makeLabel(m_parameters, "label_5", tr("Length")), 5, 1);
    m_length = makeEdit(m_parameters, "length");
    grid->addWidget(m_length, 5, 2);
    auto* units3 = makeLabel(m_parameters, "units3", QString());
    grid->addWidget(units3, 5, 3);
    // Runs after the rows are added so that it also catches the base class's labels. Rows 1 and 3
    // hold only a link in column 2, so their cell is empty and is skipped.
    for (int row = 0; row < grid->rowCount(); ++row)
        if (QLayoutItem* item = grid->itemAtPosition(row, 1))
            item->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    column()->addItem(new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Fixed));
    auto* note =
        makeLabel(this, "label_3",
                  tr("NOTE: Simulation does not support undercuts.  The 3D preview will not show a keyhole"));
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    column()->addWidget(note);
    column()->addItem(new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Fixed));

    // finishSetup fills only the shared fields, so these are filled here.
    setUnitsLabel(units3, m_metric);
    setDimensionText(m_length, m_metric, -1, m_keyholeLength);
    setNumberText(m_angle, 3, m_keyholeAngle);

    finishSetup(482, 653, m_angle, m_length);
    const ExpressionContextConstPtr context = doc->expressionContext();
    installDimensionFilter(m_length, context, m_metric);
    installNumberFilter(m_angle, context);
}

// The && stops at the first refusal, so the user gets one message at a time, length before angle.
bool KeyholeDialog::readOwnFields()
{
    // The lower-case name is the one users have always seen in this message.
    return readDimensionInRange(this, m_length, m_keyholeLength, m_metric, QStringLiteral("Length"), false,
                                kMinLengthMM, kMaxLengthMM, kMinLengthIn, kMaxLengthIn) &&
           readNumberInRange(this, m_angle, m_keyholeAngle, QStringLiteral("angle"), false, -kMaxAngle,
                             kMaxAngle);
}

void KeyholeDialog::writeOwnValues()
{
    m_keyhole->setAngle(m_keyholeAngle);
    m_keyhole->setLength(m_keyholeLength);
}
