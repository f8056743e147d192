#pragma once
// The docked form of the move commands: the selection is moved so that one point of its bounding
// rectangle (the anchor) lands on the typed coordinates. The form keeps its values in public
// members for its command and never touches the document.

#include <QWidget>

class CADDoc;

namespace Ui {
class MoveForm;
}

class MoveForm : public QWidget
{
    Q_OBJECT

public:
    // Which point of the bounding rectangle x and y describe.
    enum Anchor
    {
        Centre = 0,
        TopLeft = 1,
        TopRight = 2,
        BottomRight = 3,
        BottomLeft = 4
    };

    MoveForm(QWidget* parent, CADDoc* doc);
    ~MoveForm() override;
    MoveForm(const MoveForm&) = delete;
    MoveForm& operator=(const MoveForm&) = delete;

    // Shows x and y in the display units and checks the anchor's button.
    void showPosition();

    Ui::MoveForm* ui;
    // Left unset until the command sets them; the fields stay empty until showPosition.
    int anchor = -1;
    double x = 0.0;
    double y = 0.0;
    bool metric = true;
    bool changed = false;

signals:
    void anchorChanged();
    void apply();
    void done();

public slots:
    void on_done_clicked();
    // Reads X, then Y; emits apply when both are in range.
    void on_apply_clicked();
    void on_nw_clicked(bool checked);
    void on_ne_clicked(bool checked);
    void on_cen_clicked(bool checked);
    void on_sw_clicked(bool checked);
    void on_se_clicked(bool checked);
    void setChanged();

private:
    void chooseAnchor(int value);
};
