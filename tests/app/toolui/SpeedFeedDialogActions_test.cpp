/*
 * Drives the browser's tool and library actions through its context menu, its buttons and the
 * modal dialogs they open. After an action the tests compare the places that must agree: the
 * library objects in memory, the tree and the CSV file on disk. The database has to be filled
 * before the browser is built, and a modal's handler has to be registered before the click or menu
 * trigger that opens it, because that call blocks until the modal closes. The last test makes
 * saving fail and expects memory and tree to return to their earlier state.
 */
#include "browserfixture.h"

#include "messagecapture.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>

namespace {

// A file that cannot be opened gives the same empty result as an empty file, so a comparison means
// something only when the file is known to have content.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A user library "User-Tarvik-Oak" with one end mill "mine" and a built-in one with "shipped".
struct TwoLibraries
{
    // The user library is written to the temporary folder, so later saves have a real file to
    // replace. The database lists the built-in library first, and "Tarvik" and "Oak" are its whole
    // choice of machines and materials.
    TwoLibraries()
    {
        user = data.writeLibrary("User+Tarvik+Oak.csv", {makeTool("mine", 0)});
        shipped = builtIn("Brennick+Tarvik+Oak.csv", {"shipped"});
        setDatabase(data, {shipped, user}, {"Tarvik"}, {"Oak"});
    }
    QString userPath() const { return data.pathOf("User+Tarvik+Oak.csv"); }

    // Declared first and therefore destroyed last, after both library pointers have been released.
    AppDataFolder data;
    std::shared_ptr<ToolLibrary2> user;
    std::shared_ptr<ToolLibrary2> shipped;
};

// The lookups are not checked for null, so the modal must be the library dialog. Setting the
// combos' text also works for values missing from their lists, because the combos are editable.
void setAddLibraryFields(QWidget& modal, const QString& name, const QString& machine, const QString& material)
{
    modal.findChild<QLineEdit*>("nameLineEdit")->setText(name);
    modal.findChild<QComboBox*>("machineComboBox")->setCurrentText(machine);
    modal.findChild<QComboBox*>("materialComboBox")->setCurrentText(material);
}

void pressAddLibrary(QWidget& modal, QDialogButtonBox::StandardButton which)
{
    modal.findChild<QDialogButtonBox*>("buttonBox")->button(which)->click();
}

// The tool editor's buttons are found by their own object names, unlike those of the library
// dialog, which sit in a standard button box.
void pressEditor(QWidget& modal, const char* button)
{
    modal.findChild<QPushButton*>(QString::fromLatin1(button))->click();
}

} // namespace

TEST_CASE("tool actions: the context menu follows the current item")
{
    TwoLibraries fx;
    Browser b(false);
    LibraryTreeItem* user = b.library("User-Tarvik-Oak");
    LibraryTreeItem* shipped = b.library("Brennick-Tarvik-Oak");
    struct Case
    {
        QTreeWidgetItem* current;
        QStringList entries;
    };
    // What is offered depends on the kind of row and on whether its library can be written. A
    // user's tool can be changed, a built-in one can just be copied, and a library or group row
    // takes new tools if it is the user's. Built-in libraries, their groups and an empty selection
    // offer nothing.
    const Case before[] = {
        {b.tool(user, "mine"), {"Edit", "Copy", "Delete"}},
        {b.tool(shipped, "shipped"), {"Copy"}},
        {user, {"New Tool"}},
        {user->child(2), {"New Tool"}},
        {shipped, {}},
        {shipped->child(0), {}},
        {nullptr, {}},
    };
    for (const Case& c : before) {
        CAPTURE(c.entries);
        b.tree->setCurrentItem(c.current);
        CHECK(b.menuEntries() == c.entries);
    }

    b.tree->setCurrentItem(b.tool(shipped, "shipped"));
    b.trigger({"Copy"});
    // After Copy, Paste joins New Tool on the user library and its groups. Tool rows keep their
    // entries, and the built-in group stays empty because nothing can be added there.
    const Case after[] = {
        {user, {"New Tool", "Paste"}},
        {user->child(3), {"New Tool", "Paste"}},
        {b.tool(user, "mine"), {"Edit", "Copy", "Delete"}},
        {shipped->child(0), {}},
    };
    for (const Case& c : after) {
        CAPTURE(c.entries);
        b.tree->setCurrentItem(c.current);
        CHECK(b.menuEntries() == c.entries);
    }

    b.tree->setCurrentItem(user);
    QMenu menu;
    b.dialog.fillContextMenu(menu);
    // New Tool is the first entry and opens two more levels, kind and then unit. The paths given
    // to trigger() in the later tests, such as New Tool, Vee Mill, MM, follow this nesting.
    QMenu* newTool = menu.actions().at(0)->menu();
    REQUIRE(newTool);
    QStringList kinds;
    for (QAction* kind : newTool->actions()) {
        kinds << kind->text();
        REQUIRE(kind->menu());
        QStringList units;
        for (QAction* unit : kind->menu()->actions())
            units << unit->text();
        CHECK(units == QStringList{"Inch", "MM"});
    }
    // These labels differ from the tree's group names: a tool made under "Vee Mill" appears in the
    // group "Vee".
    CHECK(kinds == QStringList{"End Mill", "Ball Mill", "Vee Mill", "Engraver Mill"});
}

TEST_CASE("tool actions: a built-in tool copied into a user library")
{
    TwoLibraries fx;
    Browser b(false);
    LibraryTreeItem* user = b.library("User-Tarvik-Oak");
    b.tree->setCurrentItem(b.tool(b.library("Brennick-Tarvik-Oak"), "shipped"));
    b.trigger({"Copy"});
    b.tree->setCurrentItem(user->child(2)); // the Vee group: the paste goes by the tool's type
    b.trigger({"Paste"});
    b.trigger({"Paste"});

    REQUIRE(fx.user->tools.size() == 3);
    // Index 0 is the library's own tool, and 1 and 2 are the two pastes. Both keep the id of the
    // shipped tool, so within a library an id need not be unique, but they are separate, unlocked
    // objects.
    for (int i : {1, 2}) {
        const qvTool& copy = *fx.user->tools[i];
        CHECK_FALSE(copy.readOnly());
        CHECK(copy.uuid() == fx.shipped->tools[0]->uuid());
        // The extra parentheses reduce the comparison to a bool, so doctest does not have to print
        // the shared pointers.
        CHECK((fx.user->tools[i] != fx.shipped->tools[0]));
    }
    CHECK(fx.shipped->tools[0]->readOnly());
    CHECK(b.visibleTools(user) == QStringList{"End Mills/mine", "End Mills/shipped", "End Mills/shipped"});
    // The selection stays on the Vee group although the pasted tools landed under End Mills.
    CHECK(b.tree->currentItem() == user->child(2));
    // The file's rows are sorted before the comparison, so the order in which tools were written
    // does not matter.
    CHECK(sorted(rowsInFile(fx.userPath())) == rowsInTree(user));
}

TEST_CASE("tool actions: new tool, written only when the editor ends with Ok")
{
    TwoLibraries fx;
    Browser b(false);
    LibraryTreeItem* user = b.library("User-Tarvik-Oak");
    b.tree->setCurrentItem(user);
    // The raw bytes are kept so that even a rewrite with different formatting after Cancel would
    // be noticed.
    const QByteArray before = contentOf(fx.userPath());

    onNextModal([](QWidget& modal) { pressEditor(modal, "cancelButton"); });
    b.trigger({"New Tool", "Vee Mill", "MM"});
    // Cancelling must leave no trace in memory, file or tree; a tool added before the editor
    // opened would show up here.
    CHECK(fx.user->tools.size() == 1);
    CHECK(contentOf(fx.userPath()) == before);
    CHECK(b.visibleTools(user) == QStringList{"End Mills/mine"});

    onNextModal([](QWidget& modal) {
        // The test fills in just the name. Type and display unit must come from the menu path,
        // which is what the checks on tools[1] prove.
        modal.findChild<QLineEdit*>("name")->setText("fresh");
        pressEditor(modal, "okButton");
    });
    b.trigger({"New Tool", "Vee Mill", "MM"});
    REQUIRE(fx.user->tools.size() == 2);
    CHECK(fx.user->tools[1]->type() == qvTool::Vee);
    CHECK(fx.user->tools[1]->displayMm());
    CHECK(b.visibleTools(user) == QStringList{"End Mills/mine", "Vee/fresh"});
    CHECK(b.tree->currentItem() == user);
    CHECK(sorted(rowsInFile(fx.userPath())) == rowsInTree(user));
}

TEST_CASE("tool actions: edit and delete a tool")
{
    TwoLibraries fx;
    Browser b(false);
    LibraryTreeItem* user = b.library("User-Tarvik-Oak");
    b.tree->setCurrentItem(b.tool(user, "mine"));

    onNextModal([](QWidget& modal) {
        modal.findChild<QLineEdit*>("name")->setText("renamed");
        pressEditor(modal, "okButton");
    });
    // Edit is started by the button here and Delete by the menu, so both ways in are covered.
    b.button("editToolButton")->click();
    CHECK(b.visibleTools(user) == QStringList{"End Mills/renamed"});
    // The file stores the type's short name, "end", where the tree shows the group title "End
    // Mills".
    CHECK(rowsInFile(fx.userPath()) == QStringList{"end/renamed"});

    {
        // The inner block ends the refusing answer before the accepting one below is set up.
        const AnsweredQuestions no(false);
        b.trigger({"Delete"});
        REQUIRE(no.questions.size() == 1);
        CHECK(no.questions[0].text == "This Action Cannot be Undone");
        CHECK(no.questions[0].informativeText == "Are you sure you want to delete this tool?");
        CHECK(fx.user->tools.size() == 1);
        CHECK(b.visibleTools(user) == QStringList{"End Mills/renamed"});
    }
    const AnsweredQuestions yes(true);
    b.trigger({"Delete"});
    CHECK(fx.user->tools.isEmpty());
    CHECK(b.visibleTools(user).isEmpty());
    // Deleting the current tool must also empty the details panel and the dialog's choice, or they
    // would go on presenting a tool that its library no longer holds.
    CHECK(b.panel->toPlainText().isEmpty());
    CHECK((b.dialog.chosenTool() == nullptr));
    CHECK(rowsInFile(fx.userPath()).isEmpty());
}

TEST_CASE("library actions: duplicate suggests a name and machine, then copies writable tools")
{
    TwoLibraries fx;
    auto acme = builtIn("Acme+Orrin 2+Pine.csv", {"a"});
    auto solo = builtIn("Solo+X+Y.csv");
    // With no machine of its own the library is titled "Solo-Y", and the duplicate dialog has to
    // take a machine from the database, here "Tarvik".
    solo->machines.clear();
    fx.data.tools().append(acme);
    fx.data.tools().append(solo);
    Browser b(false);

    struct Case
    {
        const char* library;
        QString name;
        QString machine;
        QString material;
    };
    // Copying the Brennick library suggests the name "User", while the other two get "-Copy" added
    // to their own name.
    const Case cases[] = {
        {"Brennick-Tarvik-Oak", "User", "Tarvik", "Oak"},
        {"Acme-Orrin 2-Pine", "Acme-Copy", "Orrin 2", "Pine"},
        {"Solo-Y", "Solo-Copy", "Tarvik", "Y"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.library);
        b.tree->setCurrentItem(b.library(c.library));
        QStringList shown;
        // Capturing shown by reference works because the handler runs inside the click below,
        // while shown still exists. If no dialog opened, the list would stay empty and the
        // comparison would fail.
        onNextModal([&shown](QWidget& modal) {
            shown << modal.findChild<QLineEdit*>("nameLineEdit")->text()
                  << modal.findChild<QComboBox*>("machineComboBox")->currentText()
                  << modal.findChild<QComboBox*>("materialComboBox")->currentText();
            pressAddLibrary(modal, QDialogButtonBox::Cancel);
        });
        b.button("duplicateLibraryButton")->click();
        CHECK(shown == QStringList{c.name, c.machine, c.material});
    }
    // The fixture's two libraries and the two appended ones make 4, so the three cancelled dialogs
    // added nothing.
    CHECK(fx.data.tools().size() == 4);

    b.tree->setCurrentItem(b.library("Brennick-Tarvik-Oak"));
    onNextModal([](QWidget& modal) {
        setAddLibraryFields(modal, "Copied", "Tarvik", "Oak");
        pressAddLibrary(modal, QDialogButtonBox::Ok);
    });
    b.button("duplicateLibraryButton")->click();
    REQUIRE(fx.data.tools().size() == 5);
    const std::shared_ptr<ToolLibrary2> copy = fx.data.tools().last();
    CHECK_FALSE(copy->readOnly);
    REQUIRE(copy->tools.size() == 1);
    CHECK_FALSE(copy->tools[0]->readOnly());
    // The copied tool keeps its id but is an object of its own: renaming it works because it is
    // unlocked, and the shipped tool keeps its name and lock.
    CHECK(copy->tools[0]->uuid() == fx.shipped->tools[0]->uuid());
    copy->tools[0]->setName("changed");
    CHECK(fx.shipped->tools[0]->name() == "shipped");
    CHECK(fx.shipped->tools[0]->readOnly());

    LibraryTreeItem* item = b.library("Copied-Tarvik-Oak");
    // A duplicate goes to the end of the tree, collapsed and not selected, whereas a new library
    // becomes current and expanded.
    CHECK(b.tree->indexOfTopLevelItem(item) == b.tree->topLevelItemCount() - 1);
    CHECK_FALSE(item->isExpanded());
    CHECK(b.tree->currentItem() != item);
    CHECK(rowsInFile(fx.data.pathOf("Copied+Tarvik+Oak.csv")) == QStringList{"end/shipped"});
}

TEST_CASE("library actions: a new library is current, expanded, empty, and not filtered away")
{
    TwoLibraries fx;
    // Gives the filters a second machine and material, so that a library can fall outside the
    // chosen pair.
    fx.data.tools().machines << "Orrin 2";
    fx.data.tools().materials << "Pine";
    Browser b(false);
    b.machine->setCurrentText("Tarvik");
    b.material->setCurrentText("Oak");

    onNextModal([](QWidget& modal) {
        setAddLibraryFields(modal, "Fresh", "Orrin 2", "Oak");
        pressAddLibrary(modal, QDialogButtonBox::Ok);
    });
    b.button("newLibraryButton")->click();

    LibraryTreeItem* item = b.library("Fresh-Orrin 2-Oak");
    CHECK(b.tree->currentItem() == item);
    CHECK(item->isExpanded());
    CHECK_FALSE(item->isHidden());
    // The four groups, one for each kind of tool, exist even though the library has no tools.
    CHECK(item->childCount() == 4);
    CHECK(b.visibleTools(item).isEmpty());
    // "Orrin 2" does not match the chosen "Tarvik", so the machine filter falls back to "All". The
    // material filter already matches and keeps its value.
    CHECK(b.machine->currentText() == "All");
    CHECK(b.material->currentText() == "Oak");
    CHECK((fx.data.tools().last() == item->library()));
    CHECK(QFile::exists(fx.data.pathOf("Fresh+Orrin 2+Oak.csv")));
    CHECK(rowsInFile(fx.data.pathOf("Fresh+Orrin 2+Oak.csv")).isEmpty());
    CHECK(b.button("deleteLibraryButton")->isEnabled());
}

TEST_CASE("library actions: delete asks first and sets the file aside")
{
    TwoLibraries fx;
    Browser b(false);
    LibraryTreeItem* item = b.library("User-Tarvik-Oak");
    b.tree->setCurrentItem(item);
    {
        const AnsweredQuestions no(false);
        b.button("deleteLibraryButton")->click();
        REQUIRE(no.questions.size() == 1);
        CHECK(no.questions[0].informativeText == "Are you sure you want to delete this library?");
        // The tree item is hidden on deletion, not destroyed, so this pointer can still be used
        // after the library is gone.
        CHECK_FALSE(item->isHidden());
        CHECK(QFile::exists(fx.userPath()));
    }
    const AnsweredQuestions yes(true);
    b.button("deleteLibraryButton")->click();
    CHECK(item->isHidden());
    CHECK_FALSE(QFile::exists(fx.userPath()));
    // The file is renamed with a leading "~" and not erased. The new library dialog refuses such
    // names because the database passes over them when loading.
    CHECK(QFile::exists(fx.data.pathOf("~User+Tarvik+Oak.csv")));
    CHECK_FALSE(fx.data.tools().contains(fx.user));
    CHECK_FALSE(b.button("deleteLibraryButton")->isEnabled());
    // Changing a filter works out again which libraries are visible, and that must not bring the
    // deleted one back.
    b.material->setCurrentText("Oak");
    CHECK(item->isHidden());

    // The name is free again.
    onNextModal([](QWidget& modal) {
        setAddLibraryFields(modal, "User", "Tarvik", "Oak");
        CHECK(modal.findChild<QLabel*>("errorLabel")->text().isEmpty());
        pressAddLibrary(modal, QDialogButtonBox::Cancel);
    });
    b.button("newLibraryButton")->click();
}

TEST_CASE("tool and library actions: a file that cannot be written takes the change back")
{
    TwoLibraries fx;
    Browser b(false);
    LibraryTreeItem* user = b.library("User-Tarvik-Oak");
    // A full copy is taken, id included, because the library's own tool object is changed or
    // removed by the cases below.
    const qvTool original(*fx.user->tools[0]);
    // Copy runs before saving is broken; the paste case below depends on this copied tool.
    b.tree->setCurrentItem(b.tool(b.library("Brennick-Tarvik-Oak"), "shipped"));
    b.trigger({"Copy"});
    // The library's file name now names a folder: every save fails.
    REQUIRE(QFile::remove(fx.userPath()));
    // A folder under the file's name blocks writing even for an account that file permissions
    // would not stop. The file has to be removed first, or mkdir would fail.
    REQUIRE(QDir().mkdir(fx.userPath()));

    struct Case
    {
        const char* name;
        std::function<void()> act;
    };
    // The cases share one browser and run in order. Each relies on the previous one having been
    // taken back, since edit and delete look up "mine" again in the tree.
    const Case cases[] = {
        {"paste",
         [&] {
             b.tree->setCurrentItem(user);
             b.trigger({"Paste"});
         }},
        {"new tool",
         [&] {
             b.tree->setCurrentItem(user);
             onNextModal([](QWidget& modal) { pressEditor(modal, "okButton"); });
             b.trigger({"New Tool", "End Mill", "Inch"});
         }},
        {"edit",
         [&] {
             b.tree->setCurrentItem(b.tool(user, "mine"));
             onNextModal([](QWidget& modal) {
                 modal.findChild<QLineEdit*>("name")->setText("renamed");
                 // Name and diameter are both changed, so taking back just one of them would be
                 // caught by the tree or by sameCutting.
                 modal.findChild<QLineEdit*>("diameter")->setText("0.5");
                 pressEditor(modal, "okButton");
             });
             b.button("editToolButton")->click();
         }},
        {"delete",
         [&] {
             b.tree->setCurrentItem(b.tool(user, "mine"));
             const AnsweredQuestions yes(true);
             b.trigger({"Delete"});
         }},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        // Created anew for each case, so the count of one covers that action alone: a failed save
        // must be reported once, not silently and not twice.
        const CapturedMessages captured;
        c.act();
        REQUIRE(captured.messages.size() == 1);
        CHECK(captured.messages[0].title == "Error");
        CHECK(captured.messages[0].text.contains("User+Tarvik+Oak.csv"));
        // One tool must be left either way: paste and new tool have to remove what they added, and
        // delete has to put the tool back.
        REQUIRE(fx.user->tools.size() == 1);
        CHECK(fx.user->tools[0]->sameCutting(original));
        CHECK(b.visibleTools(user) == QStringList{"End Mills/mine"});
    }

    // doctest runs the test case from the top for each subcase, so both start with a fresh fixture
    // after the four cases above, and neither sees the other's changes.
    SUBCASE("a library whose set-aside name is taken stays")
    {
        // The name the deleted file would move to is already taken, so deletion must stop with one
        // message and leave both the tree item and the database entry in place.
        REQUIRE(QDir().mkdir(fx.data.pathOf("~User+Tarvik+Oak.csv")));
        b.tree->setCurrentItem(user);
        const AnsweredQuestions yes(true);
        const CapturedMessages captured;
        b.button("deleteLibraryButton")->click();
        CHECK(captured.messages.size() == 1);
        CHECK_FALSE(user->isHidden());
        CHECK(fx.data.tools().contains(fx.user));
    }
    SUBCASE("new and duplicated libraries without a tools folder are not added")
    {
        // With the whole tools folder gone no library file can be created. The counts are taken
        // before the attempts, to show that neither the database nor the tree keeps a library that
        // was not saved.
        REQUIRE(QDir(fx.data.toolsFolder()).removeRecursively());
        const int libraries = fx.data.tools().size();
        const int items = b.tree->topLevelItemCount();
        const CapturedMessages captured;
        onNextModal([](QWidget& modal) {
            setAddLibraryFields(modal, "Fresh", "Tarvik", "Oak");
            pressAddLibrary(modal, QDialogButtonBox::Ok);
        });
        b.button("newLibraryButton")->click();
        b.tree->setCurrentItem(b.library("Brennick-Tarvik-Oak"));
        // Ok is pressed on the suggested values without touching the fields.
        onNextModal([](QWidget& modal) { pressAddLibrary(modal, QDialogButtonBox::Ok); });
        b.button("duplicateLibraryButton")->click();
        // One message for the new library and one for the duplicate.
        CHECK(captured.messages.size() == 2);
        CHECK(fx.data.tools().size() == libraries);
        CHECK(b.tree->topLevelItemCount() == items);
    }
}
