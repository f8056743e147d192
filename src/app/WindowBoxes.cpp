/*
 * Supplies the real dialogs and outside effects and routes calls to them. A caller uses the show,
 * ask, save, launch and open methods; these pick the object's own function when it is set, else
 * the one in a shared set built once by real(). Saving takes a path of its own so that its failure
 * is reported through the object that was asked. The real message boxes and file dialogs block
 * until the user answers.
 */
#include "app/WindowBoxes.h"

#include "canvas/CommandWindow.h"
#include "dialogs/gcode/PostProcessorDialog.h"
#include "docfile/DocumentSave.h"
#include "toolui/SpeedFeedDialog.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QLabel>
#include <QProcess>
#include <QUrl>

namespace {

const char* const kPlainBoxStyle = "QLabel{min-width: 300px;}";
const char* const kErrorBoxStyle = "QBotton{margin-top: 20px;} QLabel{min-width: 300px;} "
                                   "QLabel#qt_msgboxex_icon_label{max-width: 250px; min-width: 100px;}";

// Titles are the program's own; messages carry paths and outside text, which must never be read
// as markup.
int execBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
            QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton,
            const char* style)
{
    QMessageBox box(parent);
    box.setIcon(icon);
    box.setWindowTitle(title);
    box.setTextFormat(Qt::PlainText);
    box.setText(title);
    box.setInformativeText(text);
    // setTextFormat above covers only the main label. Qt creates the informative label inside
    // setInformativeText, so this search by Qt's internal name has to come after it; when nothing
    // is found, the label keeps its own format.
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
    box.setStandardButtons(buttons);
    box.setDefaultButton(defaultButton);
    box.setStyleSheet(QString::fromLatin1(style));
    return box.exec();
}

// The window that shows DOC parents the design file's dialogs.
bool saveThroughDocumentFile(const WindowBoxes& boxes, CADDoc* doc, const QString& path)
{
    QWidget* window = nullptr;
    // The cast gives null for top-level widgets that are not command windows. If several show the
    // document the last one found wins; if none does, window stays null and the dialogs have no
    // parent.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* candidate = dynamic_cast<CommandWindow*>(widget);
        if (candidate && candidate->document() == doc)
            window = widget;
    }
    QString message;
    const bool saved = DocWriters::saveDocument(window, doc, path, true, message);
    // The close path shows only a failure; the G-code notes are for the save command.
    if (!saved)
        boxes.showError(window, QObject::tr("Error"), message);
    return saved;
}

const WindowBoxes& realBoxes()
{
    // Built on first use and kept until the program ends, so references into it stay valid between
    // calls.
    static const WindowBoxes boxes = WindowBoxes::real();
    return boxes;
}

// An empty member of the boxes in use falls back on the real one.
template <typename Member> const Member& use(const WindowBoxes& boxes, Member WindowBoxes::*member)
{
    // Both arms are const lvalues of the same type, so the result refers to a stored function and
    // not to a temporary copy. It is valid only while boxes lives.
    return boxes.*member ? boxes.*member : realBoxes().*member;
}

} // namespace

WindowBoxes WindowBoxes::real()
{
    WindowBoxes boxes;
    boxes.error = [](QWidget* parent, const QString& title, const QString& text) {
        execBox(parent, QMessageBox::Warning, title, text, QMessageBox::Ok, QMessageBox::Ok, kErrorBoxStyle);
    };
    boxes.message = [](QWidget* parent, const QString& title, const QString& text) {
        execBox(parent, QMessageBox::NoIcon, title, text, QMessageBox::Ok, QMessageBox::Ok, kPlainBoxStyle);
    };
    // Yes is the default button, so Enter agrees; Escape or closing the box counts as No and gives
    // false.
    boxes.question = [](QWidget* parent, const QString& title, const QString& text) {
        return execBox(parent, QMessageBox::NoIcon, title, text, QMessageBox::Yes | QMessageBox::No,
                       QMessageBox::Yes, kPlainBoxStyle) == QMessageBox::Yes;
    };
    boxes.saveChanges = [](QWidget* parent, const QString& text, const QString& informativeText) {
        QMessageBox box(parent);
        box.setText(text);
        box.setInformativeText(informativeText);
        box.setStandardButtons(QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Save);
        return static_cast<QMessageBox::StandardButton>(box.exec());
    };
    // folder may also be a full file name: the dialog then opens in its directory with the name
    // filled in, as the screenshots do after a first save.
    boxes.saveFileName = [](QWidget* parent, const QString& caption, const QString& folder,
                            const QString& filter) {
        return QFileDialog::getSaveFileName(parent, caption, folder, filter);
    };
    boxes.openFileName = [](QWidget* parent, const QString& caption, const QString& folder,
                            const QString& filter) {
        return QFileDialog::getOpenFileName(parent, caption, folder, filter);
    };
    // This copies the function as it is now, so it must follow the assignment above, and replacing
    // saveFileName later leaves exportFileName alone.
    boxes.exportFileName = boxes.saveFileName;
    boxes.choosePostProcessor = &selectPostProcessorDialog;
    // The document is not used; only a selection of exactly 1 asks for choosing, so 0 and 2 both
    // pass false.
    boxes.chooseTool = [](QWidget* parent, CADDoc*, int selection) {
        return selectToolDialog(parent, selection == 1);
    };
    boxes.richMessage = [](QWidget* parent, const QString& title, const QString& html) {
        QMessageBox box(parent);
        box.setWindowTitle(title);
        box.setTextFormat(Qt::RichText);
        box.setText(html);
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
    };
    // realBoxes() may be called only when the lambda runs: calling it while real() is still
    // filling that static would re-enter its initialization.
    boxes.saveDocument = [](CADDoc* doc, const QString& path) {
        return saveThroughDocumentFile(realBoxes(), doc, path);
    };
    // pid may be null when the caller does not need the id.
    boxes.launchProcess = [](const QString& program, qint64* pid) {
        return QProcess::startDetached(program, QStringList(), QString(), pid);
    };
    boxes.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return boxes;
}

void WindowBoxes::showError(QWidget* parent, const QString& title, const QString& text) const
{
    use(*this, &WindowBoxes::error)(parent, title, text);
}

void WindowBoxes::showMessage(QWidget* parent, const QString& title, const QString& text) const
{
    use(*this, &WindowBoxes::message)(parent, title, text);
}

bool WindowBoxes::askQuestion(QWidget* parent, const QString& title, const QString& text) const
{
    return use(*this, &WindowBoxes::question)(parent, title, text);
}

QMessageBox::StandardButton WindowBoxes::askSaveChanges(QWidget* parent, const QString& text,
                                                        const QString& informativeText) const
{
    return use(*this, &WindowBoxes::saveChanges)(parent, text, informativeText);
}

QString WindowBoxes::askSaveFileName(QWidget* parent, const QString& caption, const QString& folder,
                                     const QString& filter) const
{
    return use(*this, &WindowBoxes::saveFileName)(parent, caption, folder, filter);
}

QString WindowBoxes::askOpenFileName(QWidget* parent, const QString& caption, const QString& folder,
                                     const QString& filter) const
{
    return use(*this, &WindowBoxes::openFileName)(parent, caption, folder, filter);
}

QString WindowBoxes::askExportFileName(QWidget* parent, const QString& caption, const QString& folder,
                                       const QString& filter) const
{
    return use(*this, &WindowBoxes::exportFileName)(parent, caption, folder, filter);
}

int WindowBoxes::askPostProcessor(QWidget* parent, const std::vector<PostProcessorEntry>& posts, bool& metric,
                                  int preselected) const
{
    return use(*this, &WindowBoxes::choosePostProcessor)(parent, posts, metric, preselected);
}

std::shared_ptr<qvTool> WindowBoxes::askTool(QWidget* parent, CADDoc* doc, int selection) const
{
    return use(*this, &WindowBoxes::chooseTool)(parent, doc, selection);
}

void WindowBoxes::showRichMessage(QWidget* parent, const QString& title, const QString& html) const
{
    use(*this, &WindowBoxes::richMessage)(parent, title, html);
}

bool WindowBoxes::save(CADDoc* doc, const QString& path) const
{
    // The fallback does not go through use(), because the real saveDocument reports through the
    // shared real boxes. Passing this object instead keeps its own error member in play: with only
    // error set, a failed save calls that function and opens no real error box.
    return saveDocument ? saveDocument(doc, path) : saveThroughDocumentFile(*this, doc, path);
}

bool WindowBoxes::launch(const QString& program, qint64* pid) const
{
    return use(*this, &WindowBoxes::launchProcess)(program, pid);
}

bool WindowBoxes::open(const QUrl& url) const
{
    return use(*this, &WindowBoxes::openUrl)(url);
}
