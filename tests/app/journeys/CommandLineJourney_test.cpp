// A design named on the command line, as the program's start hands it to the window, against the
// same design through File > Open: both end as the same design, fitted alike, with rulers whose
// numbers stand apart. In each a vector is clicked and deleted, everything is selected and deleted,
// the deletions are undone, a vector is dragged, the view zoomed and the selection nudged, the window
// painting after every step. Under AddressSanitizer a scene that keeps a deleted item in its index
// stops the journey where the window next paints. A recent file, a drop, an insert and a paste fill
// the scene too; in each, everything and then one vector are deleted and the deletions undone.

#include "app/ClipboardActions.h"
#include "app/CommandDispatcher.h"
#include "app/FileActions.h"
#include "journeysupport.h"

#include "cad2d/CircleGeometry.h"
#include "canvas/CADView.h"
#include "canvas/DocScene.h"
#include "canvas/items/Ruler.h"
#include "docfile/DocumentSave.h"
#include "document/CADDoc.h"
#include "elements/DocElementEx.h"

#include <doctest/doctest.h>

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>

#include <cmath>
#include <memory>

namespace {

constexpr const char* kChild = "QUARVEL_COMMAND_LINE_JOURNEY_CHILD";

// One circle, as the user drew it, and a few squares around it on a 300 x 200 stock.
QString writeDesign(const tsupport::TempDir& dir)
{
    doctests::DocFixture source;
    CADDoc* doc = source.doc.get();
    doc->ensureDefaultLayer();
    doc->setDocumentSize(0, 300, 200);
    doc->addElement(DocElementEx::create(QStringLiteral("c"), CircleGeometry::create(150, 100, 30)));
    for (int i = 0; i < 4; ++i)
        doc->addElement(doctests::square(20 + 70 * i, 20, 25));
    const QString path = QString::fromStdString(dir.file("design.qvd"));
    QString message;
    REQUIRE_MESSAGE(DocWriters::saveDocumentQuietly(doc, path, false, message), message.toStdString());
    return path;
}

// The window of one session, its boxes recorded, on a settings folder of its own.
struct Session
{
    doctests::AppFolder folder;
    windowtests::RecordedBoxes boxes;
    cmdtests::ReopenAfter reopen;
    std::unique_ptr<QuarvelWindow> window;

    CADView* view() const { return window->view(); }
    CADDoc* doc() const { return window->document(); }

    void showAndActivate()
    {
        window->show();
        REQUIRE(QTest::qWaitForWindowExposed(window.get(), 120000));
        window->activateWindow();
        REQUIRE(QTest::qWaitForWindowActive(window.get(), 120000));
        view()->setFocus();
        paint();
    }
    // What the user sees after each step: the view paints every item it finds in the scene.
    void paint()
    {
        doctests::runBatch();
        view()->viewport()->repaint();
        QCoreApplication::processEvents();
    }
    QPoint pixel(QPointF mm) const { return view()->mapFromScene(mm); }
    void mouse(QEvent::Type type, QPointF mm, Qt::MouseButton button, Qt::MouseButtons held)
    {
        const QPoint at = pixel(mm);
        QMouseEvent e(type, at, view()->viewport()->mapToGlobal(at), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(view()->viewport(), &e);
    }
    void click(QPointF mm)
    {
        mouse(QEvent::MouseMove, mm, Qt::NoButton, Qt::NoButton);
        mouse(QEvent::MouseButtonPress, mm, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, mm, Qt::LeftButton, Qt::NoButton);
    }
    void drag(QPointF from, QPointF to)
    {
        mouse(QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        for (int i = 1; i <= 10; ++i)
            mouse(QEvent::MouseMove, from + (to - from) * (i / 10.0), Qt::NoButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }
    void wheel(QPointF mm, int notches)
    {
        const QPointF at = pixel(mm);
        for (int i = 0; i < std::abs(notches); ++i) {
            QWheelEvent e(at, view()->viewport()->mapToGlobal(at.toPoint()), QPoint(),
                          QPoint(0, notches > 0 ? 120 : -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(view()->viewport(), &e);
            paint();
        }
    }
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(view(), Qt::Key(key), modifiers);
        paint();
    }
    std::shared_ptr<DocElementEx> circle() const
    {
        for (const auto& e : doc()->elements())
            if (std::dynamic_pointer_cast<CircleGeometry const>(e->geometry()))
                return e;
        return nullptr;
    }
};

// The stock and the design on screen lie inside the view, clear of the rulers, and fill most of it.
void checkFitted(Session& s)
{
    CADView* view = s.view();
    QRectF job = view->scene() ? qobject_cast<DocScene*>(view->scene())->tableRect() : QRectF();
    for (const auto& e : s.doc()->elements())
        job |= e->geometry()->boundingRect();
    const QRect onScreen = view->mapFromScene(job).boundingRect();
    const QRect viewport = view->viewport()->rect();
    INFO("job on screen ", onScreen.x(), ",", onScreen.y(), " ", onScreen.width(), "x", onScreen.height(),
         " in ", viewport.width(), "x", viewport.height());
    CHECK(viewport.contains(onScreen));
    CHECK(onScreen.left() >= CADView::kRulerPixels);
    CHECK(onScreen.top() >= CADView::kRulerPixels);
    CHECK(std::max(double(onScreen.width()) / viewport.width(),
                   double(onScreen.height()) / viewport.height()) > 0.8);
    for (int i = 0; i < 2; ++i) {
        const Ruler* ruler = view->ruler(i);
        REQUIRE(ruler);
        const QVector<Ruler::Label> labels = ruler->labels();
        CHECK(labels.size() >= 2);
        for (int k = 1; k < labels.size(); ++k)
            CHECK_FALSE(labels[k - 1].rect.intersects(labels[k].rect));
    }
}

void editInIt(Session& s)
{
    CADDoc* doc = s.doc();
    s.view()->setSnapOptions(SnapOptions{false, false, false});
    const int all = doc->elements().size();
    REQUIRE(all == 5);
    const auto circle = s.circle();
    REQUIRE(circle);

    // Click the circle's outline, Delete: the window paints without the circle.
    s.click({180, 100});
    REQUIRE(doc->selectedElements() == CADDoc::ElementList{circle});
    s.key(Qt::Key_Delete);
    CHECK(doc->elements().size() == all - 1);
    CHECK_FALSE(s.circle());
    s.key(Qt::Key_Z, Qt::ControlModifier);
    CHECK(doc->elements().size() == all);
    REQUIRE(s.circle());

    // Everything, then Delete, and back.
    s.key(Qt::Key_A, Qt::ControlModifier);
    CHECK(doc->selectedElements().size() == all);
    s.key(Qt::Key_Delete);
    CHECK(doc->elements().isEmpty());
    s.key(Qt::Key_Z, Qt::ControlModifier);
    CHECK(doc->elements().size() == all);

    // A square dragged by its edge, 20 mm to the right.
    doc->clearSelection();
    s.paint();
    std::shared_ptr<DocElementEx> square;
    for (const auto& e : doc->elements())
        if (std::abs(e->geometry()->boundingRect().left() - 230) < 0.01)
            square = e;
    REQUIRE(square);
    const QRectF before = square->geometry()->boundingRect();
    s.click({before.left(), before.center().y()});
    REQUIRE(doc->selectedElements() == CADDoc::ElementList{square});
    s.drag({before.left(), before.center().y()}, {before.left() + 20, before.center().y()});
    s.paint();
    const QRectF dragged = square->geometry()->boundingRect();
    CHECK(dragged.left() == doctest::Approx(before.left() + 20).epsilon(0.02));
    CHECK(dragged.top() == doctest::Approx(before.top()).epsilon(0.02));

    // Zoomed in on it, which makes every outline's margin smaller, then nudged right and deleted.
    s.wheel(dragged.center(), 6);
    s.key(Qt::Key_Right);
    CHECK(square->geometry()->boundingRect().left() ==
          doctest::Approx(dragged.left() + doc->gridSpacing()).epsilon(0.001));
    s.key(Qt::Key_Delete);
    CHECK(doc->elements().size() == all - 1);
    // Out again, the circle deleted in the zoomed-out view, and every step undone.
    s.wheel(dragged.center(), -9);
    s.click({180, 100});
    REQUIRE(doc->selectedElements() == CADDoc::ElementList{s.circle()});
    s.key(Qt::Key_Delete);
    CHECK(doc->elements().size() == all - 2);
    for (int i = 0; i < 4; ++i)
        s.key(Qt::Key_Z, Qt::ControlModifier);
    CHECK(doc->elements().size() == all);
    CHECK(square->geometry()->boundingRect() == before);
    CHECK(s.boxes.shown.isEmpty());
}

void openFromCommandLine(const QString& design)
{
    Session s;
    // As the program's start does: the window is made with the file, then shown.
    s.window = std::make_unique<QuarvelWindow>(design, s.boxes.recorded);
    CHECK(s.doc()->fileName() == design);
    s.showAndActivate();
    REQUIRE(s.doc()->elements().size() == 5);
    checkFitted(s);
    editInIt(s);
}

void openThroughFileOpen(const QString& design)
{
    Session s;
    s.boxes.recorded.openFileName = [design](QWidget*, const QString&, const QString&, const QString&) {
        return design;
    };
    s.window = std::make_unique<QuarvelWindow>(QString(), s.boxes.recorded);
    s.showAndActivate();
    QAction* open = nullptr;
    for (QAction* action : s.window->findChildren<QAction*>())
        if (action->text() == "&Open...")
            open = action;
    REQUIRE(open);
    open->trigger();
    REQUIRE(journeys::waitUntil([&] { return s.doc()->elements().size() == 5; }));
    s.paint();
    CHECK(s.doc()->fileName() == design);
    checkFitted(s);
    editInIt(s);
}

// Deletes in a scene filled some other way: everything, then the circle clicked on its outline, each
// undone, the window painting after every step.
void deleteAndUndo(Session& s)
{
    CADDoc* doc = s.doc();
    s.view()->setSnapOptions(SnapOptions{false, false, false});
    s.paint();
    const int all = doc->elements().size();
    REQUIRE(all == 5);
    s.key(Qt::Key_A, Qt::ControlModifier);
    s.key(Qt::Key_Delete);
    CHECK(doc->elements().isEmpty());
    s.key(Qt::Key_Z, Qt::ControlModifier);
    REQUIRE(doc->elements().size() == all);
    doc->clearSelection();
    s.paint();
    const auto circle = s.circle();
    REQUIRE(circle);
    const QRectF box = circle->geometry()->boundingRect();
    s.click({box.right(), box.center().y()});
    REQUIRE(doc->selectedElements() == CADDoc::ElementList{circle});
    s.key(Qt::Key_Delete);
    CHECK(doc->elements().size() == all - 1);
    s.key(Qt::Key_Z, Qt::ControlModifier);
    CHECK(doc->elements().size() == all);
    CHECK(s.boxes.shown.isEmpty());
}

// The other ways a design reaches the scene: a recent file, a drop, an insert into the open design,
// and a paste.
void fillOtherWays(const QString& design, int way)
{
    Session s;
    s.window = std::make_unique<QuarvelWindow>(QString(), s.boxes.recorded);
    s.showAndActivate();
    CADDoc* doc = s.doc();
    if (way == 0) {
        REQUIRE(s.window->files().openFile(design, false));
        s.window->files().newFile();
        s.paint();
        REQUIRE(doc->elements().isEmpty());
        REQUIRE(s.window->files().recentFiles().value(0) == design);
        QAction* recent = nullptr;
        for (QAction* action : s.window->files().recentFilesMenu()->actions())
            if (action->text() == QFileInfo(design).fileName())
                recent = action;
        REQUIRE(recent);
        recent->trigger();
    } else if (way == 1) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(design)});
        const QPoint at = s.window->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(s.window.get(), &enter);
        REQUIRE(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(s.window.get(), &drop);
    } else if (way == 2) {
        s.window->runCommand(QStringLiteral("Import2d"), {design});
    } else {
        REQUIRE(s.window->files().openFile(design, false));
        s.paint();
        s.key(Qt::Key_A, Qt::ControlModifier);
        s.key(Qt::Key_C, Qt::ControlModifier);
        s.window->files().newFile();
        s.paint();
        REQUIRE(doc->elements().isEmpty());
        REQUIRE(journeys::waitUntil([&] { return s.window->clipboardActions().pasteAction()->isEnabled(); }));
        s.window->clipboardActions().pasteAction()->trigger();
    }
    REQUIRE(journeys::waitUntil(
        [&] { return doc->elements().size() == 5 && !s.window->commands().isCommandRunning(); }));
    s.paint();
    deleteAndUndo(s);
}

// Both ways give the same view of the design in windows of the same size.
void sameView(const QString& design)
{
    QTransform transforms[2];
    QPointF centres[2];
    for (int way = 0; way < 2; ++way) {
        Session s;
        s.window = std::make_unique<QuarvelWindow>(way == 0 ? design : QString(), s.boxes.recorded);
        s.window->resize(1000, 700);
        s.showAndActivate();
        if (way == 1)
            REQUIRE(s.window->files().openFile(design, false));
        s.paint();
        transforms[way] = s.view()->transform();
        centres[way] = s.view()->getCenterOfView();
    }
    CHECK(transforms[0].m11() == doctest::Approx(transforms[1].m11()).epsilon(0.001));
    CHECK(std::abs(centres[0].x() - centres[1].x()) < 1.0);
    CHECK(std::abs(centres[0].y() - centres[1].y()) < 1.0);
}

} // namespace

TEST_CASE("command line journey: a design given at start and one opened are fitted and edited alike" *
          doctest::test_suite("journey"))
{
    journeys::runOnDisplay(kChild, "command line journey*", [] {
        tsupport::TempDir dir;
        const QString design = writeDesign(dir);
        SUBCASE("from the command line")
        {
            openFromCommandLine(design);
        }
        SUBCASE("through File > Open")
        {
            openThroughFileOpen(design);
        }
        SUBCASE("from a recent file")
        {
            fillOtherWays(design, 0);
        }
        SUBCASE("dropped on the window")
        {
            fillOtherWays(design, 1);
        }
        SUBCASE("inserted into the open design")
        {
            fillOtherWays(design, 2);
        }
        SUBCASE("pasted")
        {
            fillOtherWays(design, 3);
        }
        SUBCASE("the same view either way")
        {
            sameView(design);
        }
    });
}
