#pragma once
// The docked form of the align command: eleven alignment buttons that act as soon as they are
// pressed down, the reference they align to (the stock or the last selected item), two spacing
// buttons and Ok and Cancel.

#include "forms/transform/AlignTypes.h"

#include <QWidget>

namespace Ui {
class AlignForm;
}

class AlignForm : public QWidget
{
    Q_OBJECT

public:
    explicit AlignForm(QWidget* parent);
    ~AlignForm() override;
    AlignForm(const AlignForm&) = delete;
    AlignForm& operator=(const AlignForm&) = delete;

    void setAlignToStock(bool toStock);
    // One group can only be aligned to the stock.
    void forceAlignToStock();
    // Spacing needs at least three groups.
    void hideSpacing();

    Ui::AlignForm* ui;

signals:
    void done();
    void cancel();
    void doAlign(AlignTypes::ALIGNMENT_TYPE type, bool toStock);
    void doSpace(bool horizontal, bool useLastVector);

public slots:
    void on_done_clicked();
    void on_spaceHor_clicked();
    void on_spaceVertical_clicked();
    void on_cancel_clicked();
};
