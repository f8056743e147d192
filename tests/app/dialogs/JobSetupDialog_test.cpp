// The job setup dialog on its own: filling, units switching, range checks in the order of the
// fields, names the lists lack, and the pictures that follow the zero combos.

#include "dialogs/job/JobSetupDialog.h"

#include "dialogsfixture.h"

#include <doctest/doctest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace dialogtests;

namespace {

// Searches the whole widget tree below the parent. REQUIRE ends the test case on a missing name,
// so a renamed widget fails with its name in the message and not with a null pointer.
template <class T> T* child(QWidget* parent, const char* name)
{
    T* found = parent->findChild<T*>(QString::fromLatin1(name));
    REQUIRE_MESSAGE(found, name);
    return found;
}

// Collects the dialog's widgets by name once. Each lookup is required, so constructing this also
// checks that all of the named widgets exist with the expected types.
struct Widgets
{
    explicit Widgets(QWidget* d)
        : width(child<QLineEdit>(d, "width")), height(child<QLineEdit>(d, "height")),
          thickness(child<QLineEdit>(d, "thickness")), retractheight(child<QLineEdit>(d, "retractheight")),
          units(child<QComboBox>(d, "units")), zeroXY(child<QComboBox>(d, "zeroXY")),
          zeroZ(child<QComboBox>(d, "zeroZ")), labelUnits1(child<QLabel>(d, "labelUnits1")),
          labelUnits4(child<QLabel>(d, "labelUnits4")), zStockLabel(child<QLabel>(d, "zStockLabel")),
          xyStockLabel(child<QLabel>(d, "xyStockLabel")), ok(child<QPushButton>(d, "ok"))
    {}
    // These pointers don't own anything: the widgets belong to the dialog and are gone when it is
    // destroyed.
    QLineEdit *width, *height, *thickness, *retractheight;
    QComboBox *units, *zeroXY, *zeroZ;
    QLabel *labelUnits1, *labelUnits4, *zStockLabel, *xyStockLabel;
    QPushButton* ok;
};

// The order of declaration matters. The base class makes the document first, then the dialog takes
// it, then ui searches the finished dialog; destruction runs the other way, so the dialog goes
// before its document.
struct Fixture : doctests::DocFixture
{
    JobSetupDialog dialog{nullptr, doc.get()};
    Widgets ui{&dialog};

    // The modified flag is raised after setText because setText clears it; the field then looks as
    // it would after real typing.
    void type(QLineEdit* edit, const QString& text)
    {
        edit->selectAll();
        edit->setText(text);
        edit->setModified(true);
    }
};

} // namespace

TEST_CASE("job setup: units switch converts the shown lengths both ways, typed expressions first")
{
    Fixture f;
    f.dialog.values.width = 203.2;
    f.dialog.values.height = 100.0;
    f.dialog.loadValues();
    CHECK(f.ui.width->text() == "203.200");
    CHECK(f.ui.labelUnits1->text() == "mm");
    CHECK(f.ui.units->currentIndex() == 1);

    // Row 0 is inches and row 1 millimetres. The switch rewrites the fields at once, without Ok:
    // 203.2 / 25.4 = 8, now shown with four decimals in place of three. It also updates
    // values.metric.
    f.ui.units->setCurrentIndex(0);
    CHECK(f.ui.width->text() == "8.0000");
    CHECK(f.ui.labelUnits4->text() == "in");
    CHECK_FALSE(f.dialog.values.metric);
    f.ui.units->setCurrentIndex(1);
    CHECK(f.ui.width->text() == "203.200");
    CHECK(f.dialog.values.width == doctest::Approx(203.2));

    // "10*2" typed in millimetres is 20 mm, not 20 inches.
    f.type(f.ui.height, "10*2");
    // The pending text must be evaluated in the old unit before the new one takes effect: 10*2
    // gives 20 mm, shown as 20 / 25.4 = 0.7874. Evaluated after the switch it would have become
    // 508 mm.
    f.ui.units->setCurrentIndex(0);
    CHECK(f.dialog.values.height == doctest::Approx(20.0));
    CHECK(f.ui.height->text() == "0.7874");
}

TEST_CASE("job setup: Ok checks height, width, thickness, retract in order and reports only the first")
{
    struct Case
    {
        bool metric;
        const char* height;
        const char* width;
        const char* thickness;
        const char* retract;
        const char* box; // empty: accepted
    } cases[] = {
        {true, "5000", "5000", "500", "50", ""},
        {true, "5000.001", "1", "1", "1", "Error: 'Height' must be between 1.000 and 5000.000 mm"},
        {true, "100", "0.9", "0.05", "1", "Error: 'Width' must be between 1.000 and 5000.000 mm"},
        {true, "100", "100", "0.05", "0.1", "Error: 'Thickness' must be between 0.100 and 500.000 mm"},
        {true, "100", "100", "10", "0.2", "Error: 'Retract Height' must be between 0.250 and 50.000 mm"},
        {true, "100", "100", "10", "0.25", ""},
        // 0.05 in is 1.27 mm, inside the millimetre range, but below the inch one.
        {false, "0.05", "10", "1", "1", "Error: 'Height' must be between 0.100 and 200.000 in"},
        {false, "200", "200", "0.005", "0.01", ""},
    };
    for (const Case& c : cases) {
        CAPTURE(c.height);
        CAPTURE(c.width);
        CAPTURE(c.thickness);
        CAPTURE(c.retract);
        Fixture f;
        CapturedBoxes boxes;
        // The unit is set before loadValues, so the texts typed below are read in that unit.
        f.dialog.values.metric = c.metric;
        f.dialog.loadValues();
        f.dialog.show();
        f.type(f.ui.height, c.height);
        f.type(f.ui.width, c.width);
        f.type(f.ui.thickness, c.thickness);
        f.type(f.ui.retractheight, c.retract);
        // A value that neither accept nor reject sets, so a refused Ok can be told from one that
        // closed the dialog with any result.
        f.dialog.setResult(-1);
        QTest::mouseClick(f.ui.ok, Qt::LeftButton);
        if (QString(c.box).isEmpty()) {
            CHECK(boxes.boxes.isEmpty());
            CHECK(f.dialog.result() == QDialog::Accepted);
            CHECK_FALSE(f.dialog.isVisible());
        } else {
            CHECK(boxes.boxes == QStringList{c.box});
            CHECK(f.dialog.result() == -1);
            // A refused dialog must also stay open, so the user can correct the field.
            CHECK(f.dialog.isVisible());
        }
    }
}

TEST_CASE("job setup: Ok without edits gives back what was filled, names the lists lack included")
{
    struct Case
    {
        const char* material;
        const char* machine;
        QStringList materials;
        // What Ok must leave behind. A name absent from the list, such as "Oak", comes back as it
        // was; an empty material becomes the first one listed, "Softwood", or stays empty when
        // there is no list to take it from.
        const char* storedMaterial;
        const char* storedMachine;
    } cases[] = {
        {"Hardwood", "Mollen Halden", {"Softwood", "Hardwood"}, "Hardwood", "Mollen Halden"},
        {"Oak", "Shopbuilt 3", {"Softwood", "Hardwood"}, "Oak", "Shopbuilt 3"},
        {"", "", {"Softwood", "Hardwood"}, "Softwood", "Tarvik Ostra"},
        {"", "", {}, "", "Tarvik Ostra"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.material);
        Fixture f;
        // The list is filled before loadValues, so the stored material can be matched against it
        // when the combo is set.
        f.dialog.addMaterials(c.materials);
        // A reference, not a copy: the checks after Ok read what the dialog itself wrote into its
        // values.
        JobSetupValues& v = f.dialog.values;
        v.width = 300.0;
        v.height = 123.456789;
        v.thickness = 18.0;
        v.retractHeight = 5.0;
        v.modelResolution = 3;
        v.zeroXY = 2;
        v.zeroZ = 1;
        v.material = c.material;
        v.machine = c.machine;
        v.tiles.currentIndex = 4;
        v.tiles.enabled = true;
        f.dialog.loadValues();
        QTest::mouseClick(f.ui.ok, Qt::LeftButton);
        REQUIRE(f.dialog.result() == QDialog::Accepted);
        CHECK(v.material == c.storedMaterial);
        CHECK(v.machine == c.storedMachine);
        CHECK(v.width == 300.0);
        CHECK(v.height == doctest::Approx(123.456789));
        CHECK(v.modelResolution == 3);
        CHECK(v.zeroXY == 2);
        CHECK(v.zeroZ == 1);
        CHECK(v.metric);
        CHECK((v.tiles.currentIndex == 4 && v.tiles.enabled));
    }
}

TEST_CASE("job setup: the pictures follow the zero combos, an unknown row shows none")
{
    Fixture f;
    // Compares the label's entire HTML, so a changed size attribute or wrapper fails as well as a
    // wrong path.
    const auto shows = [](QLabel* label, const QString& path) {
        return label->text() ==
               QStringLiteral("<html><head/><body><p><img src=\"%1\"/></p></body></html>").arg(path);
    };
    CHECK(shows(f.ui.zStockLabel, ":/qml/images/stock_size_z_bottom.png"));
    CHECK(shows(f.ui.xyStockLabel, ":/qml/images/zero_xy_sw.png"));
    // Filling from the default values changes the height picture from bottom to top, so the
    // pictures set at construction don't stand for the defaults.
    f.dialog.loadValues();
    CHECK(shows(f.ui.zStockLabel, ":/qml/images/stock_size_z_top.png"));
    const char* xy[] = {":/qml/images/zero_xy_sw.png", ":/qml/images/zero_xy_w.png",
                        ":/qml/images/zero_xy_nw.png", ":/qml/images/zero_xy_center.png"};
    // Counting down reaches row 0 from row 1. QComboBox sends no index change when the row set is
    // already the current one, so going up could leave row 0 untested if the combo stood there.
    for (int i = 3; i >= 0; --i) {
        f.ui.zeroXY->setCurrentIndex(i);
        CHECK(shows(f.ui.xyStockLabel, xy[i]));
        // Every picture is in the resources, at both resolutions.
        CHECK(QImage(xy[i]).size() == QSize(60, 60));
        // "@2x" is Qt's file name suffix for double-resolution images, hence 120 pixels where the
        // plain picture has 60.
        CHECK(QImage(QString(xy[i]).replace(".png", "@2x.png")).size() == QSize(120, 120));
    }
    f.ui.zeroZ->setCurrentIndex(1);
    CHECK(shows(f.ui.zStockLabel, ":/qml/images/stock_size_z_bottom.png"));
    // Row 4 is one past the last of the four pictures; the lookup must answer with an empty path
    // for it.
    CHECK(JobSetupDialog::zeroXYPicture(4).isEmpty());
    for (const char* path : {":/qml/images/stock_size_xy.png", ":/qml/images/stock_size_z_top.png",
                             ":/qml/images/stock_size_z_bottom.png"})
        CHECK(!QImage(path).isNull());
}
