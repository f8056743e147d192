/*
 * Offers three targets as radio buttons and keeps the accepted one in a function-level static
 * shared by all instances. The constructor reads that static, and only accepting writes it, so a
 * cancelled dialog does not change what the next one starts with.
 */
#include "dialogs/gcode/SaveGcodeDialog.h"

#include "ui_SaveGcodeDialog.h"

namespace {

// Returns a reference, so callers can assign through it to change the stored choice.
int& remembered()
{
    static int choice = SaveGcodeDialog::ThisFile;
    return choice;
}

} // namespace

SaveGcodeDialog::SaveGcodeDialog(QWidget* parent) : QDialog(parent), ui(new Ui::SaveGcodeDialog)
{
    ui->setupUi(this);
    m_choice = remembered();
    // Exclusive buttons cannot all be unchecked one by one.
    ui->thisFile->setAutoExclusive(false);
    ui->newFile->setAutoExclusive(false);
    ui->gcodeFile->setAutoExclusive(false);
    ui->thisFile->setChecked(m_choice == ThisFile);
    ui->newFile->setChecked(m_choice == NewFile);
    ui->gcodeFile->setChecked(m_choice == GcodeFile);
    ui->thisFile->setAutoExclusive(true);
    ui->newFile->setAutoExclusive(true);
    ui->gcodeFile->setAutoExclusive(true);
}

SaveGcodeDialog::~SaveGcodeDialog()
{
    delete ui;
}

int SaveGcodeDialog::rememberedChoice()
{
    return remembered();
}

void SaveGcodeDialog::resetRememberedChoice()
{
    remembered() = ThisFile;
}

void SaveGcodeDialog::on_buttonBox_accepted()
{
    // With neither of the other two buttons checked, the result falls back to ThisFile.
    m_choice = ui->newFile->isChecked() ? NewFile : ui->gcodeFile->isChecked() ? GcodeFile : ThisFile;
    remembered() = m_choice;
    accept();
}

void SaveGcodeDialog::on_buttonBox_rejected()
{
    reject();
}
