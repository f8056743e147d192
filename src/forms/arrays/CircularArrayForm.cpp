/*
 * Turns the fields into one settings record and sends it out as edits finish. Field signals lead
 * to readParameters, which fills a local record and replaces and emits settings only when no field
 * was refused. setParameters goes the other way with signals blocked, and a picked centre is
 * written into the fields and then read back like typed input. OK runs the same read with
 * clampSilently off. The on_ slots are connected by object name inside setupUi, so renaming a
 * widget or a slot breaks the connection without a compile error.
 */
#include "forms/arrays/CircularArrayForm.h"

#include "forms/ExpressionEventFilter.h"
#include "forms/FormFields.h"
#include "forms/ReadGuard.h"

#include "canvas/CADView.h"
#include "document/CADDoc.h"

#include "ui_CircularArrayForm.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPointF>
#include <QRadioButton>
#include <QSpinBox>

int CircularArrayForm::s_reading = 0;

namespace {

// The spin box itself offers 2 to 999; the read is wider on purpose and never refuses its values.
constexpr int kMinCount = 1;
constexpr int kMaxCount = 1000;
constexpr double kMaxAngle = 360.0;
constexpr double kMaxMM = 4000.0;
// Not an exact conversion of the millimetre limit: 160 in is 4064 mm, so a form in inches accepts
// slightly more than 4000 mm.
constexpr double kMaxIn = 160.0;

} // namespace

CircularArrayForm::CircularArrayForm(QWidget* parent, CADDoc* doc, CADView* v, bool isMetric)
    : QWidget(parent), ui(new Ui::CircularArrayForm), view(v), metric(isMetric)
{
    qRegisterMetaType<CircularArraySettings>();
    ui->setupUi(this);
    setTitleFont(ui->title);
    connect(ui->centerX, &QLineEdit::editingFinished, this, &CircularArrayForm::readParameters);
    connect(ui->centerY, &QLineEdit::editingFinished, this, &CircularArrayForm::readParameters);
    connect(ui->angle, &QLineEdit::editingFinished, this, &CircularArrayForm::readParameters);
    connect(ui->num, &QSpinBox::editingFinished, this, &CircularArrayForm::readParameters);
    // toggled fires when the button goes on and when it goes off, so choosing the arc is read too,
    // without a connection of its own.
    connect(ui->fullCircle, &QRadioButton::toggled, this, &CircularArrayForm::readParameters);
    connect(ui->rotateItems, &QCheckBox::stateChanged, this, &CircularArrayForm::readParameters);
    installDimensionFilter(ui->centerX, doc->expressionContext(), metric);
    installDimensionFilter(ui->centerY, doc->expressionContext(), metric);
    installNumberFilter(ui->angle, doc->expressionContext());
}

CircularArrayForm::~CircularArrayForm()
{
    delete ui;
}

void CircularArrayForm::setParameters(CircularArraySettings s)
{
    settings = s;
    // Without the blockers the first changed widget would start a read while the fields after it
    // still show the old record, and that mix would replace settings and be emitted.
    const QSignalBlocker blockNum(ui->num), blockFull(ui->fullCircle), blockArc(ui->arc),
        blockRotate(ui->rotateItems);
    setSpinValue(ui->num, s.count);
    setNumberText(ui->angle, 1, s.arcAngle);
    setDimensionText(ui->centerX, metric, -1, s.centerX);
    setDimensionText(ui->centerY, metric, -1, s.centerY);
    if (s.fullCircle)
        ui->fullCircle->setChecked(true);
    else
        ui->arc->setChecked(true);
    ui->rotateItems->setChecked(s.rotateItems);
    ui->groupOutput->setChecked(s.groupOutput);
    ui->linkToolpaths->setChecked(s.linkToolpaths);
    // The blocked toggle did not reach on_fullCircle_toggled, so the angle field is switched here.
    ui->angle->setEnabled(!s.fullCircle);
}

void CircularArrayForm::onNewCenter(double x, double y)
{
    if (view)
        view->guiNormal();
    settings.centerX = x;
    settings.centerY = y;
    setDimensionText(ui->centerX, metric, -1, x);
    setDimensionText(ui->centerY, metric, -1, y);
    // Setting text from code raises no editingFinished, so the read is started by hand; it also
    // puts the picked point under the same limits as a typed one.
    readParameters();
}

void CircularArrayForm::onNewCenter(const QPointF& p)
{
    onNewCenter(p.x(), p.y());
}

void CircularArrayForm::selectedNumberChanged(bool empty)
{
    ui->noneSelected->setVisible(empty);
}

void CircularArrayForm::on_buttonBox_accepted()
{
    clampSilently = false;
    const bool read = readParameters();
    clampSilently = true;
    // A refused value keeps the form open with its field focused; nothing is built from it.
    if (read)
        emit doneClicked();
}

void CircularArrayForm::on_buttonBox_rejected()
{
    emit cancelClicked();
}

bool CircularArrayForm::readParameters()
{
    if (s_reading > 0)
        return false;
    const ReadGuard guard(s_reading);

    // Starts from the defaults: with the full circle chosen the angle field is not read, and
    // arcAngle stays at 180.
    CircularArraySettings s;
    s.fullCircle = ui->fullCircle->isChecked();
    s.linkToolpaths = ui->linkToolpaths->isChecked();
    s.groupOutput = ui->groupOutput->isChecked();
    s.rotateItems = ui->rotateItems->isChecked();
    if (!readSpinField(this, ui->num, s.count, kMinCount, kMaxCount, ui->numLabel, clampSilently))
        return false;
    // Over the full circle the angle is not the user's: the record keeps its own.
    if (ui->arc->isChecked() &&
        !readNumberField(this, ui->angle, s.arcAngle, ui->angleLabel, clampSilently, -kMaxAngle, kMaxAngle))
        return false;
    if (!readDimensionField(this, ui->centerX, s.centerX, metric, ui->centerXLabel, clampSilently, -kMaxMM,
                            kMaxMM, -kMaxIn, kMaxIn) ||
        !readDimensionField(this, ui->centerY, s.centerY, metric, ui->centerYLabel, clampSilently, -kMaxMM,
                            kMaxMM, -kMaxIn, kMaxIn))
        return false;
    settings = s;
    emit parametersUpdated(s);
    return true;
}

void CircularArrayForm::on_num_valueChanged(int)
{
    readParameters();
}

void CircularArrayForm::on_fullCircle_toggled(bool checked)
{
    ui->angle->setEnabled(!checked);
}
