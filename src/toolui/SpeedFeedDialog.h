#pragma once
// "Select Tool": every library of the application's tool database as a tree of library, type
// group and tool, narrowed by machine and material, with a panel describing the current tool. In
// selection mode the Select button and double-clicks choose a tool. User libraries and their tools
// are edited here too, each change written to the library's file at once.

#include <QDialog>
#include <QIcon>
#include <QString>

#include <memory>

class QMenu;
class QTreeWidgetItem;
class LibraryTreeItem;
class ToolTreeItem;
class ToolLibrary2;
class qvTool;
namespace Ui {
class SpeedFeedDialog;
}

class SpeedFeedDialog : public QDialog
{
    Q_OBJECT
public:
    SpeedFeedDialog(QWidget* parent, bool selectionMode);
    ~SpeedFeedDialog() override;

    // After the dialog ended: the chosen tool when it was accepted with one (also remembered as
    // the application's last tool), else none.
    std::shared_ptr<qvTool> takeResult();
    const std::shared_ptr<qvTool>& chosenTool() const { return m_chosenTool; }

    // The panel's HTML. Every text from the record is escaped, and only an http or https address
    // becomes a link: library files come from anywhere.
    static QString toolInformationHtml(const qvTool& tool);

    LibraryTreeItem* addLibraryItem(const std::shared_ptr<ToolLibrary2>& library);
    ToolTreeItem* addToolItem(LibraryTreeItem* libraryItem, const std::shared_ptr<qvTool>& tool);
    void filterLibraries();
    // The tree's context menu, built for the current item (not the one under the pointer).
    void fillContextMenu(QMenu& menu);

public slots:
    void itemActivated(QTreeWidgetItem* current);
    void itemDoubleClicked(QTreeWidgetItem* item, int column);
    void selectCurrentTool();

    void newLibrary();
    void duplicateLibrary();
    void deleteLibrary();
    void editTool();
    void addNewTool(LibraryTreeItem* libraryItem, int type, bool metric);
    void pasteTool(LibraryTreeItem* libraryItem);
    void deleteTool(ToolTreeItem* toolItem);

private:
    void machineFilterChanged(const QString& text);
    void materialFilterChanged(const QString& text);
    void showContextMenu(const QPoint& pos);
    // Writes the library's file; on failure the "Error" box names it and the answer is false, so
    // that the caller takes its change back.
    bool saveLibrary(ToolLibrary2& library);
    void addToDatabase(const std::shared_ptr<ToolLibrary2>& library);
    // Appends the tool to the library and its file, and lists it when the file took it.
    void appendTool(LibraryTreeItem* libraryItem, const std::shared_ptr<qvTool>& tool);

    std::unique_ptr<Ui::SpeedFeedDialog> m_ui;
    bool m_selectionMode = false;
    QString m_machineFilter;
    QString m_materialFilter;
    std::shared_ptr<qvTool> m_chosenTool;
    // The browser's own clipboard for Copy and Paste, for one run.
    std::shared_ptr<qvTool> m_clipboard;
    QIcon m_lockIcon;
    QIcon m_userIcon;
};

// Runs the browser modally; the chosen tool (the library's own record) or none.
std::shared_ptr<qvTool> selectToolDialog(QWidget* parent, bool selectionMode);
