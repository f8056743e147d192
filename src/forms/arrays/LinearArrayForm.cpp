/*
 * Keeps the fields and one settings record in step. A finished edit or a switch of the spacing
 * mode runs readParameters, which collects the values in a local record and stores and emits it
 * only if no field was refused. setParameters fills the widgets from a record without starting
 * such a read. OK repeats the read with clampSilently off before it decides between done and
 * cancel. The units are taken from the document once, at construction, and serve for showing as
 * well as reading.
 */
#include "forms/arrays/LinearArrayForm.h"

#include "forms/ExpressionEventFilter.h"
#include "forms/FormFields.h"
#include "forms/ReadGuard.h"

#include "document/CADDoc.h"

#include "ui_LinearArrayForm.h"

#include <QLineEdit>
#include <QRadioButton>

// Shared by all forms of this class, so a read under way in one turns away reads in the others.
int LinearArrayForm::s_reading = 0;

namespace {

constexpr int kMinCount = 1;
constexpr int kMaxCount = 1000;
constexpr double kMaxMM = 1000.0;
// 40 in is 1016 mm, so the two limits are close but not equal.
constexpr double kMaxIn = 40.0;

} // namespace

LinearArrayForm::LinearArrayForm(QWidget* parent, CADDoc* doc) : QWidget(parent), ui(new Ui::LinearArrayForm)
{
    qRegisterMetaType<LinearArraySettings>();
    metric = doc->displayMM();
    ui->setupUi(this);
    setTitleFont(ui->title);
    for (QLineEdit* edit : {ui->numX, ui->numY, ui->spacingX, ui->spacingY, ui->offsetX, ui->offsetY})
        connect(edit, &QLineEdit::editingFinished, this, &LinearArrayForm::readParameters);
    connect(ui->gap, &QRadioButton::toggled, this, &LinearArrayForm::readParameters);
    for (QLineEdit* edit : {ui->spacingX, ui->spacingY, ui->offsetX, ui->offsetY})
        installDimensionFilter(edit, doc->expressionContext(), metric);
}

LinearArrayForm::~LinearArrayForm()
{
    delete ui;
}

void LinearArrayForm::setParameters(LinearArraySettings s)
{
    settings = s;
    // A toggle of gap would otherwise start a read before groupOutput and linkToolpaths are
    // filled, and their old states would overwrite the record just stored.
    const QSignalBlocker blockX(ui->numX), blockY(ui->numY), blockGap(ui->gap),
        blockCenters(ui->centerCenter);
    setIntText(ui->numX, s.columns);
    setIntText(ui->numY, s.rows);
    setDimensionText(ui->spacingX, metric, -1, s.spacingX);
    setDimensionText(ui->spacingY, metric, -1, s.spacingY);
    setDimensionText(ui->offsetX, metric, -1, s.rowOffset);
    setDimensionText(ui->offsetY, metric, -1, s.columnOffset);
    if (s.gap)
        ui->gap->setChecked(true);
    else
        ui->centerCenter->setChecked(true);
    ui->groupOutput->setChecked(s.groupOutput);
    ui->linkToolpaths->setChecked(s.linkToolpaths);
}

void LinearArrayForm::on_buttonBox_accepted()
{
    clampSilently = false;
    const bool read = readParameters();
    // Back on before done or cancel goes out, so a read started by a receiver clamps again.
    clampSilently = true;
    // A refused value keeps the form open with its field focused; nothing is built from it.
    if (!read)
        return;
    // A 1 by 1 array ends as cancel, and by then the read above has already emitted
    // parametersUpdated; 1 by 2 ends as done.
    if (settings.columns == 1 && settings.rows == 1)
        emit cancelClicked();
    else
        emit doneClicked();
}

void LinearArrayForm::on_buttonBox_rejected()
{
    emit cancelClicked();
}

bool LinearArrayForm::readParameters()
{
    if (s_reading > 0)
        return false;
    const ReadGuard guard(s_reading);

    LinearArraySettings s;
    if (!readIntField(this, ui->numX, s.columns, kMinCount, kMaxCount, ui->numXLabel, clampSilently) ||
        !readIntField(this, ui->numY, s.rows, kMinCount, kMaxCount, ui->numYLabel, clampSilently) ||
        !readDimensionField(this, ui->spacingX, s.spacingX, metric, ui->spacingXLabel, clampSilently, -kMaxMM,
                            kMaxMM, -kMaxIn, kMaxIn) ||
        !readDimensionField(this, ui->spacingY, s.spacingY, metric, ui->spacingYLabel, clampSilently, -kMaxMM,
                            kMaxMM, -kMaxIn, kMaxIn) ||
        !readDimensionField(this, ui->offsetX, s.rowOffset, metric, ui->offsetXLabel, clampSilently, -kMaxMM,
                            kMaxMM, -kMaxIn, kMaxIn) ||
        !readDimensionField(this, ui->offsetY, s.columnOffset, metric, ui->offsetYLabel, clampSilently,
                            -kMaxMM, kMaxMM, -kMaxIn, kMaxIn))
        return false;
    s.gap = ui->gap->isChecked();
    s.linkToolpaths = ui->linkToolpaths->isChecked();
    s.groupOutput = ui->groupOutput->isChecked();
    settings = s;
    emit parametersUpdated(s);
    return true;
}
