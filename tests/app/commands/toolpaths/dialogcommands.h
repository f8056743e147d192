#pragma once
// Support for the tests of the toolpath commands that run a modal dialog: the dialogs run through
// the modal runner are answered by code, vectors of chosen shapes and sizes, and a vee tool.

#include "../modalanswers.h"
#include "toolpathwindow.h"

#include "document/ElementHelpers.h"
#include "widgets/DialogRunner.h"

#include <QApplication>
#include <QDialog>
#include <QPolygonF>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

namespace tpdlgtests {

using cmdtests::DialogAnswers;

// Answers the modal windows that are not run through the runner (the framework's own modal run)
// for as long as it lives: answer returns true once it has taken its window. Polled every 5 ms.
class ModalWatch
{
public:
    explicit ModalWatch(std::function<bool(QWidget*)> answer)
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this, answer] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && answer(modal))
                m_timer.stop();
        });
        m_timer.start();
    }
    ModalWatch(const ModalWatch&) = delete;
    ModalWatch& operator=(const ModalWatch&) = delete;

private:
    QTimer m_timer;
};

// OK as the user presses it: the dialog checks its fields and writes the toolpath.
inline int accept(QDialog* dialog)
{
    dialog->done(QDialog::Accepted);
    return dialog->result();
}

inline int reject(QDialog* dialog)
{
    dialog->done(QDialog::Rejected);
    return dialog->result();
}

// A tool with an angle that the settings keep as the last (non-vee-slot) tool.
inline qvTool angledTool()
{
    qvTool tool = tpcmdtests::testTool();
    tool.setName("Engraving cutter");
    tool.setType(qvTool::Engraver);
    tool.setDiameter(3.0);
    tool.setAngle(30.0);
    return tool;
}

// The last vee tool of the advanced V-carve.
inline qvTool veeTool()
{
    qvTool tool = tpcmdtests::testTool();
    tool.setName("Ninety degree vee");
    tool.setType(qvTool::Vee);
    tool.setDiameter(12.7);
    tool.setAngle(45.0);
    tool.setSlotFeedrate(800);
    return tool;
}

inline std::shared_ptr<DocElementEx> rectangle(double x, double y, double width, double height)
{
    return createPolygonElement(
        QPolygonF(QVector<QPointF>{QPointF(x, y), QPointF(x + width, y), QPointF(x + width, y + height),
                                   QPointF(x, y + height), QPointF(x, y)}));
}

// Adds the elements on the active layer and makes exactly them the selection.
inline void addSelected(CADDoc* doc, const QVector<std::shared_ptr<DocElementEx>>& elements)
{
    for (const auto& element : elements)
        doc->addElementToActiveLayer(element);
    doc->setSelectedElements(elements);
}

// The element's own layer record hidden or locked while the prompt is open, so that it stays
// selected.
inline void setOwnLayer(const std::shared_ptr<DocElementEx>& element, bool visible, bool locked)
{
    Layer layer = element->layerRecord();
    layer.visible = visible;
    layer.locked = locked;
    element->setLayer(layer);
}

} // namespace tpdlgtests
