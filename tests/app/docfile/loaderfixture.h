#pragma once
// The document loaders' tests: a window whose boxes are real modal message boxes, answered by a
// timer that records each one; DXF text written pair by pair; small SVG and document files.

#include "../document/docfixture.h"

#include "cad2d/CircleGeometry.h"
#include "canvas/CommandWindow.h"
#include "docfile/DocLoaders.h"
#include "undo/undo_action.h"

#include "testsupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>

#include <cmath>
#include <sstream>
#include <string>

namespace loadertests {

// Shows every box as a real modal QMessageBox; the commands it is asked to queue are recorded.
class BoxWindow : public CommandWindow
{
public:
    QWidget* widget() override { return nullptr; }
    CADView* view() const override { return nullptr; }
    CommandInput* currentCommand() const override { return nullptr; }
    void enqueueCommand(const QString& name, const QStringList& parameters) override
    {
        queued << name + "[" + parameters.join("|") + "]";
    }
    void tryRunCommand(const QString&, const QStringList&) override {}
    void cursorMoved(double, double) override {}
    void cursorExit() override {}
    void commitCanvasEdit(const QVector<std::shared_ptr<DocElementEx>>&,
                          const std::vector<ElementGeometryPtr>&) override
    {}
    void nudgeSelection(double, double) override {}
    void undo() override {}
    void messageBoxError(const QString& title, const QString& text, QWidget*) override
    {
        QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok);
        box.exec();
    }
    void messageBox(const QString& title, const QString& text) override
    {
        QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok);
        box.exec();
    }
    bool messageBoxQuestion(const QString& title, const QString& text) override
    {
        QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        return box.exec() == QMessageBox::Yes;
    }

    QStringList queued;
};

// Answers each modal box as it shows: Yes while `yes` holds, else No; Ok where there is no
// question. Records "title: text" (with the informative text after a "|" when there is one).
struct BoxAnswers
{
    BoxAnswers()
    {
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            QString seen = box->windowTitle() + ": " + box->text();
            if (!box->informativeText().isEmpty())
                seen += "|" + box->informativeText();
            shown << seen;
            QAbstractButton* button = box->button(yes ? QMessageBox::Yes : QMessageBox::No);
            if (!button)
                button = box->button(QMessageBox::Ok);
            button->click();
        });
        poll.start();
    }

    QTimer poll;
    QStringList shown;
    bool yes = true;
};

// DXF text pair by pair; header() puts $INSUNITS in when units is not negative.
class Dxf
{
public:
    explicit Dxf(int units = -1)
    {
        if (units >= 0)
            (*this)(0, "SECTION")(2, "HEADER")(9, "$INSUNITS")(70, units)(0, "ENDSEC");
        (*this)(0, "SECTION")(2, "ENTITIES");
    }
    Dxf& operator()(int code, const std::string& value)
    {
        m_text += std::to_string(code) + "\n" + value + "\n";
        return *this;
    }
    Dxf& operator()(int code, double value)
    {
        std::ostringstream out;
        out.precision(17);
        out << value;
        return (*this)(code, out.str());
    }
    Dxf& line(double x1, double y1, double x2, double y2, const std::string& layer = "0")
    {
        return (*this)(0, "LINE")(8, layer)(10, x1)(20, y1)(11, x2)(21, y2);
    }
    Dxf& square(double x, double y, double side, const std::string& layer = "0")
    {
        return line(x, y, x + side, y, layer)
            .line(x + side, y, x + side, y + side, layer)
            .line(x + side, y + side, x, y + side, layer)
            .line(x, y + side, x, y, layer);
    }
    std::string str() const { return m_text + "0\nENDSEC\n0\nEOF\n"; }

private:
    std::string m_text;
};

inline int undoCount(CADDoc* doc)
{
    return int(doc->undoStack().undoList().size());
}

inline QString lastUndoName(CADDoc* doc)
{
    const auto& list = doc->undoStack().undoList();
    return list.empty() ? QString() : list.back()->name;
}

inline int closedCount(CADDoc* doc)
{
    int n = 0;
    for (const auto& e : doc->elements())
        n += e->geometry()->isOpen() ? 0 : 1;
    return n;
}

// The area inside the first outline; a circle's exactly, not that of its drawn outline.
inline double outlineArea(const ElementGeometryPtr& geometry)
{
    if (auto circle = std::dynamic_pointer_cast<const CircleGeometry>(geometry))
        return M_PI * circle->radius() * circle->radius();
    bool closed = false;
    const CPolyline2d p = geometry->polyline(0, closed);
    double twice = 0.0;
    for (std::size_t i = 0; i + 1 < p.Size(); ++i)
        twice += p[i].x * p[i + 1].y - p[i + 1].x * p[i].y;
    return std::fabs(twice) / 2.0;
}

// A 1 x 1 px PNG as base64.
inline const char* kPixelPng =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==";

inline std::string svgSquare(const std::string& extra = {})
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
           "width=\"100mm\" height=\"100mm\" viewBox=\"0 0 100 100\">"
           "<path d=\"M10 10L60 10L60 60L10 60Z\"/>" +
           extra + "</svg>";
}

inline std::string svgImage()
{
    return std::string("<image width=\"1\" height=\"1\" xlink:href=\"data:image/png;base64,") + kPixelPng +
           "\"/>";
}

} // namespace loadertests
