/*
 * Shows the tool libraries as a tree of libraries, type groups and tools, where the user can
 * filter, inspect, edit and, in selection mode, choose a tool. Tree items share their records with
 * the application's database, so edits act on live objects. Changes to tools follow one pattern:
 * alter the record in memory, call saveLibrary(), and take the change back if writing fails. The
 * tree's current item drives the buttons, the information panel and m_chosenTool. Deleted rows are
 * hidden rather than destroyed.
 */
#include "toolui/SpeedFeedDialog.h"

#include "ui_SpeedFeedDialog.h"

#include "forms/FormFields.h"
#include "shell/QuarvelApp.h"
#include "tools/ToolDatabase.h"
#include "tools/ToolLibrary2.h"
#include "tools/qvTool.h"
#include "toolui/AddLibraryDialog.h"
#include "toolui/ToolDialog.h"
#include "toolui/ToolTreeItems.h"
#include "widgets/DialogRunner.h"

#include "base/logging.h"

#include <QDir>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QShortcut>
#include <QUrl>

namespace {

// Both the label of the first combo entry and the marker for no filter, recognised by its text.
const QString kAll = QStringLiteral("All");

// An image that cannot be loaded gives an empty icon, not an error.
QIcon iconFromImage(const QString& path)
{
    return QIcon(QPixmap::fromImage(QImage(path)));
}

// The text after "All" in a filter combo; "All" itself turns the filter off.
QString filterText(const QString& comboText)
{
    return comboText == kAll ? QString() : comboText;
}

// Both conditions matter: a user library made for "Any" is still filtered by its literal machine
// and material names.
bool isShownUnderEveryFilter(const ToolLibrary2& library)
{
    return library.readOnly && library.machines.contains(QStringLiteral("Any")) &&
           library.material == QStringLiteral("Any");
}

} // namespace

SpeedFeedDialog::SpeedFeedDialog(QWidget* parent, bool selectionMode)
    : QDialog(parent), m_ui(std::make_unique<Ui::SpeedFeedDialog>()), m_selectionMode(selectionMode)
{
    QuarvelApp* app = QuarvelApp::instance();
    QString savedMachine;
    QString savedMaterial;
    // Both saved names are read before the combos are touched. Restoring the material below runs
    // filterLibraries(), which stores the filter with the machine still at "All" and would
    // overwrite a saved machine not yet read.
    app->lastFilter(savedMachine, savedMaterial);

    m_lockIcon = iconFromImage(QStringLiteral(":/qml/icons/lock.png"));
    m_userIcon = iconFromImage(QStringLiteral(":/qml/icons/user.png"));

    auto* undo = new QShortcut(QKeySequence(tr("Ctrl+Z", "File|Open")), this);
    undo->setContext(Qt::WindowShortcut);
    connect(undo, &QShortcut::activated,
            [] { vx::LogInfo("QuarvelWindow::selectToolDialog --> QShortcut::activated() "); });

    m_ui->setupUi(this);
    m_ui->treeWidget->setColumnCount(1);

    const ToolDatabase& database = *app->tools();
    for (const std::shared_ptr<ToolLibrary2>& library : database)
        addLibraryItem(library);

    // "All" takes index 0, so a database entry sits one place further on in the combo: the
    // material at index 1 is combo item 2. The restoring code below adds 1 for this reason.
    m_ui->materialComboBox->addItem(kAll);
    m_ui->materialComboBox->addItems(database.materials);
    m_ui->machineComboBox->addItem(kAll);
    m_ui->machineComboBox->addItems(database.machines);
    // Set by hand because the slots are not connected yet and have not seen the initial selection.
    m_machineFilter = filterText(m_ui->machineComboBox->currentText());
    m_materialFilter = filterText(m_ui->materialComboBox->currentText());

    // Connected before the saved choices are restored, so that restoring one filters the tree. If
    // both combos stay at "All" no signal comes, and the tree is already fully visible.
    connect(m_ui->machineComboBox, &QComboBox::currentTextChanged, this,
            &SpeedFeedDialog::machineFilterChanged);
    connect(m_ui->materialComboBox, &QComboBox::currentTextChanged, this,
            &SpeedFeedDialog::materialFilterChanged);

    // A saved name the database no longer knows leaves its combo at "All".
    if (!savedMaterial.isEmpty() && database.materials.contains(savedMaterial))
        m_ui->materialComboBox->setCurrentIndex(database.materials.indexOf(savedMaterial) + 1);
    if (!savedMachine.isEmpty() && database.machines.contains(savedMachine))
        m_ui->machineComboBox->setCurrentIndex(database.machines.indexOf(savedMachine) + 1);

    connect(m_ui->newLibraryButton, &QPushButton::clicked, this, &SpeedFeedDialog::newLibrary);
    connect(m_ui->duplicateLibraryButton, &QPushButton::clicked, this, &SpeedFeedDialog::duplicateLibrary);
    connect(m_ui->deleteLibraryButton, &QPushButton::clicked, this, &SpeedFeedDialog::deleteLibrary);
    connect(m_ui->editToolButton, &QPushButton::clicked, this, &SpeedFeedDialog::editTool);
    connect(m_ui->treeWidget, &QWidget::customContextMenuRequested, this, &SpeedFeedDialog::showContextMenu);
    // Following the current item rather than clicks keeps the panel and buttons right for keyboard
    // moves and for changes made by code as well.
    connect(m_ui->treeWidget, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { itemActivated(current); });
    connect(m_ui->treeWidget, &QTreeWidget::itemDoubleClicked, this, &SpeedFeedDialog::itemDoubleClicked);
    connect(m_ui->selectButton, &QPushButton::clicked, this, &SpeedFeedDialog::selectCurrentTool);
}

SpeedFeedDialog::~SpeedFeedDialog() = default;

// Browsing alone sets m_chosenTool, so it counts only if the dialog was accepted. The application
// remembers a copy as the last tool, while the caller receives the shared library record itself:
// changing it changes the library's tool.
std::shared_ptr<qvTool> SpeedFeedDialog::takeResult()
{
    if (result() != QDialog::Accepted || !m_chosenTool)
        return nullptr;
    QuarvelApp::instance()->setLastTool(qvTool(*m_chosenTool));
    return m_chosenTool;
}

// Builds the library's row with its tools and hands it to the tree, which owns it from then on.
// Gives null, and adds nothing, for a record without a file name.
LibraryTreeItem* SpeedFeedDialog::addLibraryItem(const std::shared_ptr<ToolLibrary2>& library)
{
    // A library deleted during this run keeps its record without a file.
    if (library->fileName.isEmpty())
        return nullptr;
    auto* item = new LibraryTreeItem(library);
    for (const std::shared_ptr<qvTool>& tool : library->tools)
        addToolItem(item, tool);
    m_ui->treeWidget->addTopLevelItem(item);
    item->setIcon(0, library->readOnly ? m_lockIcon : m_userIcon);
    return item;
}

// Adds the row only; putting the tool into library->tools is up to the caller. The item also
// carries its library, so that a later edit or deletion knows what to save.
ToolTreeItem* SpeedFeedDialog::addToolItem(LibraryTreeItem* libraryItem, const std::shared_ptr<qvTool>& tool)
{
    auto* item = new ToolTreeItem(libraryItem->library(), tool);
    libraryItem->groupFor(tool->type())->addChild(item);
    return item;
}

void SpeedFeedDialog::machineFilterChanged(const QString& text)
{
    m_machineFilter = filterText(text);
    filterLibraries();
}

void SpeedFeedDialog::materialFilterChanged(const QString& text)
{
    m_materialFilter = filterText(text);
    filterLibraries();
}

// A library must pass both filters, and an empty filter passes everything. With a machine chosen
// and the material at "All", a library is hidden only if its machine list lacks that machine,
// unless it is shown under every filter.
void SpeedFeedDialog::filterLibraries()
{
    QTreeWidget* tree = m_ui->treeWidget;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        auto* item = dynamic_cast<LibraryTreeItem*>(tree->topLevelItem(i));
        if (!item)
            continue;
        const ToolLibrary2& library = *item->library();
        // Deleted libraries still have a row; without this test the next filter change would bring
        // it back.
        if (library.fileName.isEmpty()) {
            item->setHidden(true);
            continue;
        }
        bool hidden = false;
        if (!isShownUnderEveryFilter(library)) {
            hidden = (!m_machineFilter.isEmpty() && !library.machines.contains(m_machineFilter)) ||
                     (!m_materialFilter.isEmpty() && m_materialFilter != library.material);
        }
        item->setHidden(hidden);
    }
    // Stored on every filter run, so the next dialog opens with the same choice even if this one
    // is cancelled.
    QuarvelApp::instance()->setLastFilter(m_machineFilter, m_materialFilter);
}

// Brings the buttons, panel and chosen tool in line with the current row. A null item is allowed:
// both casts then give null, which disables the buttons and clears the rest.
void SpeedFeedDialog::itemActivated(QTreeWidgetItem* current)
{
    auto* toolItem = dynamic_cast<ToolTreeItem*>(current);
    auto* libraryItem = dynamic_cast<LibraryTreeItem*>(current);
    // The tool's own lock decides here, not the library's readOnly.
    m_ui->editToolButton->setEnabled(toolItem && !toolItem->tool()->readOnly());
    m_ui->deleteLibraryButton->setEnabled(libraryItem && !libraryItem->library()->readOnly);
    m_ui->duplicateLibraryButton->setEnabled(libraryItem != nullptr);

    if (!toolItem) {
        m_ui->textBrowser->clear();
        // Moving to a library or group row must drop the earlier tool, or takeResult() could
        // return one that is no longer selected.
        m_chosenTool.reset();
        m_ui->selectButton->setEnabled(false);
        return;
    }
    vx::LogInfo("QuarvelWindow::itemActivated() ");
    m_ui->textBrowser->setHtml(toolInformationHtml(*toolItem->tool()));
    m_chosenTool = toolItem->tool();
    m_ui->selectButton->setEnabled(m_selectionMode);
}

void SpeedFeedDialog::itemDoubleClicked(QTreeWidgetItem* item, int)
{
    // Group and library rows fall through to the tree's own handling of a double click, as does
    // everything outside selection mode.
    auto* toolItem = dynamic_cast<ToolTreeItem*>(item);
    if (!toolItem || !m_selectionMode)
        return;
    m_chosenTool = toolItem->tool();
    vx::LogInfo("QuarvelWindow::itemDoubleClicked() ");
    accept();
}

void SpeedFeedDialog::selectCurrentTool()
{
    // Reads the current row again instead of relying on the button having been disabled at the
    // right time.
    auto* toolItem = dynamic_cast<ToolTreeItem*>(m_ui->treeWidget->currentItem());
    if (!toolItem || !m_selectionMode)
        return;
    m_chosenTool = toolItem->tool();
    accept();
}

// Renders the tool for the text browser in its display unit. Stored values are metric, so for
// inches lengths and feeds are multiplied by 1/25.4: 6.35 mm becomes 0.25 in and 1270 mm/min
// becomes 50 in/min. Angles, speeds, flute counts and the stepover percentage are not scaled.
QString SpeedFeedDialog::toolInformationHtml(const qvTool& tool)
{
    const bool metric = tool.displayMm();
    const QString unit = metric ? QStringLiteral("mm") : QStringLiteral("in");
    const double f = metric ? 1.0 : 1.0 / 25.4;
    QString title = tool.vendor();
    if (!tool.vendor().isEmpty() && !tool.model().isEmpty())
        title += QStringLiteral(", ");
    title += tool.model();
    // Vendor and model are free text; unescaped, a "<" or "&" in them would be read as markup.
    title = title.toHtmlEscaped();

    // Multi-argument arg() substitutes once, so a "%1" inside a vendor's text stays text.
    auto row = [](const char* name, const QString& value) {
        return QStringLiteral("<tr><td><b1>%1</b></td><td>%2</td></tr>")
            .arg(QString::fromLatin1(name), value);
    };
    auto withUnit = [&](double value, int decimals, const QString& suffix) {
        return formatFixed(value * f, decimals) + QLatin1Char(' ') + unit + suffix;
    };

    QString html;
    // Only a valid http or https address becomes a link. A file address or one without a scheme
    // leaves the title as plain text.
    const QUrl url(tool.url());
    const QString scheme = url.scheme().toLower();
    if (!tool.url().isEmpty() && url.isValid() &&
        (scheme == QLatin1String("http") || scheme == QLatin1String("https"))) {
        // The address is encoded first and escaped second, so that an "&" between query parameters
        // or a quote cannot break the href attribute.
        const QString href = QString::fromLatin1(url.toEncoded(QUrl::FullyEncoded)).toHtmlEscaped();
        html += QStringLiteral("<a href=\"%2\"><center><b>%1</b></center></a>").arg(title, href);
    } else {
        html += QStringLiteral("<center><b>%1</b></center>").arg(title);
    }
    html += QStringLiteral("<center>#%1</center><br/>").arg(tool.number());
    html += QStringLiteral("<table>");
    html += QStringLiteral("<tr><td colspan=2><b><center>Geometry</center></b></td></tr>");
    html += row("Diameter:", withUnit(tool.diameter(), 3, QString()));
    html += row("Flute Length:", withUnit(tool.length(), 3, QString()));
    // The tool stores half the included angle, so 30 is shown as 60.
    html += row("Included Angle:", formatFixed(2 * tool.angle(), 1) + QLatin1Char(' '));
    html += row("Num Flutes:", QString::number(tool.flutes()) + QLatin1Char(' '));
    html += QStringLiteral("<tr></tr>");
    html += QStringLiteral("<tr><td><b>2D Cutting Parameters</b></td><td></td></tr>");
    html += row("Feed Rate:", withUnit(tool.slotFeedrate(), 1, QStringLiteral("/min")));
    html += row("Cut Depth:", withUnit(tool.slotDepth(), 3, QString()));
    html += row("RPM:", QString::number(tool.slotRpm()));
    html += QStringLiteral("<tr></tr>");
    html += QStringLiteral("<tr><td><b>3D Cutting Parameters</b></td><td></td></tr>");
    html += row("Feed Rate:", withUnit(tool.surfacingFeedrate(), 1, QStringLiteral("/min")));
    html += row("Stepover:", formatFixed(tool.surfacingStepover(), 1) + QStringLiteral(" %"));
    html += row("RPM:", QString::number(tool.surfacingRpm()));
    html += row("Finish Allowance:", withUnit(tool.finishAllowance(), 3, QString()));
    html += QStringLiteral("</table>");
    return html;
}

// Reports a failed write but undoes nothing; the caller must restore its own change when this
// returns false.
bool SpeedFeedDialog::saveLibrary(ToolLibrary2& library)
{
    if (library.save())
        return true;
    showError(this, QStringLiteral("The tool library \"%1\" could not be written; the change was not kept.")
                        .arg(QDir::toNativeSeparators(library.folder + library.fileName)));
    return false;
}

void SpeedFeedDialog::addToDatabase(const std::shared_ptr<ToolLibrary2>& library)
{
    QuarvelApp::instance()->tools()->append(library);
}

void SpeedFeedDialog::newLibrary()
{
    const QString fileName = AddLibraryDialog::getLibraryFileName(this, QString(), QString(), QString());
    if (fileName.isEmpty())
        return;
    auto library = std::make_shared<ToolLibrary2>(QuarvelApp::instance()->toolsFolder(), fileName);
    // Written before it joins the database or the tree, so a failed write leaves no trace of the
    // library in either.
    if (!saveLibrary(*library))
        return;
    addToDatabase(library);
    LibraryTreeItem* item = addLibraryItem(library);

    // A filter that does not match the new library would hide the row about to be selected, so it
    // goes back to "All". A filter that already matches is kept.
    if (m_ui->materialComboBox->currentText() != library->material)
        m_ui->materialComboBox->setCurrentIndex(0);
    if (library->machines.isEmpty() || m_ui->machineComboBox->currentText() != library->machines.first())
        m_ui->machineComboBox->setCurrentIndex(0);
    item->setExpanded(true);
    // Making the row current runs itemActivated(), which sets the buttons for the new library.
    m_ui->treeWidget->setCurrentItem(item);
}

void SpeedFeedDialog::duplicateLibrary()
{
    auto* sourceItem = dynamic_cast<LibraryTreeItem*>(m_ui->treeWidget->currentItem());
    if (!sourceItem)
        return;
    const ToolLibrary2& source = *sourceItem->library();
    // Suggestions only; the user can change them in the dialog. A source named "Mine" suggests
    // "Mine-Copy".
    const QString machine = source.machines.isEmpty() ? QStringLiteral("Tarvik") : source.machines.first();
    const QString name = source.vendor == QLatin1String("Brennick") ? QStringLiteral("User")
                                                                    : source.vendor + QStringLiteral("-Copy");
    const QString fileName = AddLibraryDialog::getLibraryFileName(this, name, machine, source.material);
    if (fileName.isEmpty())
        return;
    auto library = std::make_shared<ToolLibrary2>(QuarvelApp::instance()->toolsFolder(), fileName);
    // Each tool becomes a new object, since sharing the pointers would make an edit in one library
    // change the other. The copies bring along their uuid and read_only.
    for (const std::shared_ptr<qvTool>& tool : source.tools)
        library->tools.append(std::make_shared<qvTool>(*tool));
    library->setWritable();
    if (!saveLibrary(*library))
        return;
    addToDatabase(library);
    addLibraryItem(library);
}

void SpeedFeedDialog::deleteLibrary()
{
    auto* item = dynamic_cast<LibraryTreeItem*>(m_ui->treeWidget->currentItem());
    // The conditions that enable the button are tested again, together with the missing file name
    // of a library already deleted.
    if (!item || item->library()->readOnly || item->library()->fileName.isEmpty())
        return;
    if (!askYesNo(this, QStringLiteral("This Action Cannot be Undone"),
                  QStringLiteral("Are you sure you want to delete this library?")))
        return;
    // Built before the removal, so the error message does not depend on what removal does to the
    // record.
    const QString path = item->library()->folder + item->library()->fileName;
    if (!QuarvelApp::instance()->tools()->removeLibrary(item->library())) {
        showError(this, QStringLiteral("The tool library \"%1\" could not be deleted.")
                            .arg(QDir::toNativeSeparators(path)));
        return;
    }
    // The row stays in the tree as a hidden item; filterLibraries() keeps it hidden through its
    // empty file name.
    item->setHidden(true);
    // Nothing of the deleted library stays current, chosen or actionable.
    m_ui->treeWidget->setCurrentItem(nullptr);
}

void SpeedFeedDialog::editTool()
{
    auto* item = dynamic_cast<ToolTreeItem*>(m_ui->treeWidget->currentItem());
    if (!item || item->tool()->readOnly())
        return;
    qvTool& tool = *item->tool();
    // The dialog works on the live tool, so its earlier state has to be copied before the dialog
    // opens.
    const qvTool before(tool);
    if (!editToolDialog(this, item->tool()))
        return;
    // The assignment puts back every field, works whatever the lock says and emits changed(), so
    // listeners see the restored values.
    if (!saveLibrary(*item->library()))
        tool = before;
    // Refreshed after success and failure alike, because the label is derived from fields such as
    // number and diameter.
    item->setText(0, tool.description());
    // The row has not changed, so the tree sends no signal and the panel has to be refreshed by
    // hand.
    if (m_ui->treeWidget->currentItem() == item)
        itemActivated(item);
}

void SpeedFeedDialog::addNewTool(LibraryTreeItem* libraryItem, int type, bool metric)
{
    // An empty pointer from the dialog means there is nothing to add.
    if (std::shared_ptr<qvTool> tool = newToolDialog(this, type, metric))
        appendTool(libraryItem, tool);
}

void SpeedFeedDialog::pasteTool(LibraryTreeItem* libraryItem)
{
    if (!m_clipboard)
        return;
    // Taken now, so that edits made to the copied tool since Copy are part of it.
    auto copy = std::make_shared<qvTool>(*m_clipboard);
    // A tool copied from a locked library brings its lock along; cleared here, it can be edited in
    // the new place. Pasting twice gives two separate objects.
    copy->setReadOnly(false);
    appendTool(libraryItem, copy);
}

// Shared end of adding and pasting. The row is created only after the file is written, so the tree
// never shows a tool that was not saved.
void SpeedFeedDialog::appendTool(LibraryTreeItem* libraryItem, const std::shared_ptr<qvTool>& tool)
{
    ToolLibrary2& library = *libraryItem->library();
    library.tools.append(tool);
    if (!saveLibrary(library)) {
        // The tool was appended last, so removing the last entry takes back exactly this one.
        library.tools.removeLast();
        return;
    }
    addToolItem(libraryItem, tool);
}

void SpeedFeedDialog::deleteTool(ToolTreeItem* toolItem)
{
    if (!askYesNo(this, QStringLiteral("This Action Cannot be Undone"),
                  QStringLiteral("Are you sure you want to delete this tool?")))
        return;
    ToolLibrary2& library = *toolItem->library();
    // Found by pointer, not by content, so of two identical tools the clicked one goes. A tool no
    // longer in the list ends the deletion quietly.
    const int index = library.tools.indexOf(toolItem->tool());
    if (index < 0)
        return;
    library.tools.remove(index);
    if (!saveLibrary(library)) {
        // Back at its old index, so a failed deletion leaves the order of the tools unchanged. The
        // tree item still shares the tool, which keeps it alive meanwhile.
        library.tools.insert(index, toolItem->tool());
        return;
    }
    toolItem->setHidden(true);
    // Clearing the current item runs itemActivated() with null, which also drops m_chosenTool, so
    // the deleted tool cannot be returned as the result.
    if (m_ui->treeWidget->currentItem() == toolItem)
        m_ui->treeWidget->setCurrentItem(nullptr);
    m_ui->textBrowser->clear();
}

void SpeedFeedDialog::fillContextMenu(QMenu& menu)
{
    QTreeWidgetItem* current = m_ui->treeWidget->currentItem();
    auto* toolItem = dynamic_cast<ToolTreeItem*>(current);
    auto* libraryItem = dynamic_cast<LibraryTreeItem*>(current);
    // On a type group the parent library is meant, so New Tool and Paste work there too. On a tool
    // row libraryItem stays null and neither is offered.
    if (!libraryItem && dynamic_cast<TypeTreeItem*>(current))
        libraryItem = dynamic_cast<LibraryTreeItem*>(current->parent());
    const bool writableLibrary = libraryItem && !libraryItem->library()->readOnly;
    const bool writableTool = toolItem && !toolItem->tool()->readOnly();

    if (writableLibrary) {
        QMenu* newTool = menu.addMenu(QStringLiteral("New Tool"));
        // The order must match qvTool::Type, since the index is passed on as the type: index 2 is
        // "Vee Mill" and Vee.
        const char* const kinds[] = {"End Mill", "Ball Mill", "Vee Mill", "Engraver Mill"};
        for (int type = 0; type < 4; ++type) {
            QMenu* kind = newTool->addMenu(QString::fromLatin1(kinds[type]));
            kind->addAction(QStringLiteral("Inch"), this,
                            [this, libraryItem, type] { addNewTool(libraryItem, type, false); });
            kind->addAction(QStringLiteral("MM"), this,
                            [this, libraryItem, type] { addNewTool(libraryItem, type, true); });
        }
    }
    if (writableTool)
        menu.addAction(QStringLiteral("Edit"), this, &SpeedFeedDialog::editTool);
    if (toolItem) {
        const std::shared_ptr<qvTool> tool = toolItem->tool();
        // The clipboard shares the tool instead of copying it, so it remains pasteable after being
        // deleted from its library.
        menu.addAction(QStringLiteral("Copy"), this, [this, tool] { m_clipboard = tool; });
    }
    if (writableLibrary && m_clipboard)
        menu.addAction(QStringLiteral("Paste"), this, [this, libraryItem] { pasteTool(libraryItem); });
    if (writableTool)
        menu.addAction(QStringLiteral("Delete"), this, [this, toolItem] { deleteTool(toolItem); });
}

// The menu is for the current row; pos only places it, and is translated from viewport to screen
// coordinates. With no row selected the menu has no entries and is not shown.
void SpeedFeedDialog::showContextMenu(const QPoint& pos)
{
    QMenu menu(this);
    fillContextMenu(menu);
    if (!menu.isEmpty())
        menu.exec(m_ui->treeWidget->viewport()->mapToGlobal(pos));
}

std::shared_ptr<qvTool> selectToolDialog(QWidget* parent, bool selectionMode)
{
    SpeedFeedDialog dialog(parent, selectionMode);
    dialogrunner::runModal(&dialog);
    // Read while the dialog still exists; the shared pointer keeps the tool alive after the dialog
    // is gone. A cancelled dialog gives null.
    return dialog.takeResult();
}
