#include "dialogs/job/TileSetupDialog.h"

#include "document/CADDoc.h"
#include "document/JobLimits.h"
#include "forms/ExpressionEventFilter.h"
#include "forms/FormFields.h"

#include "ui_TileSetupDialog.h"

#include <QDesktopServices>
#include <QLayout>
#include <QUrl>

#include <algorithm>

const char* const TileSetupDialog::kHelpUrl = "https://help.quarvel.app/help/qv7/tiling";

TileSetupDialog::TileSetupDialog(QWidget* parent, CADDoc* doc, bool metric, TileSettings settings)
    : QDialog(parent), ui(new Ui::TileSetupDialog), m_settings(settings), m_metric(metric)
{
    ui->setupUi(this);
    for (QLabel* label : {ui->units1, ui->units2, ui->units3})
        setUnitsLabel(label, metric);
    for (QLineEdit* edit : {ui->height, ui->overlapY, ui->xmargin})
        installDimensionFilter(edit, doc->expressionContext(), metric);
    setDimensionText(ui->height, metric, -1, m_settings.tileHeight);
    setDimensionText(ui->overlapY, metric, -1, m_settings.overlapY);
    setDimensionText(ui->xmargin, metric, -1, m_settings.marginX);
    // The note wraps, which a window's least size does not count: the dialog opens as tall as the
    // note's lines need at its width, and cannot be made shorter.
    ensurePolished();
    if (QLayout* column = layout(); column && column->hasHeightForWidth()) {
        const int tall = column->totalHeightForWidth(width());
        setMinimumHeight(tall);
        resize(width(), std::max(height(), tall));
    }
}

TileSetupDialog::~TileSetupDialog()
{
    delete ui;
}

void TileSetupDialog::on_buttonBox_accepted()
{
    // The inch bounds are bounds of their own, not the millimetre ones converted.
    if (!readDimensionInRange(this, ui->height, m_settings.tileHeight, m_metric, QStringLiteral("Height"),
                              joblimits::kTileHeight) ||
        !readDimensionInRange(this, ui->overlapY, m_settings.overlapY, m_metric, QStringLiteral("Overlap"),
                              joblimits::kTileOverlap) ||
        !readDimensionInRange(this, ui->xmargin, m_settings.marginX, m_metric, QStringLiteral("X Margin"),
                              joblimits::kTileMargin))
        return;
    accept();
}

void TileSetupDialog::on_buttonBox_rejected()
{
    reject();
}

void TileSetupDialog::on_buttonBox_helpRequested()
{
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(kHelpUrl)));
}
