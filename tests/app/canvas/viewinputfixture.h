/*
 * Drives a real design view with synthetic events and records what it asks of its window. An event
 * goes straight to the view, which calls EditWindow; that notes the call and, for edits, pushes an
 * undo entry onto the same document the tests inspect. Elements have to be added through the
 * fixture's add, because selections are read and set by the names it stores.
 */
#pragma once
// A design view on a real document, at two pixels per millimetre, with a window that turns the
// view's edits into undo entries the way the main window does, and helpers that send mouse and
// key events at scene points.

#include "../document/docfixture.h"

#include "actions/ElementActions.h"
#include "actions/ReplaceGeometry.h"
#include "canvas/CADView.h"
#include "canvas/CommandInput.h"
#include "canvas/CommandWindow.h"
#include "canvas/DocScene.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <map>

namespace canvastests {

class EditWindow : public CommandWindow
{
public:
    QWidget* widget() override { return view(); }
    CADView* view() const override { return m_view; }
    CommandInput* currentCommand() const override { return command; }
    void enqueueCommand(const QString&, const QStringList&) override {}
    void tryRunCommand(const QString& name, const QStringList& parameters) override
    {
        // Parameters are joined with a bar, so name X with a and b is noted as "run X[a|b]".
        calls << "run " + name + "[" + parameters.join("|") + "]";
    }
    void cursorMoved(double, double) override {}
    void cursorExit() override {}
    void messageBoxError(const QString&, const QString&, QWidget*) override {}
    void messageBox(const QString&, const QString&) override {}
    bool messageBoxQuestion(const QString&, const QString&) override { return true; }
    // Notes just the number of elements, then makes the edit real through the undo stack, so that
    // a following undo has something to take back.
    void commitCanvasEdit(const QVector<std::shared_ptr<DocElementEx>>& elements,
                          const std::vector<ElementGeometryPtr>& geometries) override
    {
        calls << "commit " + QString::number(elements.size());
        doc->pushUndo(createReplaceGeometryAction(elements, geometries));
    }
    void nudgeSelection(double dx, double dy) override
    {
        calls << QString("nudge %1 %2").arg(dx).arg(dy);
        doc->pushUndo(DocActions::nudgeSelected(doc, QPointF(dx, dy)));
    }
    void undo() override
    {
        calls << "undo";
        doc->undo();
    }

    // These pointers own nothing. They stay null until InputFixture sets doc and m_view; a test
    // sets command to pretend that one is running.
    CADDoc* doc = nullptr;
    CADView* m_view = nullptr;
    CommandInput* command = nullptr;
    QStringList calls;
};

struct InputFixture
{
    InputFixture()
    {
        Layer def{QString()};
        def.name = "DEFAULT";
        locked.name = "locked";
        locked.locked = true;
        doc.setLayers({def, locked});
        window.doc = &doc;
        window.m_view = &view;
        view.setCommandWindow(&window);
        // Requests to run a command arrive as a signal, unlike the direct calls made through
        // setCommandWindow, so they need this link to get into the log.
        QObject::connect(&view, &CADView::tryRunCommand, &view, [this](QString name, QStringList parameters) {
            window.tryRunCommand(name, parameters);
        });
        view.setFrameShape(QFrame::NoFrame);
        view.resize(400, 400);
        view.show();
        // The view takes its size before it is centred. 400 × 400 pixels at two per millimetre
        // then show x from -50 to 150 and y from -80 to 120.
        QCoreApplication::processEvents();
        view.setTransform(QTransform::fromScale(2, -2));
        view.centerOn(50, 20);
        view.updatePixelSize(false);
    }

    std::shared_ptr<DocElementEx> add(const QString& name, double x, double y,
                                      const Layer& layer = Layer(QString()))
    {
        auto e = doctests::square(x, y);
        e->setLayer(layer);
        doc.addElement(e);
        // Keyed by address. The lookups use at(), which throws for an element that was put into
        // the document without this method.
        names[e.get()] = name;
        return e;
    }
    QStringList selected() const
    {
        QStringList out;
        for (const auto& e : doc.selectedElements())
            out << names.at(e.get());
        // Sorted by name, so tests can compare lists without knowing the order of selection.
        std::sort(out.begin(), out.end());
        return out;
    }
    void select(const QStringList& which)
    {
        CADDoc::ElementList list;
        // Walks the document, so the selection gets document order and a name that matches no
        // element is skipped.
        for (const auto& e : doc.elements())
            if (which.contains(names.at(e.get())))
                list.append(e);
        doc.setSelectedElements(list);
    }
    QPoint px(QPointF scene) const { return view.mapFromScene(scene); }
    // The scene point the view really receives after rounding to a whole pixel. Pixels are 0.5 mm
    // apart here, so it can differ a little from the point asked for.
    QPointF raw(QPointF scene) const { return view.mapToScene(px(scene)); }
    void mouse(QEvent::Type type, QPoint pixel, Qt::MouseButton button, Qt::MouseButtons held,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QMouseEvent e(type, pixel, view.viewport()->mapToGlobal(pixel), button, held, modifiers);
        QCoreApplication::sendEvent(view.viewport(), &e);
    }
    void press(QPointF scene, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
               Qt::MouseButton b = Qt::LeftButton)
    {
        // On a press the button is both cause and held; on a release it is the cause but no longer
        // held.
        mouse(QEvent::MouseButtonPress, px(scene), b, b, modifiers);
    }
    // Pass Qt::NoButton as held to hover instead of drag.
    void moveTo(QPointF scene, Qt::MouseButtons held = Qt::LeftButton)
    {
        mouse(QEvent::MouseMove, px(scene), Qt::NoButton, held);
    }
    void release(QPointF scene, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                 Qt::MouseButton b = Qt::LeftButton)
    {
        mouse(QEvent::MouseButtonRelease, px(scene), b, Qt::NoButton, modifiers);
    }
    void click(QPointF scene, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        press(scene, modifiers);
        release(scene, modifiers);
    }
    void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent e(QEvent::KeyPress, k, modifiers);
        QCoreApplication::sendEvent(&view, &e);
    }
    void wheel(QPoint pixel, int delta)
    {
        // The delta is an angle in eighths of a degree, so 120 is one notch of a common wheel. The
        // pixel delta stays empty.
        QWheelEvent e(QPointF(pixel), QPointF(view.viewport()->mapToGlobal(pixel)), QPoint(),
                      QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view.viewport(), &e);
    }

    // The order of the members matters: doc and view are initialised from f, and destruction in
    // reverse takes the view down before the document whose scene it shows.
    doctests::DocFixture f;
    CADDoc& doc = *f.doc;
    Layer locked;
    EditWindow window;
    CADView view{f.doc->scene()};
    std::map<const DocElementEx*, QString> names;
};

} // namespace canvastests
