/*
 * Drives the tool browser dialog through its combo boxes, tree and buttons and checks what it
 * shows, stores and returns. Most cases fill an AppDataFolder and call setDatabase with libraries,
 * machine names and material names before they build a Browser, because the dialog reads them when
 * it is built. The flag given to Browser switches between browsing (false) and choosing a tool
 * (true). Two cases need no dialog at all: they render a single tool with toolInformationHtml and
 * check the markup.
 */
#include "browserfixture.h"

#include "messagecapture.h"

TEST_CASE("tool browser: an empty database gives an empty tree and \"All\" alone")
{
    AppDataFolder data;
    // With no machine or material names supplied, the "All" entries checked below must come from
    // the dialog itself.
    setDatabase(data, {}, {}, {});
    Browser b(true);
    CHECK(b.dialog.windowTitle() == "Select Tool");
    CHECK(b.tree->topLevelItemCount() == 0);
    CHECK(b.machine->count() == 1);
    CHECK(b.machine->itemText(0) == "All");
    CHECK(b.material->count() == 1);
    // Creating a library needs no current item, so this button stays enabled; the four others act
    // on a library or tool, and an empty tree offers none, even in selection mode.
    CHECK(b.button("newLibraryButton")->isEnabled());
    for (const char* disabled :
         {"duplicateLibraryButton", "deleteLibraryButton", "editToolButton", "selectButton"})
        CHECK_FALSE(b.button(disabled)->isEnabled());
}

TEST_CASE("tool browser: libraries with four groups each, tools under their type")
{
    AppDataFolder data;
    // Type 7 belongs to none of the four groups. The tool is expected under "End Mills", ahead of
    // "end", because tools keep their library order inside a group.
    auto user = data.writeLibrary("User+Tarvik+Oak.csv",
                                  {makeTool("odd", 7), makeTool("vee", qvTool::Vee), makeTool("end", 0)});
    auto deleted = builtIn("Gone+Tarvik+Oak.csv");
    // An emptied file name marks the library as deleted while the database still holds it: three
    // libraries go in and two tree items come out.
    deleted->fileName.clear();
    setDatabase(data, {builtIn("Brennick+Any+Any.csv", {"e", "b"}), user, deleted}, {"Any", "Tarvik"},
                {"Any", "Oak"});
    Browser b(false);
    REQUIRE(b.tree->topLevelItemCount() == 2);
    LibraryTreeItem* item = b.library("User-Tarvik-Oak");
    QStringList groups;
    for (int g = 0; g < item->childCount(); ++g)
        groups << item->child(g)->text(0);
    CHECK(groups == QStringList{"End Mills", "Ball Mills", "Vee", "Engravers"});
    CHECK(b.visibleTools(item) == QStringList{"End Mills/odd", "End Mills/end", "Vee/vee"});
    // Child 3 is "Engravers"; a group is present even when the library has no tool for it.
    CHECK(b.library("Brennick-Any-Any")->child(3)->childCount() == 0);

    // QIcon has no equality operator, so the icons are compared as rendered images. Both are
    // checked for null first, since a missing icon would also count as different from a present
    // one.
    const QImage lock = b.library("Brennick-Any-Any")->icon(0).pixmap(32).toImage();
    const QImage person = item->icon(0).pixmap(32).toImage();
    CHECK_FALSE(lock.isNull());
    CHECK_FALSE(person.isNull());
    CHECK(lock != person);

    // The deleted library stays out under any filter.
    b.material->setCurrentText("Oak");
    // Index 0 is "All". Going to "Oak" and back makes the dialog recompute which items are
    // visible, and that must not bring the deleted library back.
    b.material->setCurrentIndex(0);
    CHECK(b.visibleLibraries() == QStringList{"Brennick-Any-Any", "User-Tarvik-Oak"});
}

TEST_CASE("tool browser: machine and material filters")
{
    AppDataFolder data;
    auto userAny = data.writeLibrary("User+Any+Any.csv");
    // Machines of a four-part name: Tarvik KLX, then Orrin 2.
    auto twoMachines = data.writeLibrary("Mine+Orrin 2+Tarvik KLX+Softwood.csv");
    setDatabase(
        data,
        {builtIn("Brennick+Any+Any.csv"), userAny, builtIn("Brennick+Tarvik KLX+Hardwood.csv"), twoMachines},
        {"Any", "Tarvik KLX", "Orrin 2"}, {"Any", "Hardwood", "Softwood"});
    Browser b(false);
    // The display name of a four-part file name carries only the second machine, yet the "Orrin 2"
    // filter below must still find the library by its first one.
    CHECK(b.library("Mine-Tarvik KLX-Softwood") != nullptr);

    struct Case
    {
        const char* machine;
        const char* material;
        QStringList visible;
    };
    // "All" switches a filter off, while "Any" is an ordinary value to match. Brennick+Any+Any
    // passes every combination here, but User+Any+Any is matched literally and drops out as soon
    // as a specific machine or material is set. For "Orrin 2" with "Hardwood", the Mine library
    // fails on material and Brennick+Tarvik KLX fails on machine, which leaves one library.
    const Case cases[] = {
        {"All",
         "All",
         {"Brennick-Any-Any", "User-Any-Any", "Brennick-Tarvik KLX-Hardwood", "Mine-Tarvik KLX-Softwood"}},
        {"Orrin 2", "All", {"Brennick-Any-Any", "Mine-Tarvik KLX-Softwood"}},
        {"Tarvik KLX", "Hardwood", {"Brennick-Any-Any", "Brennick-Tarvik KLX-Hardwood"}},
        {"All", "Softwood", {"Brennick-Any-Any", "Mine-Tarvik KLX-Softwood"}},
        {"Any", "Any", {"Brennick-Any-Any", "User-Any-Any"}},
        {"Orrin 2", "Hardwood", {"Brennick-Any-Any"}},
    };
    // One browser serves all the cases, so each filter is applied on top of the previous one and
    // items hidden earlier have to reappear.
    for (const Case& c : cases) {
        CAPTURE(c.machine);
        CAPTURE(c.material);
        b.machine->setCurrentText(c.machine);
        b.material->setCurrentText(c.material);
        CHECK(b.visibleLibraries() == c.visible);
        QString machine, material;
        data.app()->lastFilter(machine, material);
        // The saved filter stores "All" as an empty string and other entries as their text.
        CHECK(machine == (QString(c.machine) == "All" ? "" : c.machine));
        CHECK(material == (QString(c.material) == "All" ? "" : c.material));
    }
}

TEST_CASE("tool browser: saved filters are restored, a stale one is dropped")
{
    AppDataFolder data;
    setDatabase(data, {builtIn("A+Orrin 2+Softwood.csv"), builtIn("B+Tarvik+Oak.csv")}, {"Orrin 2", "Tarvik"},
                {"Softwood", "Oak"});
    {
        // The filter has to be saved before the Browser is built, since the combo boxes take their
        // start values from it.
        data.app()->setLastFilter("Tarvik", "Oak");
        Browser b(false);
        CHECK(b.machine->currentText() == "Tarvik");
        CHECK(b.material->currentText() == "Oak");
        CHECK(b.visibleLibraries() == QStringList{"B-Tarvik-Oak"});
    }
    {
        // "Gone" is not among the machine names, so the machine falls back to "All" and its saved
        // value is cleared. The material is still known and survives on its own.
        data.app()->setLastFilter("Gone", "Softwood");
        Browser b(false);
        CHECK(b.machine->currentText() == "All");
        CHECK(b.material->currentText() == "Softwood");
        QString machine, material;
        data.app()->lastFilter(machine, material);
        CHECK(machine.isEmpty());
        CHECK(material == "Softwood");
    }
}

TEST_CASE("tool browser: the panel shows the tool in its own unit")
{
    auto tool = makeTool("", qvTool::Vee);
    tool->setVendor("Acme");
    tool->setModel("V-90");
    // The record holds half of the included angle, so 45 is shown as 90.0. Lengths are held in
    // millimetres: 12.7 / 25.4 gives 0.500 in and 0.254 / 25.4 gives 0.010 in.
    tool->setAngle(45);
    tool->setLength(12.7);
    tool->setFinishAllowance(0.254);
    const QString inch = SpeedFeedDialog::toolInformationHtml(*tool);
    CHECK(inch.startsWith("<center><b>Acme, V-90</b></center><center>#102</center><br/><table>"));
    CHECK(inch.contains("<td><b1>Diameter:</b></td><td>0.125 in</td>"));
    CHECK(inch.contains("<td><b1>Feed Rate:</b></td><td>10.0 in/min</td>"));
    CHECK(inch.contains("<td><b1>Flute Length:</b></td><td>0.500 in</td>"));
    CHECK(inch.contains("<td><b1>Included Angle:</b></td><td>90.0 </td>"));
    CHECK(inch.contains("<td><b1>Stepover:</b></td><td>20.0 %</td>"));
    CHECK(inch.contains("<td><b1>Finish Allowance:</b></td><td>0.010 in</td>"));
    // Only the display unit changes, not the stored numbers: 0.125 in becomes 3.175 mm and 10.0
    // in/min becomes 254.0 mm/min.
    tool->setDisplayMm(true);
    const QString mm = SpeedFeedDialog::toolInformationHtml(*tool);
    CHECK(mm.contains("<td>3.175 mm</td>"));
    CHECK(mm.contains("<td>254.0 mm/min</td>"));
    tool->setVendor("");
    tool->setModel("");
    // With vendor and model both empty, the ", " between them must go as well.
    CHECK(SpeedFeedDialog::toolInformationHtml(*tool).startsWith("<center><b></b></center>"));
}

TEST_CASE("tool browser: the panel escapes library texts and links only web addresses")
{
    // Python's html.parser reports the title text and every link it finds.
    const std::string script = "import sys\n"
                               "from html.parser import HTMLParser\n"
                               "class P(HTMLParser):\n"
                               "    def __init__(self):\n"
                               "        super().__init__(convert_charrefs=True)\n"
                               "        self.text = []\n"
                               "        self.tags = []\n"
                               "    def handle_starttag(self, tag, attrs):\n"
                               "        self.tags.append(tag)\n"
                               "        if tag == 'a':\n"
                               "            print('href=' + dict(attrs).get('href', ''))\n"
                               "    def handle_data(self, data):\n"
                               "        self.text.append(data)\n"
                               "p = P()\n"
                               "p.feed(sys.stdin.read())\n"
                               "print('title=' + p.text[0])\n"
                               "print('bold=' + str(p.tags.count('b')))\n";
    struct Case
    {
        const char* url;
        const char* href; // empty: no link
    };
    // The expected links are what an HTML parser reads back, so "&" is plain again after
    // unescaping, while quotes and spaces stay percent-encoded as %22 and %20. Schemes other than
    // http and https give no link.
    const Case cases[] = {
        {"https://shop.example/tools?id=1&kind=\"v\"", "https://shop.example/tools?id=1&kind=%22v%22"},
        {"http://shop.example/a b", "http://shop.example/a%20b"},
        {"javascript:alert(1)", ""},
        {"file:///etc/passwd", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        CAPTURE(c.url);
        auto tool = makeTool("", 0);
        // Markup in the vendor must come out as text; if it passed through as a tag, the first
        // text the parser reports would be just "x". The "%1" in the model would be replaced if
        // the title went through a later QString::arg call.
        tool->setVendor("<b>x</b>&");
        tool->setModel("\"m\" %1");
        tool->setUrl(QString::fromLatin1(c.url));
        const QString html = SpeedFeedDialog::toolInformationHtml(*tool);
        // The script prints links while it parses and the title and tag count afterwards, so an
        // href line comes first in the expected output.
        const tsupport::ProcessResult r = tsupport::RunPython(script, {}, html.toStdString());
        REQUIRE_MESSAGE(r.exitCode == 0, r.err);
        const QStringList lines = QString::fromStdString(r.out).split('\n', Qt::SkipEmptyParts);
        QStringList expected;
        if (*c.href)
            expected << QString("href=") + c.href;
        // The only bold tags are the panel's own: the title and the two parameter headings.
        expected << "title=<b>x</b>&, \"m\" %1"
                 << "bold=4";
        CHECK(lines == expected);
    }
}

TEST_CASE("tool browser: the current item drives the buttons, the panel and the chosen tool")
{
    AppDataFolder data;
    auto user = data.writeLibrary("User+Tarvik+Oak.csv", {makeTool("mine", 0)});
    setDatabase(data, {builtIn("Brennick+Tarvik+Oak.csv", {"shipped"}), user}, {"Tarvik"}, {"Oak"});
    for (const bool selection : {false, true}) {
        CAPTURE(selection);
        Browser b(selection);
        LibraryTreeItem* userItem = b.library("User-Tarvik-Oak");
        LibraryTreeItem* builtInItem = b.library("Brennick-Tarvik-Oak");

        b.tree->setCurrentItem(b.tool(userItem, "mine"));
        CHECK(b.button("editToolButton")->isEnabled());
        CHECK(b.button("selectButton")->isEnabled() == selection);
        CHECK(b.panel->toPlainText().contains("Diameter:"));
        // The result is the library's own record, compared by pointer. The extra parentheses hand
        // doctest a plain bool, so it need not print the pointers.
        CHECK((b.dialog.chosenTool() == user->tools[0]));

        b.tree->setCurrentItem(b.tool(builtInItem, "shipped"));
        CHECK_FALSE(b.button("editToolButton")->isEnabled());

        // A shipped library can be duplicated but not deleted; the user's library can be deleted.
        b.tree->setCurrentItem(builtInItem);
        CHECK(b.button("duplicateLibraryButton")->isEnabled());
        CHECK_FALSE(b.button("deleteLibraryButton")->isEnabled());
        b.tree->setCurrentItem(userItem);
        CHECK(b.button("deleteLibraryButton")->isEnabled());

        b.tree->setCurrentItem(b.tool(userItem, "mine"));
        // Child 0 is a group heading, neither library nor tool. A tool is made current just
        // before, so the checks show that its buttons, panel text and chosen tool are cleared
        // again.
        b.tree->setCurrentItem(userItem->child(0));
        for (const char* name :
             {"editToolButton", "selectButton", "duplicateLibraryButton", "deleteLibraryButton"})
            CHECK_FALSE(b.button(name)->isEnabled());
        CHECK(b.panel->toPlainText().isEmpty());
        CHECK((b.dialog.chosenTool() == nullptr));
        // Accepting without a current tool must still give a null result.
        b.dialog.accept();
        CHECK((b.dialog.takeResult() == nullptr));
    }
}

TEST_CASE("tool browser: choosing a tool, by mode")
{
    // doctest runs the test case from the top for each subcase, so every mode starts with a fresh
    // data folder and untouched last tools.
    AppDataFolder data;
    auto user = data.writeLibrary("User+Tarvik+Oak.csv", {makeTool("end", 0), makeTool("vee", qvTool::Vee)});
    // Different diameters let the checks on the last tool tell which of the two was remembered.
    user->tools[0]->setDiameter(6.35);
    user->tools[1]->setDiameter(12.7);
    setDatabase(data, {user}, {"Tarvik"}, {"Oak"});

    SUBCASE("browse mode: double-click and Select do nothing, Ok keeps the current tool as the last one")
    {
        Browser b(false);
        ToolTreeItem* item = b.tool(b.library("User-Tarvik-Oak"), "end");
        b.tree->setCurrentItem(item);
        // The handlers are called directly, which shows that the mode check sits in them and not
        // just in the button's enabled state.
        b.dialog.itemDoubleClicked(item, 0);
        b.dialog.selectCurrentTool();
        CHECK(b.dialog.result() != QDialog::Accepted);
        b.dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        CHECK((b.dialog.takeResult() == user->tools[0]));
        CHECK(data.app()->lastTool().diameter() == doctest::Approx(6.35));
    }
    SUBCASE("selection mode: double-click chooses; a vee goes to the vee slot")
    {
        Browser b(true);
        ToolTreeItem* item = b.tool(b.library("User-Tarvik-Oak"), "vee");
        // The item is never made current by the test; the double-clicked item itself decides the
        // choice.
        b.dialog.itemDoubleClicked(item, 0);
        CHECK(b.dialog.result() == QDialog::Accepted);
        CHECK((b.dialog.takeResult() == user->tools[1]));
        CHECK(data.app()->lastVeeTool().diameter() == doctest::Approx(12.7));
    }
    SUBCASE("selection mode: the Select button chooses the current tool")
    {
        Browser b(true);
        b.tree->setCurrentItem(b.tool(b.library("User-Tarvik-Oak"), "end"));
        b.button("selectButton")->click();
        CHECK(b.dialog.result() == QDialog::Accepted);
        CHECK((b.dialog.takeResult() == user->tools[0]));
    }
    SUBCASE("rejected: nothing")
    {
        Browser b(true);
        b.tree->setCurrentItem(b.tool(b.library("User-Tarvik-Oak"), "end"));
        b.dialog.reject();
        CHECK((b.dialog.takeResult() == nullptr));
    }
}
