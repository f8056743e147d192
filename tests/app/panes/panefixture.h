#pragma once
// A design pane on a window stand-in of its own: the window's answers to commandAvailable come
// from a small table of fake commands first (names the commands of other parts of the program
// use) and from the real registry for every other name. Boxes of the form fields, the popup menus
// and the log are recorded.

#include "../commands/testcommands.h"
#include "../document/docfixture.h"

#include "commands/base/CadCommandEx.h"
#include "document/CADDoc.h"
#include "forms/FormFields.h"
#include "panes/DesignPane.h"
#include "widgets/DialogRunner.h"

#include "cad2d/CircleGeometry.h"
#include "cad2d/RectangleGeometry.h"
#include "cad2d/RegularPolygonGeometry.h"

#include "conditionwait.h"
#include "scopedhook.h"

#include <doctest/doctest.h>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

#include <functional>
#include <map>
#include <memory>
#include <sstream>

namespace panetests {

class PaneWindow : public cmdtests::RecordingWindow
{
public:
    using Test = std::function<bool(CADDoc*)>;

    CADDoc* document() const override { return doc; }
    bool commandAvailable(const QString& name, const QStringList& parameters) override
    {
        const auto fake = fakeRegistry.find(name);
        if (fake != fakeRegistry.end())
            return fake->second(doc);
        std::string canonical;
        CadCommandEx* command = CadCommandEx::findCommand(name.toStdString(), &canonical);
        return command &&
               command->canRun(this, doc, CadCommandContext{QString::fromStdString(canonical), parameters});
    }
    void setSimulationVisible(bool visible) override { calls << QString("simulation %1").arg(visible); }

    CADDoc* doc = nullptr;
    std::map<QString, Test> fakeRegistry;
};

// What the form fields' box and the popup menus would have shown.
struct Recorded
{
    QStringList boxes;
    QStringList menus;
    QString choose;
    std::function<void()> onBox;
    tsupport::ScopedHook<MessageBoxHandler> box{
        setMessageBoxHandler, [this](QWidget*, const QString& message, const QString& title) {
            boxes << title + ": " + message;
            if (onBox)
                onBox();
        }};
    tsupport::ScopedHook<dialogrunner::MenuChooser> chooser{
        dialogrunner::setMenuChooser, [this](QMenu* menu, const QPoint&) -> QAction* {
            QStringList entries;
            for (QAction* action : menu->actions())
                entries << action->text() + (action->isEnabled() ? "" : " (disabled)");
            menus << entries.join('|');
            const QString wanted = choose;
            choose.clear();
            for (QAction* action : menu->actions())
                if (!wanted.isEmpty() && action->text() == wanted && action->isEnabled()) {
                    action->trigger();
                    return action;
                }
            return nullptr;
        }};
};

// Replaces the default logger with one writing "<level>|<text>" lines into a string.
struct CapturedLog
{
    CapturedLog() : previous(spdlog::default_logger())
    {
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
        auto logger = std::make_shared<spdlog::logger>("captured-pane", sink);
        logger->set_pattern("%l|%v");
        logger->set_level(spdlog::level::info);
        spdlog::set_default_logger(logger);
    }
    ~CapturedLog() { spdlog::set_default_logger(previous); }
    std::ostringstream out;
    std::shared_ptr<spdlog::logger> previous;
};

struct PaneFixture
{
    PaneFixture()
    {
        // New documents take the user's units; these cases start in millimetres.
        doc->setDisplayMM(true);
        window.doc = doc.get();
        pane = std::make_unique<DesignPane>(nullptr, &window);
    }

    template <typename T> T* child(const char* name) const
    {
        T* found = pane->findChild<T*>(QString::fromLatin1(name));
        REQUIRE_MESSAGE(found, name);
        return found;
    }
    QWidget* widget(const char* name) const { return child<QWidget>(name); }
    QLineEdit* field(const char* name) const { return child<QLineEdit>(name); }
    QString text(const char* name) const
    {
        if (auto* label = pane->findChild<QLabel*>(QString::fromLatin1(name)))
            return label->text();
        return field(name)->text();
    }

    std::shared_ptr<DocElementEx> add(ElementGeometryPtr geometry)
    {
        auto element = DocElementEx::create(QString("e%1").arg(++m_next), std::move(geometry));
        doc->addElement(element);
        return element;
    }
    void select(const QVector<std::shared_ptr<DocElementEx>>& elements)
    {
        doc->setSelectedElements(elements);
    }
    // A 50 x 20 mm rectangle about (25, 10) with a corner radius of 3 mm.
    std::shared_ptr<DocElementEx> addRectangle(std::int32_t corners = RectangleGeometry::Square)
    {
        return add(RectangleGeometry::create(corners, {}, Point2d(25, 10), 50, 20, 3, 0));
    }
    QStringList undoNames() const
    {
        QStringList names;
        for (const UndoActionPtr& entry : doc->undoStack().undoList())
            names << entry->name;
        return names;
    }
    // Types into a size field and finishes its editing, as leaving the field does.
    void type(const char* name, const QString& value)
    {
        QLineEdit* edit = field(name);
        edit->setText(value);
        emit edit->editingFinished();
    }
    // Waits for the document's batch of element changes to reach the pane.
    void settle(const std::function<bool()>& done) { REQUIRE(tsupport::WaitUntil(done)); }

    doctests::DocFixture fixture;
    std::unique_ptr<CADDoc>& doc = fixture.doc;
    PaneWindow window;
    Recorded recorded;
    std::unique_ptr<DesignPane> pane;

private:
    int m_next = 0;
};

} // namespace panetests
