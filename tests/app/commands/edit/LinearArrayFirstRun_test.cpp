// "LinearArray" sets its spacing from the selection on the process's first run only. A file of
// its own: the parameters outlive every test case of the process.
#include "copiestests.h"

#include "forms/arrays/LinearArrayForm.h"

using namespace cmdtests;
using namespace copiestests;

TEST_CASE("linear array: the first run spaces by 1.5 times the selection; later runs keep it")
{
    CommandDriver d;
    auto e = rectangle(0, 0, 10, 4);
    d.doc()->addElements({e});
    d.doc()->setSelectedElements({e});
    d.run("LinearArray", [&] {
        CHECK(previewOffsets(d, boundsOf(e)) == QVector<QPointF>{{15, 0}, {0, 6}, {15, 6}});
        d.key(Qt::Key_Return);
    });
    CHECK(d.doc()->elements().size() == 4);

    // A selection twice as large: the spacing stays 15 and 6.
    auto big = rectangle(-30, -30, 20, 8);
    d.doc()->addElements({big});
    d.doc()->setSelectedElements({big});
    d.run("LinearArray", [&] {
        CHECK(previewOffsets(d, boundsOf(big)) == QVector<QPointF>{{15, 0}, {0, 6}, {15, 6}});
        d.key(Qt::Key_Escape);
    });
}
