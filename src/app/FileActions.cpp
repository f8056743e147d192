/*
 * Builds the File menu's actions and carries out those that are not dispatcher commands. Opening
 * from the dialog, a recent entry or a file address all ends in openFile, which refuses while a
 * command is active, sends a DXF through its import command and gives other files to the loader.
 * The recent list lives in memory, and updateRecentFileActions brings both the settings and the
 * menu in line with it, so a change to the list has to be followed by that call. Work that would
 * replace the design first passes the frame's save prompt.
 */
#include "app/FileActions.h"

#include "app/CommandDispatcher.h"
#include "app/WindowAction.h"
#include "app/WindowBoxes.h"
#include "app/WindowFrame.h"
#include "canvas/CommandWindow.h"
#include "commands/base/CadCommandEx.h"
#include "dialogs/ExportSvgDialog.h"
#include "docfile/DocLoaders.h"
#include "docfile/DocWriters.h"
#include "document/CADDoc.h"
#include "shell/QuarvelApp.h"
#include "widgets/DialogRunner.h"

#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QFileInfo>
#include <QMenu>
#include <QSettings>
#include <QUrl>

// The actions' handlers capture this object, so it has to live as long as they can be triggered.
FileActions::FileActions(CommandWindow* window, CommandDispatcher& commands, WindowFrame& frame,
                         const WindowBoxes& boxes)
    : m_window(window), m_commands(commands), m_frame(frame), m_boxes(boxes),
      m_menu(new QMenu(QObject::tr("Recent Files..."), window->widget()))
{
    // Only the list is read here; the menu has no entries until updateRecentFileActions runs.
    m_recentFiles = QuarvelApp::instance()->settings()->value("recentFiles").toStringList();
    QWidget* owner = window->widget();
    m_new = windowAction(owner, QObject::tr("&New"), QKeySequence::New, QObject::tr("Create a new file"),
                         ":/images/new.png", [this] { newFile(); });
    m_newWindow = windowAction(owner, QObject::tr("New &Window"), {}, QObject::tr("Create a new window"),
                               ":/images/new.png", [this] { newWindow(); });
    m_open = windowAction(owner, QObject::tr("&Open..."), QKeySequence::Open,
                          QObject::tr("Open an existing file"), ":/images/open.png", [this] { open(); });
    m_save = commands.commandAction(QObject::tr("&Save"), "SaveQvdV7", QKeySequence::Save,
                                    QObject::tr("Save the document to disk"));
    m_save->setIcon(QIcon(QStringLiteral(":/images/save.png")));
    m_saveAs = commands.commandAction(QObject::tr("Save &As..."), "SaveAsQvdV7", QKeySequence::SaveAs,
                                      QObject::tr("Save the document under a new name"));
    m_print = commands.commandAction(QObject::tr("Print"), "Print", QKeySequence::Print,
                                     QObject::tr("Print Design"));
    m_exportSvg = windowAction(owner, QObject::tr("Export SVG..."), {},
                               QObject::tr("Save the document as an SVG"), nullptr, [this] { saveSvg(); });
    m_exportPng = commands.commandAction(QObject::tr("Export PNG..."), "SaveModelAsImage", {},
                                         QObject::tr("Save the document as an PNG"));
    m_exit = windowAction(owner, QObject::tr("E&xit"), QKeySequence::Quit,
                          QObject::tr("Exit the application"), nullptr, [this] { exit(); });
}

void FileActions::fillMenu(QMenu* menu) const
{
    menu->addActions({m_new, m_newWindow, m_open, m_save, m_saveAs, m_exportSvg});
    menu->addSeparator();
    menu->addAction(m_exportPng);
    menu->addSeparator();
    menu->addAction(m_print);
    menu->addMenu(m_menu);
    menu->addAction(m_exit);
}

void FileActions::exit()
{
    // The geometry is stored before closing starts, while the window still has it. A window may
    // still refuse to close.
    m_frame.saveSizeAndPos();
    QApplication::closeAllWindows();
}

void FileActions::newFile()
{
    // When maybeSave returns false the current design stays untouched, calculations included.
    if (!m_frame.maybeSave())
        return;
    CADDoc* document = m_window->document();
    // Toolpath calculations are cancelled before the document they belong to is emptied.
    document->toolpathManager().cancelAll();
    document->newDocument();
}

void FileActions::newWindow()
{
    const QString program = QCoreApplication::applicationFilePath();
    qint64 pid = 0;
    // The new window is a separate process, so it shares no document or state in memory with this
    // one.
    if (m_boxes.launch(program, &pid))
        qDebug() << "Launched new process with PID:" << pid;
    else
        m_boxes.showError(nullptr, QObject::tr("Error"), QObject::tr("Failed to launch new window"));
}

// The save prompt comes before the file dialog, which is why openFile is then called with false:
// the user would otherwise be asked twice. For a DXF the recent entry is added here, since
// openFile returns from that branch before its own addRecentFile. For other files the path is
// added twice, which leaves one entry because adding removes duplicates first.
void FileActions::open()
{
    if (!m_frame.maybeSave())
        return;
    const QString path = m_boxes.askOpenFileName(
        m_window->widget(), QObject::tr("Open File"), QuarvelApp::instance()->lastFolder(),
        QObject::tr(
            "All Quarvel files (*.qvd *dxf *svg);;Quarvel files (*.qvd);;DXF files (*.dxf);;SVG files "
            "(*.svg)"));
    if (path.isEmpty())
        return;
    // Only a file that opened is worth offering again.
    if (openFile(path, false))
        addRecentFile(path);
}

bool FileActions::openFile(const QString& path, bool savePrompt)
{
    if (savePrompt && !m_frame.maybeSave())
        return false;
    if (CadCommandEx::isAnyCommandRunning(true)) {
        m_boxes.showMessage(nullptr, QObject::tr("Error"),
                            QObject::tr("Cannot open a new file while a command is active."));
        return false;
    }
    const QFileInfo info(path);
    if (!info.exists()) {
        m_boxes.showMessage(nullptr, QObject::tr("Error"),
                            QObject::tr("The selected file no longer exists: \n\n") + path);
        // A path that has vanished is dropped from the list and the menu, so it is not offered
        // again. removeAll does nothing when the path was never listed.
        m_recentFiles.removeAll(path);
        updateRecentFileActions();
        return false;
    }
    CADDoc* document = m_window->document();
    if (document->toolpathManager().isCalculating())
        document->toolpathManager().cancelAll();
    // Stored before loading, so the next dialog starts in this folder even if the file then fails
    // to load.
    QuarvelApp::instance()->setLastFolder(info.absolutePath());

    // The test has no dot and ignores case, so "plan.DXF" matches. The import command does the
    // loading, and neither the recent list nor the open vector check below is reached.
    if (path.endsWith(QLatin1String("dxf"), Qt::CaseInsensitive))
        return m_commands.run(QStringLiteral("ImportDXF"), QStringList{path}).status != CommandResult::Error;

    // The loader has told the user why; a second box would only repeat it.
    if (!DocLoaders::openFile(m_window, document, path))
        return false;
    addRecentFile(path);
    const int selected = document->selectionCount();
    const int selectedClosed = document->selectedClosedCount();
    const int open = document->openVectorCount();
    // Two ways to find open vectors: a selection whose closed count falls short, or open vectors
    // counted in the document. With 3 selected and 2 of them closed, 3 != 2 gives the warning;
    // with nothing selected only the document's count decides.
    const bool openVectors = (selected > 0 && selected != selectedClosed) || open > 0;
    // A design of the program's own was checked when it was made.
    if (openVectors && !path.endsWith(QLatin1String(".qvd"), Qt::CaseInsensitive)) {
        m_boxes.showMessage(
            nullptr, QObject::tr("Import Warning"),
            QObject::tr("The imported file contains open vectors, which are not suitable for "
                        "use with V-carve and Pocket toolpaths.\n\nUse the Join command to try "
                        "to close/merge these vectors."));
    }
    return true;
}

QString FileActions::askSaveFileName(const QString& caption, const QString& folder, const QString& filter)
{
    return m_boxes.askSaveFileName(m_window->widget(), caption, folder, filter);
}

void FileActions::addRecentFile(const QString& path)
{
    // Removing first moves a known path to the front instead of listing it twice.
    m_recentFiles.removeAll(path);
    m_recentFiles.prepend(path);
    updateRecentFileActions();
}

void FileActions::updateRecentFileActions()
{
    // The oldest entries sit at the end, so they go first. Six paths with a limit of five lose
    // one; a longer stored list is cut down the same way.
    while (m_recentFiles.size() > kRecentFileLimit)
        m_recentFiles.removeLast();
    QuarvelApp::instance()->settings()->setValue("recentFiles", m_recentFiles);
    m_menu->clear();
    m_menu->setEnabled(!m_recentFiles.isEmpty());
    for (const QString& path : m_recentFiles) {
        QAction* action = m_menu->addAction(QFileInfo(path).fileName());
        // The handler keeps its own copy of the path, because the list it came from is rewritten
        // when a file opens. It passes true, as nothing has asked about unsaved changes yet.
        QObject::connect(action, &QAction::triggered, m_menu, [this, path] { openFile(path, true); });
    }
}

void FileActions::saveSvg()
{
    CADDoc* document = m_window->document();
    // The dialog has to outlive its own closing, since its scope is read when the file is written.
    // Each way out therefore ends in deleteLater.
    auto* dialog = new ExportSvgDialog(m_window->widget(), document);
    if (dialogrunner::runModal(dialog) != QDialog::Accepted) {
        dialog->deleteLater();
        return;
    }
    QuarvelApp* app = QuarvelApp::instance();
    const QString path =
        m_boxes.askExportFileName(m_window->widget(), QObject::tr("Save SVG As"), app->lastFolder(),
                                  QObject::tr("Scalable Vector Graphic (*.svg)"));
    if (path.isEmpty()) {
        dialog->deleteLater();
        return;
    }
    app->setLastFolder(QFileInfo(path).absolutePath());
    int count = 0;
    if (!DocWriters::saveSvgFile(document, path, dialog->scope, count)) {
        // The count left by the writer picks the message: above zero there was something to write
        // and saving failed, while zero means there were no vectors to export.
        m_boxes.showMessage(nullptr, QObject::tr("Export SVG"),
                            count > 0 ? QObject::tr("The file could not be saved")
                                      : QObject::tr("Export failed, no vectors to save."));
    }
    dialog->deleteLater();
}

QString FileActions::getImageFilename()
{
    return m_boxes.askOpenFileName(
        m_window->widget(), QObject::tr("Open File"), QuarvelApp::instance()->lastFolder(),
        QObject::tr("Image files (*.png *jpg *bmp);;JPG Files (*.jpg *jpeg);;PNG files "
                    "(*.png);;BMP files (*.bmp)"));
}

void FileActions::handleCustomUrl(const QString& url)
{
    // toLocalFile turns the address into a plain path, decoding escapes such as %20 to a space,
    // which openFile needs for its existence check.
    if (url.startsWith(QLatin1String("file://")))
        openFile(QUrl(url).toLocalFile(), true);
}
