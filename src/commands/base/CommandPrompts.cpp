/*
 * Holds the prompts that commands put to the user: the selection check and its error box, the
 * picture file dialog, the length dialog and the collecting of closed outlines from the selection.
 * Lengths come in and go out in millimetres; inputDimension converts them to the document's shown
 * unit only for the text field and the range check. A cancelled length prompt leaves the caller's
 * value as it was.
 */
#include "commands/base/CommandPrompts.h"

#include "commands/base/CadCommandEx.h"
#include "commands/base/CadCommandUtils.h"
#include "commands/base/ImageInput.h"

#include "canvas/CommandWindow.h"
#include "dialogs/toolpaths/SelectionPrompt.h"
#include "document/CADDoc.h"
#include "forms/ExpressionEventFilter.h"
#include "forms/FormFields.h"
#include "shell/QuarvelApp.h"
#include "toolpaths/IToolpath.h"
#include "widgets/DialogRunner.h"

#include "base/Expression.h"
#include "base/require.h"
#include "geom/polyline/Polyline2d.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr double kMmPerInch = 25.4;

// Fixed notation without trailing zeros or a trailing point.
QString trimmedFixed(double value, int decimals)
{
    QString text = formatFixed(value, decimals);
    // Zeros are cut only behind a decimal point, so "100" keeps its own. "152.4000" becomes
    // "152.4", and "1.0000" shrinks to "1." and then to "1".
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}

// Enough digits for the number to read back as itself.
QString plainNumberText(double value)
{
    const double magnitude = std::fabs(value);
    // For 152.4 the logarithm is about 2.18, which gives 3 whole digits and so 14 decimals, 17
    // significant digits in all. Below 1 one whole digit is assumed, which also keeps zero away
    // from log10.
    const int wholeDigits = magnitude >= 1 ? static_cast<int>(std::floor(std::log10(magnitude))) + 1 : 1;
    return trimmedFixed(value, std::max(0, 17 - wholeDigits));
}

int selectedCount(CADDoc* doc, bool closedOnly)
{
    // No document counts as nothing selected, so the toolpath check reports it as an empty
    // selection.
    if (!doc)
        return 0;
    return closedOnly ? doc->selectedClosedCount() : doc->selectionCount();
}

// The main window's error box; without a main window, the running command's window, or the
// forms' box.
void showWindowError(CADDoc* doc, const QString& title, const QString& text)
{
    QuarvelApp* app = doc && doc->app() ? doc->app() : QuarvelApp::instance();
    // The cast gives null both for a missing main window and for one that is not a CommandWindow,
    // so both cases go on to the running command's window.
    auto* window = dynamic_cast<CommandWindow*>(app ? app->mainWindow() : nullptr);
    if (!window) {
        CadCommandEx* running = CadCommandEx::runningCommand();
        window = running ? running->window() : nullptr;
    }
    if (window)
        window->messageBoxError(title, text, nullptr);
    else
        showErrorMessage(nullptr, text, title);
}

} // namespace

void commandprompts::attachLengthFilter(QLineEdit* edit, const std::shared_ptr<ExpressionContext>& context,
                                        bool metric)
{
    installDimensionFilter(edit, context, metric);
}

bool commandprompts::chooseLayer(QWidget* parent, CADDoc* doc, QString& layerId)
{
    return chooseToolpathLayer(parent, doc, layerId);
}

QString commandprompts::openFileName(CommandWindow* window, const QString& caption, const QString& folder,
                                     const QString& filter)
{
    if (window)
        return window->askOpenFileName(caption, folder, filter);
    return QFileDialog::getOpenFileName(nullptr, caption, folder, filter);
}

QString commandprompts::lengthText(double shownValue)
{
    return trimmedFixed(shownValue, 4);
}

bool CadCommandUtils::checkToolpathSelection(CADDoc* doc, bool closedOnly)
{
    if (selectedCount(doc, closedOnly) > 0)
        return true;
    showWindowError(
        doc, QStringLiteral("Error"),
        closedOnly ? QStringLiteral("You must select one or more closed vectors before creating a toolpath.")
                   : QStringLiteral("You must select one or more vectors before creating a toolpath."));
    return false;
}

bool CadCommandUtils::promptForSelection(QWidget* parent, CADDoc* doc, ToolpathSelection& selection,
                                         bool closedOnly)
{
    return askToolpathSelection(parent, doc, selection, closedOnly);
}

QImage CadCommandUtils::openImageFile(CommandWindow* window)
{
    QuarvelApp* app = QuarvelApp::instance();
    const QString path = commandprompts::openFileName(
        window, QCoreApplication::translate("QuarvelWindow", "Open File"), app->lastBackgroundFolder(),
        QStringLiteral("Image files (*.png *jpg *jpeg *bmp);;JPG Files (*.jpg *jpeg);;PNG files (*.png);;BMP "
                       "files (*.bmp)"));
    if (path.isEmpty())
        return QImage();
    // The folder is stored only once the picture has been decoded, so a cancelled or unreadable
    // choice leaves the earlier one in place. Both of those return a null image, and the caller
    // cannot tell them apart.
    const QImage image = imageinput::readImageFile(path);
    if (image.isNull())
        return QImage();
    app->setLastBackgroundFolder(path);
    return image;
}

bool CadCommandUtils::inputDimension(QWidget* parent, CADDoc* doc, const QString& title,
                                     const QString& prompt, double& value, double minimum, double maximum)
{
    VX_REQUIRE(doc != nullptr, "inputDimension needs a document");
    const bool metric = doc->displayMM();
    // Millimetres per shown unit: values are divided by it for display and multiplied by it on the
    // way back. In an inch document 50.8 is shown as 2.
    const double factor = metric ? 1.0 : kMmPerInch;

    QDialog dialog(parent);
    dialog.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dialog);
    auto* promptLabel = new QLabel(prompt, &dialog);
    // Keeps Qt from reading a prompt that looks like markup as rich text.
    promptLabel->setTextFormat(Qt::PlainText);
    layout->addWidget(promptLabel);
    auto* row = new QHBoxLayout;
    auto* edit = new QLineEdit(commandprompts::lengthText(value / factor), &dialog);
    row->addWidget(edit);
    row->addWidget(new QLabel(doc->unitSuffix(), &dialog));
    layout->addLayout(row);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons);
    const std::shared_ptr<ExpressionContext> context = doc->expressionContext();
    commandprompts::attachLengthFilter(edit, context, metric);

    // Kept apart from value, which is written only after the dialog has been accepted.
    double result = value;
    // The captures by reference hold because exec() below keeps this frame alive for as long as
    // the buttons can be pressed.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        double mm = 0;
        std::string error;
        const bool ok = context && context->evaluate(edit->text().trimmed().toStdString(), mm, error);
        // A missing context, a failed evaluation and an infinite or NaN result all end here.
        // Returning without accept() keeps the dialog open, so the entry can be corrected.
        if (!ok || !std::isfinite(mm)) {
            QMessageBox::warning(
                &dialog, QStringLiteral("Error"),
                QString::fromStdString(error.empty() ? std::string("Invalid number") : error),
                QMessageBox::Ok);
            return;
        }
        // The field now holds the plain number in the shown unit, as the forms read it.
        edit->setText(plainNumberText(mm / factor));
        double shown = mm / factor;
        // The limits are sorted and converted to the shown unit here, because the field now holds
        // a number in that unit.
        readNumberInRange(&dialog, edit, shown, prompt, true, std::min(minimum, maximum) / factor,
                          std::max(minimum, maximum) / factor);
        // Raised to the minimum first, then lowered to the maximum, exactly in millimetres.
        result = std::min(std::max(shown * factor, minimum), maximum);
        dialog.accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    if (dialog.exec() != QDialog::Accepted)
        return false;
    value = result;
    return true;
}

// Appends to polylines without clearing it, so the caller decides whether earlier outlines stay.
// An element can add several outlines, one for each closed path; open paths are left out.
void CadCommandEx::selectedGeometry(CADDoc* doc, std::vector<CPolyline2d>& polylines)
{
    if (!doc)
        return;
    for (const CADDoc::ElementPtr& element : doc->selectedElements()) {
        const ElementGeometryPtr geometry = element ? element->geometry() : nullptr;
        if (!geometry)
            continue;
        for (int i = 0; i < geometry->pathCount(); ++i) {
            bool closed = false;
            // polyline() reports through closed whether path i is closed, so the flag can be
            // tested only after this call.
            CPolyline2d outline = geometry->polyline(i, closed);
            if (closed)
                polylines.push_back(std::move(outline));
        }
    }
}
