#pragma once
// The docked form of the boolean command: one of six operations, chosen by picture buttons that
// exclude each other, whether the originals stay and whether the result is grouped. The
// operation signals carry no value: the signal names the operation.

#include <QWidget>

class QPushButton;

namespace Ui {
class BooleanForm;
}

class BooleanForm : public QWidget
{
    Q_OBJECT

public:
    explicit BooleanForm(QWidget* parent);
    ~BooleanForm() override;
    BooleanForm(const BooleanForm&) = delete;
    BooleanForm& operator=(const BooleanForm&) = delete;

    bool keepOriginal() const;
    bool groupOutput() const;

    // Each checks its button, unchecks the others and emits the button's signal, also while the
    // button is hidden.
    void selectUnion();
    void selectIntersect();
    void selectSubtract();
    void selectWeld();
    // Union and intersection are offered for two groups only.
    void hideUnionIntersect();

    Ui::BooleanForm* ui;

signals:
    void done(bool accepted);
    void unionClicked();
    void subtractClicked();
    void subtract2Clicked();
    void intersectClicked();
    void weldClicked();
    void smartWeldClicked();

public slots:
    void on_buttonBox_accepted();
    void on_buttonBox_rejected();
    void on_union_2_clicked();
    void on_subtract_clicked();
    void on_intersect_clicked();
    void on_weld_clicked();
    void on_smartWeld_clicked();
    void on_subtract2_clicked();

private:
    // Unchecks every operation button but the one given; its own state is left alone, so a click
    // on the checked button leaves none checked.
    void uncheckOthers(QPushButton* keep);
};
