#pragma once
// The model option panes on a window stand-in: a millimetre or inch document, the form fields'
// boxes recorded, the window's 3D view state set by hand, and the pane's signals written into one
// journal in the order they came.

#include "panefixture.h"

#include "panes/ModelImport3dPane.h"
#include "panes/ModelImportPane.h"
#include "panes/ModelShapePane.h"

#include <doctest/doctest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace modelpanes {

template <typename Pane> struct ModelPaneFixture
{
    explicit ModelPaneFixture(bool metric = true)
    {
        doc->setDisplayMM(metric);
        window.doc = doc.get();
        pane = std::make_unique<Pane>(nullptr, &window);
        pane->metric = metric;
        QObject::connect(pane.get(), &Pane::apply, pane.get(), [this](Pane* from) {
            CHECK(from == pane.get());
            journal << "apply";
        });
        QObject::connect(pane.get(), &Pane::done, pane.get(), [this] { journal << "done"; });
    }

    template <typename T> T* child(const char* name) const
    {
        T* found = pane->template findChild<T*>(QString::fromLatin1(name));
        REQUIRE_MESSAGE(found, name);
        return found;
    }
    QLineEdit* field(const char* name) const { return child<QLineEdit>(name); }
    QPushButton* button(const char* name) const { return child<QPushButton>(name); }
    bool applyEnabled() const { return button("applyButton")->isEnabled(); }
    // The window's 3D view as the pane reads it.
    void setSimulationShown(bool shown) { window.widget()->setProperty("simulationVisible", shown); }
    QStringList takeJournal()
    {
        QStringList taken = journal;
        journal.clear();
        return taken;
    }

    doctests::DocFixture fixture;
    std::unique_ptr<CADDoc>& doc = fixture.doc;
    panetests::PaneWindow window;
    panetests::Recorded recorded;
    std::unique_ptr<Pane> pane;
    QStringList journal;
};

// One row of a pane's field table: TEXT typed into FIELD in a millimetre or inch document, whether
// readParameters accepts it, the box it shows ("<title>: <message>", empty for none) and the record
// value afterwards (millimetres for lengths).
struct ReadRow
{
    const char* field;
    const char* text;
    bool metric;
    bool accepted;
    const char* box;
    double value;
};

// Runs the rows on one pane per unit, each from the same start: PREPARE sets the record and the
// fields, the row's text is typed and read, the answer, the box and RECORD_VALUE(pane, field) are
// checked, and AFTER adds the pane's own checks of the row.
template <typename Pane, typename Rows, typename Prepare, typename RecordValue, typename After>
void checkReadRows(const Rows& rows, Prepare prepare, RecordValue recordValue, After after)
{
    ModelPaneFixture<Pane> millimetres(true), inches(false);
    for (const ReadRow& row : rows) {
        CAPTURE(row.field);
        CAPTURE(row.text);
        CAPTURE(row.metric);
        ModelPaneFixture<Pane>& f = row.metric ? millimetres : inches;
        // The box hook is one for the process: the pane made last holds it.
        QStringList& boxes = inches.recorded.boxes;
        boxes.clear();
        prepare(f);
        f.field(row.field)->setText(row.text);

        CHECK(f.pane->readParameters() == row.accepted);
        CHECK(boxes == (*row.box ? QStringList{row.box} : QStringList{}));
        CHECK(recordValue(*f.pane, row.field) == doctest::Approx(row.value));
        after(f, row);
    }
}

} // namespace modelpanes
