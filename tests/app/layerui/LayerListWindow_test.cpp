// The layers panel in the main window: it sits in the left column on the window's own document,
// "New Layer" from a row's menu adds a layer there, the window's undo takes it and its row away, and
// the swatch asks the window's colour picker.

#include "dialogs/layers/ColorPickerDialog.h"
#include "layerui/ColorArea.h"
#include "layerui/LayerList.h"

#include "../commands/testcommands.h"
#include "../dialogs/dialogsfixture.h"
#include "layeruifixture.h"

#include "app/QuarvelWindow.h"

#include <doctest/doctest.h>

#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

using namespace dialogtests;
using namespace layeruitests;

TEST_CASE("layers panel in the main window: New Layer adds to the window's document, and undo removes it")
{
    doctests::AppFolder folder;
    cmdtests::ReopenAfter reopen;
    QuarvelWindow window;
    CADDoc* doc = window.document();
    REQUIRE(doc);
    LayerList* list = window.layerList();
    REQUIRE(list);
    CHECK(list->document() == doc);
    CHECK(window.leftPane()->isAncestorOf(list));
    CHECK(window.leftStack()->isAncestorOf(list));
    const std::size_t before = doc->layers().size();
    REQUIRE(before >= 1);
    REQUIRE(list->count() == static_cast<int>(before));

    {
        TextAnswers name("Engrave");
        MenuAnswer pick("New Layer");
        list->rowWidget(0)->gearButton()->click();
        CHECK(name.asked == QStringList{"Enter new layer name|"});
    }
    REQUIRE(doc->layers().size() == before + 1);
    const Layer engrave = doc->layers().back();
    CHECK(engrave.name == "Engrave");
    REQUIRE(list->count() == static_cast<int>(before + 1));
    CHECK(list->rowWidget(list->count() - 1)->layer().uuid == engrave.uuid);

    // The swatch goes through the window's colour picker: Red is the thirteenth swatch.
    ModalAnswers red([](QDialog* d) {
        auto* picker = qobject_cast<ColorPickerDialog*>(d);
        if (!picker)
            return int(QDialog::Rejected);
        QTest::mouseClick(picker->swatch(12), Qt::LeftButton);
        return picker->result();
    });
    QTest::mouseClick(list->rowWidget(list->count() - 1)->swatch(), Qt::LeftButton);
    CHECK(red.shown == QStringList{"Layer Color"});
    CHECK(doc->layer(engrave.uuid).red == 255);
    CHECK(doc->layer(engrave.uuid).green == 0);

    window.undo();
    window.undo();
    CHECK(doc->layers().size() == before);
    CHECK(list->count() == static_cast<int>(before));
    for (int i = 0; i < list->count(); ++i)
        CHECK(list->item(i)->data(Qt::UserRole).toString() != engrave.uuid);

    // The panel follows the document the window shows.
    CADDoc other(QuarvelApp::instance());
    other.setLayers({doctests::layerNamed("X"), doctests::layerNamed("Y"), doctests::layerNamed("Z")});
    window.setDocument(&other);
    CHECK(list->document() == &other);
    CHECK(list->count() == 3);
    window.setDocument(doc);
    CHECK(list->count() == static_cast<int>(before));
}
