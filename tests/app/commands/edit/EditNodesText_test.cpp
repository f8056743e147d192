// The node editor's question about selected text, answered Yes with "Don't ask again": the text
// becomes grouped curves on its layer and in its toolpaths, in one undo entry, and text selected
// later is converted without asking. A file of its own: the answer lasts for the process.
#include "../../toolpaths/mark_toolpath.h"
#include "../modalanswers.h"
#include "../support/CommandDriver.h"
#include "edittests.h"

#include "commands/edit/nodes/CmdEditNodes.h"
#include "commands/edit/nodes/CurveEdit.h"
#include "document/CADDoc.h"
#include "toolpaths/ToolpathGroup.h"

#include "cad2d/text/TextGeometry.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QTimer>

#include <functional>

#include <doctest/doctest.h>

using namespace cmdtests;
using namespace edittests;

namespace {

// Runs then once ready holds, checked every 5 ms from the event loop. The question is answered
// inside the run before its wait, and the wait that follows the answer already runs the driver's
// script: the script may only look once the conversion is done.
void once(std::function<bool()> ready, std::function<void()> then)
{
    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, ready, then] {
        if (!ready())
            return;
        timer->stop();
        timer->deleteLater();
        then();
    });
    timer->start();
}

} // namespace

TEST_CASE("node editing: text converted on Yes with Don't ask again, and later text without asking")
{
    CommandDriver d;
    CADDoc* doc = d.doc();
    doc->setDisplayMM(true);
    d.setSnap(false, false);

    Layer second = doctests::layerNamed("Second");
    std::vector<Layer> layers = doc->layers();
    layers.push_back(second);
    doc->setLayers(layers);
    auto text =
        DocElementEx::create(DocElementEx::newId(), TextGeometry::create(QTransform::fromTranslate(-10, -5),
                                                                         "HI", QFont("Roboto"), 10, 0));
    text->setLayer(second);
    auto later =
        DocElementEx::create(DocElementEx::newId(), TextGeometry::create(QTransform::fromTranslate(5, 5), "O",
                                                                         QFont("Roboto"), 8, 0));
    doc->addElements({text, later});
    doc->setSelectedElements({text});
    const int outlines = text->geometry()->pathCount();
    REQUIRE(outlines >= 2);

    auto toolpath = fixture::MarkToolpath::create(doc, "t");
    auto group = ToolpathGroup::create(doc);
    group->addToolpath(toolpath);
    doc->toolpathManager().addGroup(group);
    toolpath->setElementIds({text->id()});

    QStringList texts;
    DialogAnswers answers([&](QDialog* dialog) {
        for (QLabel* label : dialog->findChildren<QLabel*>())
            texts << label->text();
        auto* dontAsk = dialog->findChild<QCheckBox*>();
        REQUIRE(dontAsk);
        texts << dontAsk->text();
        dontAsk->setChecked(true);
        return int(QDialog::Accepted);
    });

    auto& command = *dynamic_cast<CmdEditNodes*>(CadCommandEx::findCommand("EditNode", nullptr));
    d.run("EditNode", [&] {
        once([&] { return !doc->elements().contains(text) && !command.overlays().empty(); },
             [&] {
                 CHECK(answers.shown == QStringList{"Convert Text to Curves"});
                 CHECK(
                     texts ==
                     QStringList{"You have selected text vectors.  Would you like to convert them to curves?",
                                 "Don't ask again"});
                 CHECK(command.alwaysConvert());
                 CHECK_FALSE(doc->elements().contains(text));
                 CHECK(d.undoNames().last() == "Convert Text to Curves");
                 const CADDoc::ElementList curves = doc->selectedElements();
                 REQUIRE(curves.size() == outlines);
                 CHECK(command.overlays().size() == std::size_t(outlines));
                 const QString common = curves.first()->groups().value(0);
                 CHECK_FALSE(common.isEmpty());
                 for (const auto& curve : curves) {
                     CHECK(pathOf(curve));
                     CHECK(curve->layer().uuid == second.uuid);
                     CHECK(curve->groups() == QStringList{common});
                     CHECK(toolpath->elementIds().contains(curve->id()));
                 }

                 // Text selected later is converted at once, without a question.
                 doc->setSelectedElements({later});
                 CHECK(answers.shown.size() == 1);
                 CHECK_FALSE(doc->elements().contains(later));
                 CHECK(doc->selectionCount() >= 1);
                 CHECK_FALSE(command.overlays().empty());
                 d.key(Qt::Key_Escape);
             });
    });

    // One entry per conversion: undone, the text comes back whole, with its toolpath.
    doc->undo();
    doc->undo();
    CHECK(doc->elements().contains(text));
    CHECK(doc->elements().contains(later));
    CHECK(doc->elements().size() == 2);
    CHECK(toolpath->elementIds() == QStringList{text->id()});
}
