/*
 * Checks how a CADDoc starts up, what its setters clamp and announce, and how its expression
 * variables follow the stock. Most cases build a document through DocFixture, attach a
 * SignalRecorder with watchDocument, call setters and compare the recorded signal names in order.
 * Taking the log also empties it, so successive checks in one case see just the newest signals.
 * Two things are tested separately throughout: the signals that go out and the needs-save flag,
 * because a setter can emit fileChanged without raising the flag. Lengths are held in millimetres
 * whatever unit is displayed.
 */
#include "docfixture.h"

#include "relief/qvArtDoc.h"

#include <doctest/doctest.h>

#include <QSettings>

#include <cmath>

using namespace doctests;

TEST_CASE("CADDoc: a new document from an empty settings file")
{
    DocFixture f;
    CADDoc& d = *f.doc;
    const JobSetup j = d.jobSetup();
    CHECK(d.elements().isEmpty());
    REQUIRE(d.layers().size() == 1);
    CHECK(d.layers()[0].uuid.isEmpty());
    CHECK(d.layers()[0].name == "DEFAULT");
    CHECK(d.activeLayerId().isEmpty());
    CHECK(d.toolpathManager().groupCount() == 0);
    CHECK_FALSE(d.canUndo());
    CHECK_FALSE(d.canRedo());
    CHECK_FALSE(d.needsSave());
    CHECK_FALSE(d.hasFileName());
    // Stock defaults are whole or simple inch fractions kept in millimetres: 203.2 is 8 in, 25.4
    // is 1 in, 12.7 is half an inch and the grid's 6.35 is a quarter.
    CHECK(j.width == 203.2);
    CHECK(j.height == 203.2);
    CHECK(j.thickness == 25.4);
    CHECK(j.retract == 12.7);
    CHECK(j.zeroX == 0.0);
    CHECK(j.zeroY == 0.0);
    CHECK(j.zeroZ == 0.0);
    CHECK_FALSE(j.displayMM);
    CHECK(j.gridEnabled);
    CHECK(j.gridSpacing == 6.35);
    CHECK(j.tabWidth == 12.7);
    CHECK(j.tabHeight == 12.7);
    CHECK(j.tolerance == 0.025);
    CHECK(d.unitSuffix() == "in");
    const BackgroundSettings b = d.backgroundSettings();
    CHECK_FALSE(b.visible);
    CHECK(b.image.size() == QSize(1, 1));
    CHECK(b.image.format() == QImage::Format_Grayscale8);
    CHECK_FALSE(d.tileSettings().enabled);
    CHECK(d.tileSettings().tileHeight == 508.0);
}

TEST_CASE("CADDoc: a new document takes the user's last settings, clamped")
{
    AppFolder folder;
    // The settings have to be in place before the document is built below, since the constructor
    // is what reads them.
    QSettings* s = folder.app()->settings();
    s->setValue("lastMaterial", "Oak");
    s->setValue("lastMachine", "Brennick 3");
    s->setValue("lastWidth", 10.0);
    s->setValue("lastHeight", 600.0);
    s->setValue("lastThickness", 12.0);
    s->setValue("lastZeroZ", -50.0);
    s->setValue("lastZeroX", 3.0);
    s->setValue("lastZeroY", 4.0);
    s->setValue("lastFileMM", true);
    s->setValue("gridSpacingMM", 0.01);
    CADDoc d(folder.app());
    const JobSetup j = d.jobSetup();
    CHECK(j.material == "Oak");
    CHECK(j.machine == "Brennick 3");
    CHECK(j.machineType == "Brennick");
    // The stored width of 10 is raised to the lower limit of 25, while 600 passes unchanged.
    CHECK(j.width == 25.0);
    CHECK(j.height == 600.0);
    CHECK(j.thickness == 12.0);
    // Program zero never below the stock's bottom face.
    CHECK(j.zeroZ == -12.0);
    CHECK(j.zeroX == 3.0);
    CHECK(j.zeroY == 4.0);
    CHECK(j.displayMM);
    // A stored spacing of 0.01 is raised to 0.1, so a bad setting can't produce a near-zero grid
    // step.
    CHECK(j.gridSpacing == 0.1);
    // Adjusting stored values during construction doesn't count as a change by the user.
    CHECK_FALSE(d.needsSave());
}

TEST_CASE("CADDoc: setters that mark the document changed, and those that do not")
{
    DocFixture f;
    CADDoc& d = *f.doc;
    tsupport::SignalRecorder r;
    watchDocument(r, &d);

    SUBCASE("stock size is clamped and switches tiling off")
    {
        TileSettings t;
        t.enabled = true;
        d.setTileSettings(t);
        // Drops the signals caused by enabling tiling, so the check below sees those of the size
        // change alone.
        r.clear();
        d.setDocumentSize(0, 10.0, 1000.0);
        CHECK(d.jobSetup().width == 25.0);
        CHECK(d.jobSetup().height == 1000.0);
        CHECK_FALSE(d.tileSettings().enabled);
        // The order matters: the expression context is announced first, then the tiling that was
        // switched off, and the file change last.
        CHECK(r.take() == QStringList{"expressionContextChagned(...)", "tileSettingsChanged", "fileChanged"});
        CHECK(d.needsSave());
    }
    SUBCASE("an unchanged material emits nothing")
    {
        // Each value is set to what it already is; the setters must compare before they emit or
        // raise the flag.
        d.setMaterial(d.material());
        d.setMachine(d.machine());
        d.setMachineType(d.machineType());
        CHECK(r.log().isEmpty());
        CHECK_FALSE(d.needsSave());
        d.setMaterial("MDF");
        CHECK(r.take() == QStringList{"fileChanged"});
        CHECK(d.needsSave());
    }
    SUBCASE("thickness is clamped and does not mark the document")
    {
        d.setThickness(0.0);
        CHECK(d.jobSetup().thickness == 0.1);
        // The context signal is needed because the variables t, tin and tmm are derived from the
        // thickness. There is no fileChanged here, unlike for a size change.
        CHECK(r.take() == QStringList{"expressionContextChagned(...)"});
        CHECK_FALSE(d.needsSave());
    }
    SUBCASE("tab size and tolerance are stored silently")
    {
        d.setTabSize(3.0, 4.0);
        d.setTolerance(0.1);
        CHECK(d.jobSetup().tabWidth == 3.0);
        CHECK(d.jobSetup().tabHeight == 4.0);
        CHECK(d.jobSetup().tolerance == 0.1);
        CHECK(r.log().isEmpty());
        CHECK_FALSE(d.needsSave());
    }
    SUBCASE("notes change only when text or flag differs")
    {
        // An empty text with the flag on is the state of a new document, so this is no change.
        // Turning the flag off alone, as below, is one.
        d.setNotes({QString(), true});
        CHECK(r.log().isEmpty());
        d.setNotes({QString(), false});
        CHECK(r.take() == QStringList{"fileChanged"});
        CHECK_FALSE(d.showNotes());
    }
    SUBCASE("file names")
    {
        d.setFileName("/tmp/a.qvd");
        CHECK(r.take() == QStringList{"fileChanged"});
        d.setFileName("/tmp/a.qvd");
        CHECK(r.log().isEmpty());
        // The name is the same as before, yet fileLoaded goes out: loading is announced without
        // comparing names, whereas setFileName stays silent on a repeat.
        d.setLoadedFileName("/tmp/a.qvd");
        CHECK(r.take() == QStringList{"fileLoaded"});
        d.clearFileName();
        CHECK(r.take() == QStringList{"fileChanged"});
        // Naming, loading and clearing the name have all signalled by now, and none of them has
        // raised the flag. It takes markNeedsSave to do so here.
        CHECK_FALSE(d.needsSave());
        d.markNeedsSave();
        CHECK(d.needsSave());
        d.markSaved();
        CHECK_FALSE(d.needsSave());
    }
}

TEST_CASE("CADDoc: a job setup is applied whole, clamping only the stock size")
{
    DocFixture f;
    CADDoc& d = *f.doc;
    tsupport::SignalRecorder r;
    watchDocument(r, &d);
    JobSetup j;
    j.width = 10.0;
    j.height = 300.0;
    // Values that other routes would correct: setThickness raises 0 to 0.1, and the constructor
    // limits program zero to the stock's bottom and the grid spacing to 0.1. Setting a whole job
    // keeps all three as given.
    j.thickness = 0.0;
    j.zeroZ = -99.0;
    j.gridSpacing = 0.0;
    j.displayMM = true;
    j.material = "Pine";
    d.setJobSetup(j, 0);
    const JobSetup got = d.jobSetup();
    CHECK(got.width == 25.0);
    CHECK(got.height == 300.0);
    CHECK(got.thickness == 0.0);
    CHECK(got.zeroZ == -99.0);
    CHECK(got.gridSpacing == 0.0);
    CHECK(got.material == "Pine");
    CHECK(d.displayMM());
    // The first three signals are the sequence a size change gives; the second context signal
    // comes with the switch to millimetres. The grid signal carries the unclamped spacing of 0.
    CHECK(r.take() == QStringList{"expressionContextChagned(...)", "tileSettingsChanged", "fileChanged",
                                  "expressionContextChagned(...)", "displayUnitsChanged",
                                  "gridChanged(0,true)"});
}

TEST_CASE("CADDoc: clear keeps the needs-save flag and emits in order")
{
    DocFixture f;
    CADDoc& d = *f.doc;
    auto a = square(0, 0);
    d.addElement(a);
    d.setFileName("/tmp/x.qvd");
    d.setNotes({"hello", false});
    tsupport::SignalRecorder r;
    watchDocument(r, &d);

    SUBCASE("with a selection")
    {
        d.selectElements({a});
        // Forgets the signals of making the selection, leaving those of clear itself.
        r.clear();
        d.clear();
        CHECK(r.take() == QStringList{"closeCurrentFile", "toolpathChanged", "selectionChanged",
                                      "selectedElementsChanged", "elementsChanged", "fileChanged",
                                      "undoChanged", "initialized"});
    }
    SUBCASE("without a selection")
    {
        d.clear();
        // With nothing selected, the two selection signals drop out and the rest keep their order.
        CHECK(r.take() == QStringList{"closeCurrentFile", "toolpathChanged", "elementsChanged", "fileChanged",
                                      "undoChanged", "initialized"});
    }
    // The edits made before clear had raised the flag, and clear leaves it raised.
    CHECK(d.needsSave());
    CHECK(d.fileName().isEmpty());
    // A cleared document has no layers at all, unlike a new one, which starts with a DEFAULT
    // layer.
    CHECK(d.layers().empty());
    CHECK(d.elements().isEmpty());
    CHECK(d.selectionCount() == 0);
    CHECK(d.notes().isEmpty());
    // The notes flag was turned off above, so this shows that clear puts it back on.
    CHECK(d.showNotes());
    // A removed element that changes no longer reaches the document.
    d.markSaved();
    // The flag was lowered just before, so a change still forwarded from the removed element would
    // raise it again.
    a->setGroups({"{g}"});
    CHECK_FALSE(d.needsSave());
}

TEST_CASE("CADDoc: expression variables follow stock and display unit")
{
    DocFixture f;
    CADDoc& d = *f.doc;
    // With the thickness below this makes a stock of 10 x 5 x 0.5 in, numbers that are easy to
    // follow in both units.
    d.setDocumentSize(0, 254.0, 127.0);
    d.setThickness(12.7);

    // The expected table is computed outside, from the same rules.
    auto table = [](bool mm) {
        const std::string script = R"(
import sys
mm = sys.argv[1] == '1'
t, w, h = 12.7, 254.0, 127.0
f = 1.0 if mm else 1 / 25.4
rows = [('t', t * f), ('tin', t / 25.4), ('tmm', t), ('w', w * f), ('win', w / 25.4), ('wmm', w),
        ('h', h * f), ('hin', h / 25.4), ('hmm', h), ('p', 3.14159)]
for n, v in rows:
    print(n, repr(v))
)";
        return tsupport::RunPython(script, {mm ? "1" : "0"});
    };
    for (bool mm : {false, true}) {
        CAPTURE(mm);
        d.setDisplayMM(mm);
        const auto res = table(mm);
        REQUIRE(res.exitCode == 0);
        // Fetched after the unit switch, so the table reflects the unit under test.
        const VariableTable& vars = d.expressionContext()->variables;
        CHECK(d.expressionContext()->metric == mm);
        QStringList names;
        for (const Variable& v : vars)
            names << QString::fromStdString(v.name);
        // Compares the order of the names as well as the set, so adding or moving a variable means
        // changing this list and the script.
        CHECK(names == QStringList{"t", "tin", "tmm", "w", "win", "wmm", "h", "hin", "hmm", "p"});
        for (const QString& line : QString::fromStdString(res.out).split('\n', Qt::SkipEmptyParts)) {
            const QStringList parts = line.split(' ');
            double value = 0.0;
            // Each output line is a name and a value separated by one space; repr prints enough
            // digits for the tight tolerance below to hold.
            REQUIRE(vars.getVariable(parts[0].toStdString(), value));
            CAPTURE(line.toStdString());
            CHECK(value == doctest::Approx(parts[1].toDouble()).epsilon(1e-12));
        }
    }
    double w = 0.0;
    // The loop ended in millimetres, so the unit is switched back: 254 mm then reads as 10.
    d.setDisplayMM(false);
    d.expressionContext()->variables.getVariable("w", w);
    CHECK(w == doctest::Approx(10.0));
    // Expressions in the display unit can use the stock.
    bool ok = false;
    std::string error;
    // The formula is worked out in inches, 10 / 2 = 5, and the result comes back in millimetres: 5
    // * 25.4 = 127.
    CHECK(d.expressionContext()->evaluate("w/2", ok, error) == doctest::Approx(127.0));
    CHECK(ok);
}
