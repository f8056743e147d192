/*
 * Builds tool libraries in memory, installs them in the application's tool database and drives the
 * real dialog through its widgets. Tools go into libraries, setDatabase puts the libraries into
 * the database of a live AppDataFolder, and a Browser then opens the dialog and keeps pointers to
 * its widgets. Lookups end the test when something is missing, so a test can use most results
 * without checking them. The two row readers give the same "type/name" form, so a saved file can
 * be compared with the tree.
 */
#pragma once
// The tool browser over a database the test builds: built-in libraries made in memory, user
// libraries written to the tools folder, and ways to read the tree, its menu and the files.

#include "toolui/SpeedFeedDialog.h"
#include "toolui/ToolTreeItems.h"

#include "qtstrings.h"
#include "testsupport.h"
#include "toolfixture.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QMenu>
#include <QPushButton>
#include <QTextBrowser>
#include <QTreeWidget>

// The number follows from the type: type 2 gives 102, and two tools of one type share a number.
// Tests tell tools apart by name.
inline std::shared_ptr<qvTool> makeTool(const QString& name, int type, bool readOnly = false)
{
    auto tool = std::make_shared<qvTool>();
    tool->setName(name);
    tool->setType(type);
    tool->setNumber(100 + type);
    tool->setDiameter(3.175);
    tool->setSlotFeedrate(254);
    tool->setPlungerate(100);
    tool->setSlotDepth(1);
    tool->setSurfacingFeedrate(300);
    tool->setSurfacingStepover(20);
    tool->setReadOnly(readOnly);
    return tool;
}

// A built-in library: read-only with read-only tools, as the database reads them from resources.
inline std::shared_ptr<ToolLibrary2> builtIn(const QString& fileName, const QStringList& toolNames = {})
{
    auto library = std::make_shared<ToolLibrary2>(QStringLiteral(":/none/"), fileName);
    library->readOnly = true;
    // Types cycle through 0 to 3, so five names get types 0, 1, 2, 3, 0 and the fifth tool has the
    // number of the first.
    int type = 0;
    for (const QString& name : toolNames)
        library->tools.append(makeTool(name, type++ % 4, true));
    return library;
}

struct Browser
{
    // The dialog is built in the initialiser list, before the body searches it. Each REQUIRE ends
    // the test before a null widget could be used, as tree->model() would do below.
    explicit Browser(bool selectionMode) : dialog(nullptr, selectionMode)
    {
        tree = dialog.findChild<QTreeWidget*>("treeWidget");
        machine = dialog.findChild<QComboBox*>("machineComboBox");
        material = dialog.findChild<QComboBox*>("materialComboBox");
        panel = dialog.findChild<QTextBrowser*>("textBrowser");
        REQUIRE(tree);
        REQUIRE(machine);
        REQUIRE(material);
        REQUIRE(panel);
        // Stays attached for the life of the Browser, so an inconsistent model change made by any
        // later step aborts the run at that step.
        tester = std::make_unique<QAbstractItemModelTester>(
            tree->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    }
    QPushButton* button(const char* name) const
    {
        auto* b = dialog.findChild<QPushButton*>(QString::fromLatin1(name));
        REQUIRE(b);
        return b;
    }
    // Hidden libraries are found too, unlike in tool() below; the first match wins. FAIL throws,
    // so the return after it only satisfies the compiler.
    LibraryTreeItem* library(const QString& text) const
    {
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            if (tree->topLevelItem(i)->text(0) == text)
                return dynamic_cast<LibraryTreeItem*>(tree->topLevelItem(i));
        FAIL("no library item " << text.toStdString());
        return nullptr;
    }
    QStringList visibleLibraries() const
    {
        QStringList names;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            if (!tree->topLevelItem(i)->isHidden())
                names << tree->topLevelItem(i)->text(0);
        return names;
    }
    // The visible tools of a library as "group/description".
    QStringList visibleTools(LibraryTreeItem* item) const
    {
        // Only the tool's own hidden flag counts: a tool in a collapsed or hidden group is still
        // listed.
        QStringList tools;
        for (int g = 0; g < item->childCount(); ++g)
            for (int t = 0; t < item->child(g)->childCount(); ++t)
                if (!item->child(g)->child(t)->isHidden())
                    tools << item->child(g)->text(0) + "/" + item->child(g)->child(t)->text(0);
        return tools;
    }
    ToolTreeItem* tool(LibraryTreeItem* item, const QString& description) const
    {
        // Searches the groups in order and returns the first visible match, so a tool that is
        // filtered out counts as missing and fails the test.
        for (int g = 0; g < item->childCount(); ++g)
            for (int t = 0; t < item->child(g)->childCount(); ++t)
                if (item->child(g)->child(t)->text(0) == description && !item->child(g)->child(t)->isHidden())
                    return dynamic_cast<ToolTreeItem*>(item->child(g)->child(t));
        FAIL("no tool item " << description.toStdString());
        return nullptr;
    }
    QStringList menuEntries()
    {
        // The menu and its actions die on return, so only the texts are handed out. Submenus show
        // as their title alone.
        QMenu menu;
        dialog.fillContextMenu(menu);
        QStringList entries;
        for (QAction* a : menu.actions())
            entries << a->text();
        return entries;
    }
    // Each text but the last must name a submenu: {"A", "B"} opens A and triggers B inside it. The
    // action runs before this returns, so steps for a modal dialog must be queued with onNextModal
    // first.
    void trigger(const QStringList& path)
    {
        QMenu menu;
        dialog.fillContextMenu(menu);
        QMenu* at = &menu;
        for (int i = 0; i < path.size(); ++i) {
            QAction* found = nullptr;
            for (QAction* a : at->actions())
                if (a->text() == path[i])
                    found = a;
            REQUIRE_MESSAGE(found, path[i].toStdString());
            if (i + 1 < path.size()) {
                REQUIRE(found->menu());
                at = found->menu();
            } else {
                found->trigger();
            }
        }
    }
    SpeedFeedDialog dialog;
    QTreeWidget* tree = nullptr;
    QComboBox* machine = nullptr;
    QComboBox* material = nullptr;
    QTextBrowser* panel = nullptr;
    // Declared after the dialog, so it is destroyed before the model it watches.
    std::unique_ptr<QAbstractItemModelTester> tester;
};

// What Python's csv module reads from a library file: one "type/name" per row.
inline QStringList rowsInFile(const QString& path)
{
    // Rows keep the order of the file, so sort them before comparing with rowsInTree. A missing
    // type or name column raises an error in Python and shows up as a non-zero exit code.
    const tsupport::ProcessResult r = tsupport::RunPython("import csv, sys\n"
                                                          "with open(sys.argv[1], newline='') as f:\n"
                                                          "    for row in csv.DictReader(f):\n"
                                                          "        print(row['type'] + '/' + row['name'])\n",
                                                          {path.toStdString()});
    REQUIRE_MESSAGE(r.exitCode == 0, r.err);
    return QString::fromStdString(r.out).split('\n', Qt::SkipEmptyParts);
}

// The same rows as the tree shows them.
inline QStringList rowsInTree(LibraryTreeItem* item)
{
    QStringList rows;
    for (int g = 0; g < item->childCount(); ++g)
        for (int t = 0; t < item->child(g)->childCount(); ++t) {
            auto* tool = dynamic_cast<ToolTreeItem*>(item->child(g)->child(t));
            if (!tool->isHidden())
                rows << tool->tool()->typeName() + "/" + tool->tool()->name();
        }
    // The tree yields rows group by group, which need not be the order in the file; sorting makes
    // the two comparable.
    rows.sort();
    return rows;
}

// Works on its own copy, so the caller's list keeps its order.
inline QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

inline void setDatabase(AppDataFolder& data, const QVector<std::shared_ptr<ToolLibrary2>>& libraries,
                        const QStringList& machines, const QStringList& materials)
{
    ToolDatabase& db = data.tools();
    // Emptied first, so that only the given libraries remain, in the given order; both name lists
    // are replaced, not merged.
    db.clear();
    for (const auto& library : libraries)
        db.append(library);
    db.machines = machines;
    db.materials = materials;
}
