#pragma once
// The docked form of the text command: the text, its font, height, spacing, alignment and arc
// flags, and the conversion to curves. It keeps the values in its public members and signals when
// they are ready; the command rebuilds the element from them. Edits are previewed 500 ms after the
// last one, unchecked; "Apply" and "Done" check the ranges first.

#include "cad2d/text/TextGeometry.h"

#include <QFont>
#include <QString>
#include <QWidget>

class CADDoc;
class QTimer;

namespace Ui {
class CreateTextForm;
}

// The arc layout of a text element, copied whole between the element and the form.
using TextArcSettings = ArcParams;

class CreateTextForm : public QWidget
{
    Q_OBJECT

public:
    CreateTextForm(QWidget* parent, CADDoc* doc);
    ~CreateTextForm() override;
    CreateTextForm(const CreateTextForm&) = delete;
    CreateTextForm& operator=(const CreateTextForm&) = delete;

    // Takes the font and shows its family, bold (weight above 57) and italic. The check boxes are
    // not blocked, so a change of theirs marks the form changed.
    void setFont(const QFont& font);
    // Shows the members in the widgets.
    void setParameters();
    // Reads the widgets into the members; with validate, an out-of-range height or spacing shows
    // the range box and stops the read with false.
    bool readParameters(bool validate);

    Ui::CreateTextForm* ui;
    QTimer* timer = nullptr;

    // The form shows only the two flags; the rest is carried for the command.
    TextArcSettings arc;
    // Bold is weight 75, not bold 50 (Qt 5 weights).
    QFont textFont;
    QString text;
    double fontHeight = 25.4; // mm
    double spacing = 1.0;     // factor: 1.0 shows as 100 %
    int alignment = 0;        // 0 left, 1 centre, 2 right
    bool metric = true;
    bool isChanged = false;

signals:
    void apply(CreateTextForm* form);
    void convertToCurves(bool group);
    void done();
    void changed(CreateTextForm* form);

public slots:
    void setNotChanged();
    void on_apply_clicked();
    void on_cancel_clicked();
    void setChanged();
    void onTimer();
    void on_fontHeight_textChanged(const QString& value);
    void on_text_textChanged(const QString& value);
    void on_fontBox_currentFontChanged(const QFont& font);
    void on_spacing_textChanged(const QString& value);
    void on_bold_stateChanged(int state);
    void on_italics_stateChanged(int state);
    void on_convertToCurves_clicked();
    void on_alignCombo_currentIndexChanged(int index);
    void on_enableArc_stateChanged(int state);
    void on_textOnBottom_stateChanged(int state);

private:
    void takeFontStyle();
    void showFontStyle();
};
