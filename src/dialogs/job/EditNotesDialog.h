#pragma once
// "Edit File Notes": the notes of a design file and whether they show when it opens. The notes
// are plain text both ways: a note that looks like HTML is shown as written, never rendered.

#include <QDialog>
#include <QString>

namespace Ui {
class EditNotesDialog;
}

class EditNotesDialog : public QDialog
{
    Q_OBJECT

public:
    explicit EditNotesDialog(QWidget* parent);
    ~EditNotesDialog() override;
    EditNotesDialog(const EditNotesDialog&) = delete;
    EditNotesDialog& operator=(const EditNotesDialog&) = delete;

    void setValues(const QString& notes, bool showOnLoad);
    // Unedited notes come back exactly as given, whatever the text field would make of them.
    QString notes() const;
    bool showOnLoad() const;

    Ui::EditNotesDialog* ui;

private slots:
    void on_buttonBox_accepted();
    void on_buttonBox_rejected();

private:
    QString m_given;
};
