// The drawing forms on a real X display: xwininfo reads each window's first size, and a screenshot
// taken by ImageMagick shows ink where the title and the step labels stand and none in the spacer
// below the title.

#include "forms/draw/CreateCircleForm.h"
#include "forms/draw/CreateCurveForm.h"
#include "forms/draw/CreatePolygonForm.h"
#include "forms/draw/CreateRectangleForm.h"
#include "forms/draw/CreateTextForm.h"

#include "formsfixture.h"
#include "formwidgets.h"
#include "picturepath.h"
#include "testsupport.h"
#include "xshot.h"

#include <doctest/doctest.h>

#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <memory>
#include <sstream>
#include <vector>

namespace {

// One form to be shown, the client size expected when it first opens, and the object names of
// labels to look for. The length of labels also fixes how many ink counts the script must print:
// one per label plus one for the spacer.
struct Shot
{
    const char* name;
    std::unique_ptr<QWidget> form;
    QSize size;
    std::vector<const char*> labels; // the title first
};

// Returns the program's output with stderr mixed in, or an empty string if it could not start, ran
// past two minutes or exited with an error. The caller therefore treats empty text as failure.
QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return QString();
    return QString::fromLocal8Bit(p.readAll());
}

// Reads the first whole number after "name:" in xwininfo's text, so a line "Width: 400" gives 400.
// The match is case sensitive, which keeps "Border width:" from being taken for "Width:". A
// missing entry gives -1, which can equal none of the expected sizes.
int field(const QString& info, const char* name)
{
    const QRegularExpression re(QStringLiteral("%1:\\s+(\\d+)").arg(QLatin1String(name)));
    const QRegularExpressionMatch m = re.match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Pixels that differ from the most common colour of each box by more than a faint grey.
const char* kInkScript = R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert('RGB')
for box in sys.argv[2:]:
    x, y, w, h = map(int, box.split(','))
    px = list(im.crop((x, y, x + w, y + h)).getdata())
    bg = max(set(px), key=px.count)
    print(sum(1 for p in px if max(abs(a - b) for a, b in zip(p, bg)) > 30))
)";

// Writes a box as "x,y,w,h", the form the ink script splits at the commas.
std::string boxText(const QRect& r)
{
    std::ostringstream s;
    s << r.x() << ',' << r.y() << ',' << r.width() << ',' << r.height();
    return s.str();
}

} // namespace

TEST_CASE("drawing forms under Xvfb: first sizes by xwininfo, labels seen in a screenshot")
{
    // This case runs in two processes. Without the variable it starts itself again under Xvfb,
    // using the lower half; with it, the upper half does the real work on that display.
    const char* childFlag = "QUARVEL_SHAPE_FORMS_CHILD";
    if (qEnvironmentVariableIsSet(childFlag)) {
        formtests::DocFixture f;
        std::vector<Shot> shots;
        shots.push_back({"rectangle",
                         std::make_unique<CreateRectangleForm>(),
                         {400, 391},
                         {"title", "clickOneLabel", "clickTwoLabel", "label"}});
        shots.push_back({"polygon",
                         std::make_unique<CreatePolygonForm>(),
                         {400, 371},
                         {"title", "step1Label", "step2Label", "label"}});
        shots.push_back({"circle",
                         std::make_unique<CreateCircleForm>(),
                         {400, 380},
                         {"title", "clickOneLabel", "clickTwoLabel", "label"}});
        shots.push_back({"curve",
                         std::make_unique<CreateCurveForm>(nullptr, true),
                         {400, 467},
                         {"title", "clickOneLabel", "clickTwoLabel", "clickThreeLabel", "label1"}});
        shots.push_back({"text",
                         std::make_unique<CreateTextForm>(nullptr, f.doc.get()),
                         {400, 649},
                         {"title", "label_2", "label_3", "label_4"}});
        tsupport::TempDir dir;
        for (Shot& s : shots) {
            const std::string name = s.name;
            CAPTURE(name);
            s.form->show();
            // The window must be mapped before xwininfo is asked about it, or the size read would
            // not be the one the user first sees.
            REQUIRE(QTest::qWaitForWindowExposed(s.form.get(), 120000));
            const QString id = QString::number(s.form->winId());
            const QString info = run("xwininfo", {"-id", id});
            REQUIRE_FALSE(info.isEmpty());
            CHECK(field(info, "Width") == s.size.width());
            CHECK(field(info, "Height") == s.size.height());

            const QString png = tsupport::PicturePath(dir.path(), QString::fromStdString(name + ".png"));
            const xshot::Shot shot = xshot::takeDrawn(*s.form, png);
            REQUIRE_MESSAGE(shot.ready, shot.report);
            // The order of arguments matters: picture, label boxes in the order of s.labels, then
            // the spacer. The script prints one count per box in that order, so counts[i] belongs
            // to labels[i] and the last count to the spacer.
            std::vector<std::string> args{png.toStdString()};
            for (const char* name : s.labels) {
                const auto* label = formtests::child<QLabel>(s.form.get(), name);
                // mapTo gives the label's place in the form's coordinates even if it sits inside a
                // nested widget. The picture must therefore begin at the form's top left corner.
                args.push_back(boxText(QRect(label->mapTo(s.form.get(), QPoint(0, 0)), label->size())));
            }
            // The fixed spacer under the title stays blank.
            const auto* title = formtests::child<QLabel>(s.form.get(), "title");
            // The strip starts 2 pixels under the title and is 14 high across the full form width:
            // with a title ending at y = 40 it covers rows 42 to 55.
            const int below = title->mapTo(s.form.get(), QPoint(0, title->height())).y();
            args.push_back(boxText(QRect(0, below + 2, s.size.width(), 14)));
            const tsupport::ProcessResult ink =
                tsupport::RunPython(kInkScript, std::vector<std::string>(args.begin(), args.end()));
            REQUIRE(ink.exitCode == 0);
            const QStringList counts = QString::fromStdString(ink.out).split('\n', Qt::SkipEmptyParts);
            // Guards the indexing below, which relies on one line for each box.
            REQUIRE(counts.size() == int(s.labels.size()) + 1);
            for (size_t i = 0; i < s.labels.size(); ++i) {
                const std::string label = s.labels[i];
                CAPTURE(label);
                CHECK(counts[int(i)].toInt() > 20);
            }
            CHECK(counts.back().toInt() == 0);
            s.form->hide();
        }
        // Without this return the child would go on to start a child of its own.
        return;
    }

    REQUIRE_MESSAGE(!QStandardPaths::findExecutable("xvfb-run").isEmpty(), "xvfb-run is not installed");
    REQUIRE_MESSAGE(!QStandardPaths::findExecutable("xwininfo").isEmpty(), "xwininfo is not installed");
    REQUIRE_MESSAGE(!QStandardPaths::findExecutable("import").isEmpty(), "ImageMagick is not installed");
    // The pattern must keep matching this case's name. It stops before the comma in that name,
    // because doctest reads a comma as the start of another filter.
    const tsupport::ProcessResult child = tsupport::RunUnderXvfb(childFlag, "drawing forms under Xvfb*");
    REQUIRE(child.finished);
    const QString out = QString::fromStdString(child.out);
    INFO(out.right(4000).toStdString());
    CHECK(child.exitCode == 0);
    CHECK(out.contains("Status: SUCCESS!"));
}
