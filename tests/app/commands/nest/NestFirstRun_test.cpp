// The distance of the first run after the program started follows the document's units; it is
// kept for the life of the process. Cases of other files may share the process in any order, so
// the case puts back the options a fresh process starts with.
#include "../support/CommandDriver.h"
#include "nesttests.h"

#include "commands/nest/CmdNest.h"
#include "document/CADDoc.h"

#include <doctest/doctest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace cmdtests;
using namespace nesttests;

namespace {

QPushButton* button(QWidget* pane, const QString& text)
{
    for (QPushButton* b : pane->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

bool hasLabel(QWidget* pane, const QString& text)
{
    for (QLabel* l : pane->findChildren<QLabel*>())
        if (l->text() == text)
            return true;
    return false;
}

} // namespace

TEST_CASE("nest: an inch document's first run shows 0.250 in; a negative distance is kept as 0")
{
    CmdNest::options() = CmdNest::Options{};
    CommandDriver d;
    const CADDoc::ElementList squares{rect("a", 0, 0, 20, 20), rect("b", 50, 0, 20, 20)};
    d.doc()->addElements(squares);
    d.doc()->setSelectedElements(squares);
    d.doc()->setDisplayMM(false);

    QString shown;
    bool inchLabel = false;
    bool copyOptionsFollow = false;
    const CommandResult r = d.run("Nest", [&] {
        QWidget* pane = d.dockedForm();
        REQUIRE(pane);
        auto* field = pane->findChild<QLineEdit*>();
        REQUIRE(field);
        shown = field->text();
        inchLabel = hasLabel(pane, "in");
        // The layer choice and grouping follow "Create Copies of Vectors".
        QCheckBox* copies = nullptr;
        QCheckBox* group = nullptr;
        for (QCheckBox* c : pane->findChildren<QCheckBox*>()) {
            if (c->text() == "Create Copies of Vectors")
                copies = c;
            if (c->text() == "Group Resulting Vectors")
                group = c;
        }
        REQUIRE(copies);
        REQUIRE(group);
        copies->setChecked(false);
        const bool offFollows = !group->isEnabled();
        copies->setChecked(true);
        copyOptionsFollow = offFollows && group->isEnabled();

        field->setText("-3");
        emit field->editingFinished();
        CHECK(field->text() == "0.000");
        QTest::mouseClick(button(pane, "Cancel"), Qt::LeftButton);
    });
    CHECK(r.status == CommandResult::Ended);
    CHECK(shown == "0.250");
    CHECK(inchLabel);
    CHECK(copyOptionsFollow);
    CHECK(CmdNest::options().distance == 0.0);

    // Later runs keep the remembered distance; in millimetres it shows with one decimal.
    d.doc()->setDisplayMM(true);
    CmdNest::options().distance = 12.7;
    const CommandResult again = d.run("Nest", [&] {
        QWidget* pane = d.dockedForm();
        REQUIRE(pane);
        shown = pane->findChild<QLineEdit*>()->text();
        QTest::mouseClick(button(pane, "Cancel"), Qt::LeftButton);
    });
    CHECK(again.status == CommandResult::Ended);
    CHECK(shown == "12.7");
}
