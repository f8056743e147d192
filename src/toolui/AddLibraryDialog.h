#pragma once
// "Create New Library": asks for a user library's name, machine and material, checks them while
// the user types and gives the file name the library will have in the tools folder. It creates
// no file itself.

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class AddLibraryDialog;
}

class AddLibraryDialog : public QDialog
{
    Q_OBJECT
public:
    // Empty suggestions leave the name "User" and the first known machine and material.
    AddLibraryDialog(QWidget* parent, const QString& name, const QString& machine, const QString& material);
    ~AddLibraryDialog() override;

    // Runs the dialog modally: the new library's file name when the user confirmed valid input,
    // else an empty text.
    static QString getLibraryFileName(QWidget* parent, const QString& name, const QString& machine,
                                      const QString& material);

    // Checks the three inputs and shows the first fault in errorLabel; keeps the file name once
    // all three are non-empty.
    bool validateNewLibrary();
    // The file name of a valid input after the dialog was accepted; empty otherwise.
    QString libraryFileName();

private:
    std::unique_ptr<Ui::AddLibraryDialog> m_ui;
    QString m_fileName;
    QString m_toolsFolder;
};
