// The height the text command gives a new text lives as long as the process: 12.7 mm at first, then
// the height last applied from its form. A file of its own, so that this process starts fresh.
#include "textcommand.h"

#include "shell/QuarvelApp.h"

using namespace cmdtests;
using namespace textcmd;

TEST_CASE("new texts: 12.7 mm high at first; a height of 20 applied in one run is the next text's height")
{
    CommandDriver d;
    d.doc()->setDisplayMM(true);
    d.run("CreateText", [&] {
        const auto first = textOf(d.doc()->elements().last());
        CHECK(first->fontHeight() == doctest::Approx(12.7));
        CHECK(first->text() == "Text");
        typeAndApply(d, "fontHeight", "20");
        CHECK(textOf(d.doc()->elements().last())->fontHeight() == doctest::Approx(20));
        pressDone(d);
    });
    d.doc()->clearSelection();
    d.run("CreateText", [&] {
        CHECK(d.doc()->elements().size() == 2);
        CHECK(textOf(d.doc()->elements().last())->fontHeight() == doctest::Approx(20));
        pressDone(d);
    });
    CHECK(d.undoNames() == QStringList{"New Element", "New Element"});
    // The family applied last is the setting new texts start from.
    CHECK(QuarvelApp::instance()->lastFont() == textOf(d.doc()->elements().first())->font().family());
}
