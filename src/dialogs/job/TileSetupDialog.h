#pragma once
// "Tile Setup": the height of one strip along Y, the overlap of neighbouring strips and the
// margin beyond the stock in X. The strip index and the on/off flag pass through unchanged.

#include "document/TileSettings.h"

#include <QDialog>
#include <QString>

class CADDoc;

namespace Ui {
class TileSetupDialog;
}

class TileSetupDialog : public QDialog
{
    Q_OBJECT

public:
    // The document gives the fields their expression context; metric picks the display units.
    TileSetupDialog(QWidget* parent, CADDoc* doc, bool metric, TileSettings settings);
    ~TileSetupDialog() override;
    TileSetupDialog(const TileSetupDialog&) = delete;
    TileSetupDialog& operator=(const TileSetupDialog&) = delete;

    // Meaningful after the dialog was accepted.
    TileSettings settings() const { return m_settings; }

    // The help page on tiling: a fixed address that carries nothing of the user's.
    static const char* const kHelpUrl;

    Ui::TileSetupDialog* ui;

private slots:
    void on_buttonBox_accepted();
    void on_buttonBox_rejected();
    void on_buttonBox_helpRequested();

private:
    TileSettings m_settings;
    bool m_metric = true;
};
