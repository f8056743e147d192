// The job setup dialog run by the program's "JobSetup" in the main window: width 300 typed and Ok
// clicked give the window's document a 300 mm stock and keep its material "Oak", which the material list does
// not know; the saved file says the same to Python's sqlite3.

#include "dialogs/job/JobSetupDialog.h"

#include "../commands/testcommands.h"
#include "dialogsfixture.h"

#include "app/QuarvelWindow.h"
#include "docfile/DocumentSave.h"
#include "relief/qvArtDoc.h"
#include "shell/QuarvelApp.h"

#include <doctest/doctest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace dialogtests;

TEST_CASE("job setup in the main window: the stock width changes and an unknown material stays")
{
    doctests::AppFolder folder;
    cmdtests::ReopenAfter reopen;
    QuarvelWindow window;
    CADDoc* doc = window.document();
    REQUIRE(doc);
    JobSetup before = doc->jobSetup();
    before.material = "Oak";
    before.machine = "Tarvik Dunel";
    doc->setJobSetup(before, doc->artDoc()->resolution());
    doc->setDisplayMM(true);
    CapturedBoxes boxes;

    ModalAnswers answers([](QDialog* d) {
        auto* width = d->findChild<QLineEdit*>("width");
        auto* ok = d->findChild<QPushButton*>("ok");
        if (!width || !ok)
            return int(QDialog::Rejected);
        width->setText("300");
        width->setModified(true);
        QTest::mouseClick(ok, Qt::LeftButton);
        return d->result();
    });

    window.show();
    const CommandResult r = window.runCommand("JobSetup");
    CHECK(r.status == CommandResult::Ok);
    CHECK(answers.shown == QStringList{"Job Setup"});
    CHECK(boxes.boxes.isEmpty());
    CHECK(doc->jobSetup().width == 300.0);
    CHECK(doc->jobSetup().height == before.height);
    CHECK(doc->jobSetup().material == "Oak");
    CHECK(doc->jobSetup().machine == "Tarvik Dunel");

    tsupport::TempDir dir;
    const std::string path = dir.file("job.qvd");
    QString message;
    REQUIRE(DocWriters::saveDocumentQuietly(doc, QString::fromStdString(path), true, message));
    const auto py = tsupport::RunPython("import sys, sqlite3\n"
                                        "db = sqlite3.connect(sys.argv[1])\n"
                                        "p = dict(db.execute('SELECT key, value FROM params'))\n"
                                        "print(float(p['width']), p['material'], p['machine'])\n",
                                        {path});
    INFO(py.err);
    CHECK(py.out == "300.0 Oak Tarvik Dunel\n");
}
