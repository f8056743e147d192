/*
 * Tests the dialog that collects name, machine and material for a new library and turns them into
 * a file name joined with plus signs. Most cases build the dialog without running it, change a
 * field and read the error label, which follows the edits at once. The last case runs it modally
 * and looks at the returned file name. A temporary data folder with loaded libraries has to be in
 * place before a dialog is built, since the combo entries and the check for an existing library
 * depend on it.
 */
#include "toolui/AddLibraryDialog.h"

#include "qtstrings.h"
#include "toolfixture.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDirIterator>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Finds the dialog's widgets by object name, so renaming one in the dialog breaks these tests. The
// pointers belong to the dialog and are valid no longer than it is.
struct Fields
{
    explicit Fields(QWidget& dialog)
        : name(dialog.findChild<QLineEdit*>("nameLineEdit")),
          machine(dialog.findChild<QComboBox*>("machineComboBox")),
          material(dialog.findChild<QComboBox*>("materialComboBox")),
          error(dialog.findChild<QLabel*>("errorLabel")),
          buttons(dialog.findChild<QDialogButtonBox*>("buttonBox"))
    {
        // REQUIRE ends the test here, before a missing widget could be dereferenced as a null
        // pointer.
        REQUIRE(name);
        REQUIRE(machine);
        REQUIRE(material);
        REQUIRE(error);
        REQUIRE(buttons);
    }
    QLineEdit* name;
    QComboBox* machine;
    QComboBox* material;
    QLabel* error;
    QDialogButtonBox* buttons;
};

// Two user libraries, listed in name order: machines Orrin 2, Tarvik KLX; materials Softwood,
// Hardwood.
void twoLibraries(const AppDataFolder& data)
{
    // The parts between the plus signs are name, machine and material. Softwood comes before
    // Hardwood because Acme sorts before Brennick; the values themselves are not sorted.
    data.writeLibrary("Brennick+Tarvik KLX+Hardwood.csv");
    data.writeLibrary("Acme+Orrin 2+Softwood.csv");
    data.loadUserLibraries();
}

} // namespace

TEST_CASE("new library: opens with \"User\" and the first machine and material")
{
    AppDataFolder data;
    twoLibraries(data);
    AddLibraryDialog dialog(nullptr, QString(), QString(), QString());
    const Fields f(dialog);
    CHECK(dialog.windowTitle() == "Create New Library");
    CHECK(f.name->text() == "User");
    CHECK(f.machine->currentText() == "Orrin 2");
    CHECK(f.material->currentText() == "Softwood");
    CHECK(f.machine->isEditable());
    CHECK(f.error->text().isEmpty());
    CHECK(dialog.validateNewLibrary());

    // The focus chain visits the combos before the name.
    QWidget* w = f.material;
    QStringList order;
    // The focus chain is a ring that also passes through other widgets, so the walk skips unknown
    // names and stops after 50 steps if one of the three is missing.
    for (int steps = 0; steps < 50 && order.size() < 3; ++steps, w = w->nextInFocusChain()) {
        const QString n = w->objectName();
        if ((n == "materialComboBox" || n == "machineComboBox" || n == "nameLineEdit") && !order.contains(n))
            order << n;
    }
    CHECK(order == QStringList{"materialComboBox", "machineComboBox", "nameLineEdit"});
}

TEST_CASE("new library: the checks, first failing rule first")
{
    AppDataFolder data;
    twoLibraries(data);
    AddLibraryDialog dialog(nullptr, "Acme", "Orrin 2", "Softwood");
    const Fields f(dialog);
    CHECK(f.error->text() == "ERROR: Library Name Exists.");

    // A different name is enough to clear the clash, although machine and material still match the
    // Acme library.
    f.name->setText("Acme2");
    CHECK(f.error->text().isEmpty());
    f.material->setCurrentText("Plywood"); // not in the list, still fine
    CHECK(f.error->text().isEmpty());
    // Fields are emptied from last to first. Each newly empty one takes over the message, which
    // shows that Name is checked before Machine and Machine before Material.
    f.material->setCurrentText("");
    CHECK(f.error->text() == "ERROR: Empty 'Material' field");
    f.machine->setCurrentText("");
    CHECK(f.error->text() == "ERROR: Empty 'Machine' field");
    f.name->clear();
    CHECK(f.error->text() == "ERROR: Empty 'Name' field");
    CHECK_FALSE(dialog.validateNewLibrary());
}

TEST_CASE("new library: an empty database shows the machine's error before the material's")
{
    AppDataFolder data;
    data.loadUserLibraries();
    REQUIRE(data.tools().machines.isEmpty());
    AddLibraryDialog dialog(nullptr, QString(), QString(), QString());
    const Fields f(dialog);
    CHECK(f.machine->currentText().isEmpty());
    CHECK(f.material->currentText().isEmpty());
    CHECK(f.error->text() == "ERROR: Empty 'Machine' field");
    f.machine->setCurrentText("Tarvik");
    CHECK(f.error->text() == "ERROR: Empty 'Material' field");
}

TEST_CASE("new library: each part must be a plain part of a file name in the tools folder")
{
    AppDataFolder data;
    twoLibraries(data);
    struct Case
    {
        const char* text;
        bool accepted;
    };
    // Slashes, backslashes, tabs and line breaks are refused. Two dots pass, because joined with
    // the other parts they are no path of their own, and two spaces do not count as an empty
    // field.
    const Case cases[] = {
        {"a/b", false},         {"../up", false}, {"x\\y", false},      {"a\tb", false},
        {"line\nbreak", false}, {"/abs", false},  {"Tarvik KLX", true}, {"Soft Plastic", true},
        {"v1.2", true},         {"..", true},     {"  ", true},         {"a+b", true},
    };
    const char* const names[] = {"Name", "Machine", "Material"};
    for (int field = 0; field < 3; ++field) {
        for (const Case& c : cases) {
            CAPTURE(names[field]);
            CAPTURE(c.text);
            const QString text = QString::fromLatin1(c.text);
            // One field gets the text under test and the other two get valid values, so the
            // message can name no other field.
            AddLibraryDialog dialog(nullptr, field == 0 ? text : "Mine", field == 1 ? text : "Tarvik",
                                    field == 2 ? text : "Oak");
            const Fields f(dialog);
            CHECK(dialog.validateNewLibrary() == c.accepted);
            if (c.accepted)
                CHECK(f.error->text().isEmpty());
            else
                CHECK(f.error->text() == QStringLiteral("ERROR: Invalid '%1' field").arg(names[field]));
        }
    }
    // A name the database would pass over on the next start.
    for (const char* hidden : {"~old", "!draft", " ~old"}) {
        CAPTURE(hidden);
        AddLibraryDialog dialog(nullptr, hidden, "Tarvik", "Oak");
        // The leading space in " ~old" must not hide the mark: outer spaces are dropped from the
        // name before it becomes a file name.
        CHECK_FALSE(dialog.validateNewLibrary());
        CHECK(Fields(dialog).error->text() == "ERROR: Invalid 'Name' field");
    }
    // Nothing was written anywhere by checking.
    QStringList files = QDir(data.toolsFolder()).entryList(QDir::Files);
    files.sort();
    CHECK(files == QStringList{"Acme+Orrin 2+Softwood.csv", "Brennick+Tarvik KLX+Hardwood.csv"});
}

TEST_CASE("new library: the modal run gives the file name only for Ok on valid input")
{
    AppDataFolder data;
    twoLibraries(data);
    struct Case
    {
        const char* name;
        bool ok;
        const char* result;
    };
    // In the first row the outer spaces go and the inner plus becomes a space, since a plus
    // separates the three parts. The rows with an empty result cover Cancel and three kinds of
    // invalid name.
    const Case cases[] = {
        {" My+Tools ", true, "My Tools+Orrin 2+Softwood.csv"},
        {"Fresh", false, ""},
        {"", true, ""},
        {"Acme", true, ""}, // exists
        {"a/b", true, ""},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        // The handler must be registered first, because getLibraryFileName does not return until
        // the modal dialog has ended.
        onNextModal([c](QWidget& modal) {
            const Fields f(modal);
            f.name->setText(QString::fromLatin1(c.name));
            f.buttons->button(c.ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
        });
        CHECK(AddLibraryDialog::getLibraryFileName(nullptr, QString(), QString(), QString()) ==
              QString::fromLatin1(c.result));
    }
}
