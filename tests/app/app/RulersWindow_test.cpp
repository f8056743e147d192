// The rulers of the main window's design view while the user zooms from the whole board down to a
// 1 mm part and back, in millimetres and in inches: each ruler's own numbers, at every notch of the
// wheel and after each fit.
#include "app/ViewActions.h"
#include "windowfixture.h"

#include "canvas/CADView.h"
#include "canvas/items/Ruler.h"
#include "canvas/items/RulerScale.h"
#include "document/CADDoc.h"
#include "relief/qvArtDoc.h"

#include "picturepath.h"

#include <QRegularExpression>
#include <QTest>
#include <QWheelEvent>

#include <cmath>

using windowtests::WindowFixture;

namespace {

// A number as the ruler writes it, in the unit: "-12.5", "3/8", "1 1/2". NaN when it is none.
double rulerNumber(const QString& text)
{
    static const QRegularExpression fraction(QStringLiteral("^(-?)(?:(\\d+) )?(\\d+)/(\\d+)$"));
    const QRegularExpressionMatch m = fraction.match(text);
    if (m.hasMatch()) {
        const double value = m.captured(2).toDouble() + m.captured(3).toDouble() / m.captured(4).toDouble();
        return m.captured(1).isEmpty() ? value : -value;
    }
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? value : std::nan("");
}

// Whether STEP (in the unit) is 1, 2 or 5 times a power of ten, or, in inches, a half, a quarter
// ... down to a sixty-fourth.
bool onSeries(double step, bool metric)
{
    const double exponent = std::floor(std::log10(step) + 1e-9);
    const double mantissa = step / std::pow(10.0, exponent);
    for (const double m : {1.0, 2.0, 5.0})
        if (std::abs(mantissa - m) < 1e-6 && (metric || step >= 1 - 1e-9 || step <= 0.01 + 1e-12))
            return true;
    if (!metric)
        for (int denominator = 2; denominator <= 64; denominator *= 2)
            if (std::abs(step - 1.0 / denominator) < 1e-9)
                return true;
    return false;
}

struct Notch
{
    double pixelSize;
    QStringList top, left;
};

// Both rulers as the user sees them now: three numbers at least, in order, apart, on the strip,
// written as the places they stand at, on a step of the unit's series.
Notch checkRulers(CADView* view, bool metric)
{
    Notch seen{view->pixelSize(), {}, {}};
    const double unit = metric ? 1.0 : 25.4;
    for (int i = 0; i < 2; ++i) {
        const Ruler* ruler = view->ruler(i);
        REQUIRE(ruler);
        CAPTURE(i);
        CAPTURE(view->pixelSize());
        REQUIRE(ruler->isMetric() == metric);
        const QVector<Ruler::Label> labels = ruler->labels();
        QStringList& texts = i == 0 ? seen.top : seen.left;
        for (const Ruler::Label& label : labels)
            texts << label.text;
        CAPTURE(texts.join(" | ").toStdString());
        CHECK(labels.size() >= 3);
        const double step = ruler->layout().step.mm;
        CHECK(onSeries(step / unit, metric));
        for (int k = 0; k < labels.size(); ++k) {
            const Ruler::Label& label = labels[k];
            CHECK(ruler->rulerRect().contains(label.rect));
            CHECK(rulerNumber(label.text) * unit ==
                  doctest::Approx(label.position).epsilon(1e-9).scale(step));
            if (k == 0)
                continue;
            const QRectF& before = labels[k - 1].rect;
            CHECK_FALSE(before.intersects(label.rect));
            CHECK(label.position - labels[k - 1].position == doctest::Approx(step));
        }
    }
    return seen;
}

// With QUARVEL_SCREENSHOT_DIR set, the window's picture is kept there to be looked at.
void keepPicture(QuarvelWindow& window, const QString& name)
{
    if (tsupport::PicturesKept())
        CHECK(ViewActions::grabWindowPixmap(&window).save(tsupport::PicturePath({}, name + ".png")));
}

void wheelAt(CADView* view, const QPointF& mm, int notches)
{
    const QPointF at = view->mapFromScene(mm);
    QWheelEvent e(at, view->viewport()->mapToGlobal(at.toPoint()), QPoint(),
                  QPoint(0, notches > 0 ? 120 : -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                  false);
    QCoreApplication::sendEvent(view->viewport(), &e);
}

} // namespace

TEST_CASE("rulers: numbers at every zoom from the whole board to a 1 mm part and back, mm and inches")
{
    WindowFixture f;
    QuarvelWindow& window = f.window;
    window.resize(1200, 800);
    window.show();
    REQUIRE(QTest::qWaitForWindowExposed(&window));
    CADDoc* doc = window.document();
    doc->setDocumentSize(doc->artDoc()->resolution(), 600, 300);
    // The part, a millimetre square away from every round number.
    const auto part = doctests::square(412.3, 187.6, 1.0);
    doc->addElement(part);
    doc->setSelectedElements({part});
    CADView* view = window.view();
    const QPointF middle(412.8, 188.1);

    for (const bool metric : {true, false}) {
        CAPTURE(metric);
        doc->setDisplayMM(metric);
        window.fitViewToJob();
        const Notch board = checkRulers(view, metric);
        const QString unit = metric ? "mm" : "inch";
        keepPicture(window, "rulers-board-" + unit);
        // The whole board's numbers: round hundreds of millimetres, or whole inches.
        CHECK(board.top.contains(metric ? "300" : "10"));

        // In, notch by notch, until the part fills most of the view.
        int notches = 0;
        Notch close;
        while (view->pixelSize() * view->viewport()->width() > 3.0 && notches < 400) {
            wheelAt(view, middle, 1);
            ++notches;
            close = checkRulers(view, metric);
        }
        REQUIRE(notches < 400);
        // Near 412.8 mm the numbers carry decimals: tenths of a millimetre, thousandths of an inch.
        CAPTURE(close.top.join(" ").toStdString());
        CHECK(close.top.join(" ").contains(metric ? "412.8" : "16.25"));
        keepPicture(window, "rulers-close-" + unit);
        window.views().fitViewToSelection();
        checkRulers(view, metric);

        // Out past the board at 270 pixels.
        notches = 0;
        while (600.0 / view->pixelSize() > 270.0 && notches < 400) {
            wheelAt(view, middle, -1);
            ++notches;
            checkRulers(view, metric);
        }
        REQUIRE(notches < 400);
        keepPicture(window, "rulers-far-" + unit);
        window.fitViewToJob();
        CHECK(checkRulers(view, metric).top == board.top);
    }
    CHECK(f.boxes.shown.isEmpty());
}
