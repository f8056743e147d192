// The layer row: what each gesture emits, the name as plain text, and which context-menu entries
// are offered for the document's state.

#include "layerui/ColorArea.h"
#include "layerui/LayerWidget.h"

#include "../document/docfixture.h"

#include <doctest/doctest.h>

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTest>

using namespace doctests;

namespace {

// Every signal of the row as "<name> <layer name>", in order.
QStringList* watchRow(LayerWidget& row, QStringList& out)
{
    const QString name = row.layer().name;
    auto note = [&out, name](const char* signal) {
        return [&out, name, signal] { out << QString(signal) + " " + name; };
    };
    QObject::connect(&row, &LayerWidget::colorClicked, note("colorClicked"));
    QObject::connect(&row, &LayerWidget::deleteLayer, note("deleteLayer"));
    QObject::connect(&row, &LayerWidget::moveSelectedToLayer, note("moveSelectedToLayer"));
    QObject::connect(&row, &LayerWidget::activateLayer, note("activateLayer"));
    QObject::connect(&row, &LayerWidget::renameLayer, note("renameLayer"));
    QObject::connect(&row, &LayerWidget::selectAllOnLayer, note("selectAllOnLayer"));
    QObject::connect(&row, &LayerWidget::toggleVisible, note("toggleVisible"));
    QObject::connect(&row, &LayerWidget::toggleLock, note("toggleLock"));
    QObject::connect(&row, &LayerWidget::moveUp, note("moveUp"));
    QObject::connect(&row, &LayerWidget::moveDown, note("moveDown"));
    QObject::connect(&row, &LayerWidget::selectLayer, note("selectLayer"));
    QObject::connect(&row, &LayerWidget::newLayer, note("newLayer"));
    return &out;
}

// The menu's entries, "-" before a disabled one; the entry named chosen is picked.
struct MenuAnswer
{
    explicit MenuAnswer(QString chosen = QString()) : chosen(std::move(chosen))
    {
        previous = LayerWidget::setMenuRunner([this](QMenu* menu) -> QAction* {
            entries.clear();
            QAction* pick = nullptr;
            for (QAction* a : menu->actions()) {
                entries << (a->isEnabled() ? "" : "-") + a->text();
                if (a->text() == this->chosen)
                    pick = a;
            }
            return pick;
        });
    }
    ~MenuAnswer() { LayerWidget::setMenuRunner(previous); }
    QString chosen;
    QStringList entries;
    LayerWidget::MenuRunner previous;
};

} // namespace

TEST_CASE("layer row: gestures and what they emit")
{
    DocFixture f;
    Layer shown = layerNamed("<i>Shown</i>");
    Layer hidden = layerNamed("Hidden", false);
    f.doc->setLayers({shown, hidden});
    f.doc->setActiveLayer(shown.uuid);

    LayerWidget row(nullptr, shown, true, 2, 0, f.doc.get());
    QStringList seen;
    watchRow(row, seen);
    CHECK(row.rowIndex == -1);
    CHECK(row.nameLabel()->text() == "<i>Shown</i>");
    CHECK(row.nameLabel()->textFormat() == Qt::PlainText);
    CHECK(row.nameLabel()->font().bold());
    CHECK_FALSE(row.nameLabel()->font().strikeOut());
    CHECK(row.swatch()->sizeHint() == QSize(15, 15));

    // A press on the swatch released far away still counts.
    QTest::mousePress(row.swatch(), Qt::LeftButton, {}, QPoint(3, 3));
    QTest::mouseRelease(row.swatch(), Qt::LeftButton, {}, QPoint(200, 200));
    CHECK(seen == QStringList{"selectLayer <i>Shown</i>", "colorClicked <i>Shown</i>"});
    seen.clear();
    QTest::mouseClick(row.eyeLabel(), Qt::LeftButton);
    QTest::mouseClick(row.lockLabel(), Qt::LeftButton);
    CHECK(seen.isEmpty());
    QTest::mouseDClick(row.eyeLabel(), Qt::LeftButton);
    QTest::mouseDClick(row.lockLabel(), Qt::LeftButton);
    CHECK(seen == QStringList{"toggleVisible <i>Shown</i>", "toggleLock <i>Shown</i>"});
    seen.clear();
    QTest::mouseDClick(&row, Qt::LeftButton, {}, QPoint(1, 1));
    CHECK(seen == QStringList{"activateLayer <i>Shown</i>"});

    LayerWidget hiddenRow(nullptr, hidden, false, 1, 0, f.doc.get());
    QStringList hiddenSeen;
    watchRow(hiddenRow, hiddenSeen);
    CHECK(hiddenRow.nameLabel()->font().strikeOut());
    CHECK(hiddenRow.eyeLabel()->text() == QString(QChar(0xF070)));
    CHECK(hiddenRow.lockLabel()->text() == QString(QChar(0xF3C1)));
    // A hidden layer's name does not activate it.
    QTest::mouseClick(hiddenRow.nameLabel(), Qt::LeftButton);
    QTest::mouseDClick(hiddenRow.nameLabel(), Qt::LeftButton);
    CHECK(hiddenSeen == QStringList{"selectLayer Hidden"});

    Layer uncoloured = layerNamed("None");
    uncoloured.red = uncoloured.green = uncoloured.blue = -1;
    LayerWidget noColour(nullptr, uncoloured, false, 1, 0, f.doc.get());
    CHECK_FALSE(noColour.swatch()->color().isValid());
}

TEST_CASE("layer row: the context menu offers what the document allows, and emits the chosen entry")
{
    DocFixture f;
    Layer a = layerNamed("A");
    Layer b = layerNamed("B");
    Layer locked = layerNamed("L", true, true);
    f.doc->setLayers({a, b, locked});
    f.doc->setActiveLayer(a.uuid);
    f.doc->addElementToActiveLayer(square(0, 0));
    f.doc->clearSelection();

    struct Case
    {
        Layer layer;
        QStringList entries;
    };
    const Case cases[] = {
        {a,
         {"-Activate", "Select all on layer", "-Move selection to layer", "Rename", "Hide", "Lock", "Delete",
          "-Move Up", "Move Down", "New Layer"}},
        {b,
         {"Activate", "-Select all on layer", "-Move selection to layer", "Rename", "Hide", "Lock", "Delete",
          "Move Up", "Move Down", "New Layer"}},
        {locked,
         {"-Activate", "-Select all on layer", "-Move selection to layer", "Rename", "Hide", "Unlock",
          "-Delete", "Move Up", "-Move Down", "New Layer"}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.layer.name);
        MenuAnswer answer("Rename");
        LayerWidget row(nullptr, c.layer, c.layer.uuid == a.uuid, 2, 0, f.doc.get());
        QStringList seen;
        watchRow(row, seen);
        row.gearButton()->click();
        CHECK(answer.entries == c.entries);
        CHECK(seen == QStringList{"selectLayer " + c.layer.name, "renameLayer " + c.layer.name});
    }

    // With one usable layer left, hiding or locking it is not offered.
    f.doc->setLayers({a, locked});
    MenuAnswer dismissed;
    LayerWidget last(nullptr, a, true, 1, 0, f.doc.get());
    QStringList seen;
    watchRow(last, seen);
    last.showContextMenu();
    CHECK(dismissed.entries.contains("-Hide"));
    CHECK(dismissed.entries.contains("-Lock"));
    CHECK(dismissed.entries.contains("-Delete"));
    CHECK(seen.isEmpty());
}
