// The Apply and Done buttons of the three model panes, as an owner and a user meet them: Apply
// enabled exactly while an edit waits, apply before done, and done even after a refused value.

#include "modelpanefixture.h"

#include <doctest/doctest.h>

#include <QTest>

using modelpanes::ModelPaneFixture;

namespace {

// What differs between the panes: how the owner starts them, and a value each refuses.
template <typename Pane> struct Owner;

template <> struct Owner<ModelImportPane>
{
    static constexpr const char* badField = "angle";
    static constexpr const char* badText = "95";
    static void start(ModelImportPane& pane)
    {
        pane.height = 10.0;
        pane.setParameters();
        pane.doApply();
    }
};

template <> struct Owner<ModelImport3dPane>
{
    static constexpr const char* badField = "xyScale";
    static constexpr const char* badText = "0";
    static void start(ModelImport3dPane& pane)
    {
        pane.setParameters();
        pane.doApply();
    }
};

template <> struct Owner<ModelShapePane>
{
    static constexpr const char* badField = "angle";
    static constexpr const char* badText = "95";
    // The shape command applies nothing at the start.
    static void start(ModelShapePane& pane)
    {
        pane.height = 10.0;
        pane.setParameters();
        pane.clearChanged();
    }
};

template <typename Pane> void typeInto(ModelPaneFixture<Pane>& f, const char* field, const QString& text)
{
    QLineEdit* edit = f.field(field);
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

} // namespace

TEST_CASE_TEMPLATE("model panes: Apply is enabled exactly while an edit waits, also after a refused value",
                   Pane, ModelImportPane, ModelImport3dPane, ModelShapePane)
{
    ModelPaneFixture<Pane> f;
    f.pane->show();
    Owner<Pane>::start(*f.pane);
    f.takeJournal();
    CHECK_FALSE(f.applyEnabled());

    typeInto(f, "name", "Dome");
    CHECK(f.applyEnabled());
    QTest::mouseClick(f.button("applyButton"), Qt::LeftButton);
    CHECK(f.takeJournal() == QStringList{"apply"});
    CHECK(f.pane->name == "Dome");
    CHECK_FALSE(f.applyEnabled());

    typeInto(f, Owner<Pane>::badField, Owner<Pane>::badText);
    CHECK(f.applyEnabled());
    QTest::mouseClick(f.button("applyButton"), Qt::LeftButton);
    CHECK(f.recorded.boxes.size() == 1);
    CHECK(f.takeJournal().isEmpty());
    CHECK_FALSE(f.applyEnabled());
    CHECK_FALSE(f.pane->isChanged());

    // The next edit offers Apply again.
    typeInto(f, Owner<Pane>::badField, "1");
    CHECK(f.applyEnabled());
}

TEST_CASE_TEMPLATE("model panes: Done applies a waiting valid edit first, and ends after a refused one too",
                   Pane, ModelImportPane, ModelImport3dPane, ModelShapePane)
{
    ModelPaneFixture<Pane> f;
    f.pane->show();
    Owner<Pane>::start(*f.pane);
    f.takeJournal();

    QTest::mouseClick(f.button("doneButton"), Qt::LeftButton);
    CHECK(f.takeJournal() == QStringList{"done"});

    typeInto(f, "name", "Dome");
    QTest::mouseClick(f.button("doneButton"), Qt::LeftButton);
    CHECK(f.takeJournal() == QStringList{"apply", "done"});
    CHECK_FALSE(f.applyEnabled());

    typeInto(f, Owner<Pane>::badField, Owner<Pane>::badText);
    QTest::mouseClick(f.button("doneButton"), Qt::LeftButton);
    CHECK(f.recorded.boxes.size() == 1);
    CHECK(f.takeJournal() == QStringList{"done"});
    CHECK_FALSE(f.applyEnabled());
}
