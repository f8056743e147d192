// "Duplicate" keeps its three options for the life of the process: the first run shows them all
// checked, a later run shows what the user left. A file of its own, since the options outlive
// every test case of the process.
#include "copiestests.h"

#include "forms/transform/DuplicateForm.h"

#include <QCheckBox>

using namespace cmdtests;
using namespace copiestests;

TEST_CASE("duplicate: the options start checked and carry over to the next run")
{
    CommandDriver d;
    auto e = rectangle(0, 0, 10, 4);
    d.doc()->addElements({e});
    d.doc()->setSelectedElements({e});
    d.run("Duplicate", [&] {
        auto* form = dockedForm<DuplicateForm>(d);
        CHECK(child<QCheckBox>(form, "keepGroups")->isChecked());
        CHECK(child<QCheckBox>(form, "keepToolpathLinks")->isChecked());
        CHECK(child<QCheckBox>(form, "useActiveLayer")->isChecked());
        child<QCheckBox>(form, "keepGroups")->setChecked(false);
        child<QCheckBox>(form, "useActiveLayer")->setChecked(false);
        d.key(Qt::Key_Escape);
    });
    d.run("Duplicate", [&] {
        auto* form = dockedForm<DuplicateForm>(d);
        CHECK_FALSE(child<QCheckBox>(form, "keepGroups")->isChecked());
        CHECK(child<QCheckBox>(form, "keepToolpathLinks")->isChecked());
        CHECK_FALSE(child<QCheckBox>(form, "useActiveLayer")->isChecked());
        d.key(Qt::Key_Escape);
    });
    CHECK(d.doc()->elements().size() == 1);
}
