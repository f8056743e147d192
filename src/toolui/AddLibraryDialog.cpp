/*
 * Collects a name, machine and material and turns them into a library file name. Each change of an
 * input reruns validateNewLibrary(), which stops at the first fault and shows it, or clears the
 * label. After the modal run libraryFileName() repeats the checks, so a caller gets either a
 * usable name or an empty text.
 */
#include "toolui/AddLibraryDialog.h"

#include "ui_AddLibraryDialog.h"

#include "shell/QuarvelApp.h"
#include "tools/ToolDatabase.h"
#include "tools/ToolLibrary2.h"

#include <QDir>
#include <QFileInfo>

namespace {

void fillCombo(QComboBox* combo, const QStringList& items, const QString& suggestion)
{
    combo->addItems(items);
    // Without a suggestion the combo stays on its first item, which Qt selects when items enter an
    // empty combo.
    if (!suggestion.isEmpty())
        combo->setCurrentText(suggestion);
}

// Each input becomes a part of a file name: a separator or a control character would let it name
// a file elsewhere (or one no listing shows), whether typed or taken from a foreign library's cell.
bool isPlainNamePart(const QString& text)
{
    // An empty text passes, which is why the caller tests for emptiness first.
    for (const QChar c : text) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

} // namespace

AddLibraryDialog::AddLibraryDialog(QWidget* parent, const QString& name, const QString& machine,
                                   const QString& material)
    : QDialog(parent), m_ui(std::make_unique<Ui::AddLibraryDialog>())
{
    m_ui->setupUi(this);
    if (!name.isEmpty())
        m_ui->nameLineEdit->setText(name);
    const ToolDatabase& database = *QuarvelApp::instance()->tools();
    fillCombo(m_ui->materialComboBox, database.materials, material);
    fillCombo(m_ui->machineComboBox, database.machines, machine);
    m_toolsFolder = QuarvelApp::instance()->toolsFolder();

    // Connected after the inputs are filled, so that no check runs before m_toolsFolder is set.
    connect(m_ui->nameLineEdit, &QLineEdit::textChanged, this, &AddLibraryDialog::validateNewLibrary);
    connect(m_ui->machineComboBox, &QComboBox::currentTextChanged, this,
            &AddLibraryDialog::validateNewLibrary);
    connect(m_ui->materialComboBox, &QComboBox::currentTextChanged, this,
            &AddLibraryDialog::validateNewLibrary);
    // Nothing has signalled yet, so the starting values need this explicit check.
    validateNewLibrary();
}

AddLibraryDialog::~AddLibraryDialog() = default;

QString AddLibraryDialog::getLibraryFileName(QWidget* parent, const QString& name, const QString& machine,
                                             const QString& material)
{
    AddLibraryDialog dialog(parent, name, machine, material);
    dialog.exec();
    return dialog.libraryFileName();
}

bool AddLibraryDialog::validateNewLibrary()
{
    // Local copies, because makeFileName() takes its arguments by non-const reference; the widgets
    // keep what the user typed.
    QString name = m_ui->nameLineEdit->text();
    QString machine = m_ui->machineComboBox->currentText();
    QString material = m_ui->materialComboBox->currentText();
    auto refuse = [this](const char* text) {
        m_ui->errorLabel->setText(QString::fromLatin1(text));
        return false;
    };
    if (name.isEmpty())
        return refuse("ERROR: Empty 'Name' field");
    if (machine.isEmpty())
        return refuse("ERROR: Empty 'Machine' field");
    if (material.isEmpty())
        return refuse("ERROR: Empty 'Material' field");
    if (!isPlainNamePart(name))
        return refuse("ERROR: Invalid 'Name' field");
    if (!isPlainNamePart(machine))
        return refuse("ERROR: Invalid 'Machine' field");
    if (!isPlainNamePart(material))
        return refuse("ERROR: Invalid 'Material' field");

    // Stored before the remaining checks, so after a refusal m_fileName may hold a refused name
    // and must be read through libraryFileName().
    m_fileName = ToolLibrary2::makeFileName(name, machine, material);
    // The database passes over names starting with "~" or "!": such a library would be written
    // and never seen again.
    if (m_fileName.startsWith(QLatin1Char('~')) || m_fileName.startsWith(QLatin1Char('!')))
        return refuse("ERROR: Invalid 'Name' field");
    const QDir folder(m_toolsFolder);
    const QString path = folder.filePath(m_fileName);
    // QDir::filePath() returns an absolute name unchanged, so the resulting parent folder is
    // compared with the tools folder. Cleaning both paths keeps a mere difference in spelling from
    // counting.
    if (QDir::cleanPath(QFileInfo(path).absolutePath()) != QDir::cleanPath(folder.absolutePath()))
        return refuse("ERROR: Invalid 'Name' field");
    // An existing file is refused here because the caller goes on to save under this name.
    if (QFileInfo::exists(path))
        return refuse("ERROR: Library Name Exists.");
    m_ui->errorLabel->clear();
    return true;
}

QString AddLibraryDialog::libraryFileName()
{
    // Acceptance alone does not prove the input valid, and a file of that name may have appeared
    // since the last check. Cancelled and invalid input both give an empty text.
    if (result() != QDialog::Accepted || !validateNewLibrary())
        return QString();
    return m_fileName;
}
