/*
 * Keeps a text element's settings in step between public members and widgets. The owner fills the
 * members and calls setParameters to show them; edits travel back through the widget slots, which
 * end in setChanged and restart one preview timer. When it runs out, the widgets are read
 * unchecked and changed() goes out, while Apply and Done read with range checks and send apply().
 * Bold and italic live both in textFont and in two check boxes, so the order in which they are
 * copied matters.
 */
#include "forms/draw/CreateTextForm.h"

#include "forms/ExpressionEventFilter.h"
#include "forms/FormFields.h"

#include "document/CADDoc.h"

#include "ui_CreateTextForm.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int kPreviewDelayMs = 500;
constexpr int kBoldWeight = 75;
constexpr int kNormalWeight = 50;
// Fonts heavier than this show as bold; the form writes only 75 or 50 back.
constexpr int kBoldThreshold = 57;

} // namespace

// setupUi connects the on_... slots by name, and those end in setChanged, which starts the timer.
// The timer must therefore exist before any later code alters a widget.
CreateTextForm::CreateTextForm(QWidget* parent, CADDoc* doc) : QWidget(parent), ui(new Ui::CreateTextForm)
{
    metric = doc->displayMM();
    ui->setupUi(this);
    timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(kPreviewDelayMs);
    connect(timer, &QTimer::timeout, this, &CreateTextForm::onTimer);
    setTitleFont(ui->title);
    isChanged = false;
    ui->apply->setEnabled(false);
    installDimensionFilter(ui->fontHeight, doc->expressionContext(), metric);
    installNumberFilter(ui->spacing, doc->expressionContext());
}

CreateTextForm::~CreateTextForm()
{
    delete ui;
}

// The check boxes are set before the font box. If the box then reports a new font, its slot takes
// weight and style from the check boxes, which would still carry the previous font's style in the
// other order.
void CreateTextForm::setFont(const QFont& font)
{
    textFont = font;
    showFontStyle();
    ui->fontBox->setCurrentFont(font);
}

// Spacing is a factor here and a percentage in the field: 1.5 shows as 150. Clearing isChanged
// does not stop the timer, so a preview already scheduled still runs.
void CreateTextForm::setParameters()
{
    setNumberText(ui->spacing, 0, spacing * 100.0);
    setDimensionText(ui->fontHeight, metric, -1, fontHeight);
    setTextIfChanged(ui->text, text);
    setUnitsLabel(ui->units, metric);
    showFontStyle();
    isChanged = false;
    ui->apply->setEnabled(false);
    // Not blocked: a value the widgets did not show yet marks the form changed again.
    setComboIndex(ui->alignCombo, alignment);
    setButtonChecked(ui->enableArc, arc.enabled);
    setButtonChecked(ui->textOnBottom, arc.textOnBottom);
}

// The range checks read into a throwaway local; the members are filled by the separate reads after
// them. Height is stored before spacing is checked, so a refused spacing leaves the new height in
// place and the members after it untouched.
bool CreateTextForm::readParameters(bool validate)
{
    if (validate) {
        double checked = 0.0;
        if (!readDimensionInRange(this, ui->fontHeight, checked, metric, QStringLiteral("Font Height"), false,
                                  0.1, 5000.0, 0.005, 150.0))
            return false;
    }
    readDimension(ui->fontHeight, fontHeight, metric);
    if (validate) {
        double checked = 0.0;
        if (!readNumberInRange(this, ui->spacing, checked, QStringLiteral("Spacing"), false, 1.0, 300.0))
            return false;
    }
    double percent = 0.0;
    readNumber(ui->spacing, percent);
    spacing = percent / 100.0;
    takeFontStyle();
    text = ui->text->text();
    // With nothing selected the index is -1, which becomes 0, left.
    alignment = std::clamp(ui->alignCombo->currentIndex(), 0, 2);
    arc.enabled = ui->enableArc->isChecked();
    arc.textOnBottom = ui->textOnBottom->isChecked();
    return true;
}

void CreateTextForm::setNotChanged()
{
    isChanged = false;
    ui->apply->setEnabled(false);
}

void CreateTextForm::on_apply_clicked()
{
    if (!readParameters(true))
        return;
    emit apply(this);
    isChanged = false;
    ui->apply->setEnabled(false);
}

// Validates even when nothing was edited, so a refused range keeps the form open. The timer is
// stopped only after that check, so that no preview follows done().
void CreateTextForm::on_cancel_clicked()
{
    if (!readParameters(true))
        return;
    timer->stop();
    // The command ends the run on done and gives the pane up, which may delete this form.
    const QPointer<CreateTextForm> self(this);
    if (isChanged) {
        emit apply(this);
        if (!self)
            return;
        isChanged = false;
        ui->apply->setEnabled(false);
    }
    emit done();
    if (self)
        hide();
}

// Starting a running timer restarts it: edits at 0, 300 and 600 ms give one preview, at 1100 ms.
void CreateTextForm::setChanged()
{
    isChanged = true;
    ui->apply->setEnabled(true);
    timer->start();
}

// Runs unchecked so that no range box interrupts typing. isChanged stays set, because a preview
// does not count as applied.
void CreateTextForm::onTimer()
{
    readParameters(false);
    emit changed(this);
}

void CreateTextForm::on_fontHeight_textChanged(const QString&)
{
    setChanged();
}

void CreateTextForm::on_text_textChanged(const QString&)
{
    setChanged();
}

// The box's font replaces textFont whole, so weight and style are laid over it again from the
// check boxes.
void CreateTextForm::on_fontBox_currentFontChanged(const QFont& font)
{
    textFont = font;
    takeFontStyle();
    setChanged();
}

void CreateTextForm::on_spacing_textChanged(const QString&)
{
    setChanged();
}

void CreateTextForm::on_bold_stateChanged(int state)
{
    textFont.setWeight(state != Qt::Unchecked ? kBoldWeight : kNormalWeight);
    setChanged();
}

void CreateTextForm::on_italics_stateChanged(int state)
{
    textFont.setStyle(state != Qt::Unchecked ? QFont::StyleItalic : QFont::StyleNormal);
    setChanged();
}

void CreateTextForm::on_convertToCurves_clicked()
{
    emit convertToCurves(ui->doGroup->isChecked());
}

void CreateTextForm::on_alignCombo_currentIndexChanged(int)
{
    setChanged();
}

void CreateTextForm::on_enableArc_stateChanged(int)
{
    setChanged();
}

void CreateTextForm::on_textOnBottom_stateChanged(int)
{
    setChanged();
}

void CreateTextForm::takeFontStyle()
{
    textFont.setWeight(ui->bold->isChecked() ? kBoldWeight : kNormalWeight);
    textFont.setStyle(ui->italics->isChecked() ? QFont::StyleItalic : QFont::StyleNormal);
}

// Weight 63 checks the box, 57 does not. A box that really changes calls its slot, which writes 75
// or 50 into textFont; the slot leaves the style alone, so the italic line still sees the loaded
// one. Oblique shows as italic too.
void CreateTextForm::showFontStyle()
{
    ui->bold->setChecked(textFont.weight() > kBoldThreshold);
    ui->italics->setChecked(textFont.style() != QFont::StyleNormal);
}
