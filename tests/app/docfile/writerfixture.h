#pragma once
// A design document with toolpaths whose moves, failures and cancels the test scripts, and a move
// receiver that writes down everything it is told, for the G-code writer tests.

#include "../document/docfixture.h"

#include "base/threads/progress.h"
#include "machining/NullOutput.h"
#include "toolpaths/IToolpath.h"
#include "toolpaths/ToolpathManager.h"

#include <QUuid>

#include <cmath>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace writers {

// One line per call, numbers with three decimals.
class RecordingOutput : public CNullOutput
{
public:
    void Retract() override { lines.push_back("Retract"); }
    void Plunge(double z) override { lines.push_back("Plunge " + num(z)); }
    void Rapid(const Point& p) override { lines.push_back("G0 " + point(p)); }
    void Linear(const Point& p) override { lines.push_back("G1 " + point(p)); }
    void SetFeedrate(double r) override { lines.push_back("Feed " + num(r)); }
    void SetRetractHeight(double z) override
    {
        CNullOutput::SetRetractHeight(z);
        lines.push_back("RetractHeight " + num(z));
    }
    bool Comment(const char* text) override
    {
        lines.push_back(std::string("Comment ") + text);
        return true;
    }
    using COutput::Comment;
    void SetToolpathIndex(int index) override { lines.push_back("Index " + std::to_string(index)); }

    static std::string num(double v)
    {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.3f", std::fabs(v) < 5e-4 ? 0.0 : v);
        return buffer;
    }
    static std::string point(const Point& p) { return num(p.x) + " " + num(p.y) + " " + num(p.z); }

    std::vector<std::string> lines;
};

// A toolpath that is always calculated: it cuts its points (document coordinates) at their own Z
// and answers what the test says.
class ScriptedToolpath : public IToolpath
{
public:
    ScriptedToolpath(ToolpathDocument* document, const QString& name, int toolNumber, const QString& toolText)
        : IToolpath(document, QUuid::createUuid().toString(), 1)
    {
        setName(name);
        m_tool.setNumber(toolNumber);
        m_tool.setName(toolText);
    }

    QVector<Ptr> clone(const QString&) const override { return {}; }
    QVector<QPolygonF> stroke() const override { return {}; }
    std::string typeName() const override { return "Scripted"; }
    QString typeId() const override { return "scripted"; }
    std::string typeKey() const override { return "scripted"; }
    std::function<bool(ToolpathDocument*)> restoreStateAction() override { return {}; }
    bool isValid() const override { return valid; }
    // Nothing to calculate: a stale toolpath is one the test makes so.
    void invalidate() override {}
    qvTool tool() const override { return m_tool; }
    bool evaluateEndDepth(ExpressionContextConstPtr, double& out) override
    {
        out = 0.0;
        return true;
    }
    bool calculate(const ToolpathTile&, ExpressionContextConstPtr, bool) override { return true; }
    bool calculateInThreadPool(const ToolpathTile&, ExpressionContextConstPtr, vx::ThreadPool&, bool) override
    {
        return false;
    }
    bool isCalculating() const override { return false; }
    double progress() const override { return 1.0; }
    void cancel() override {}
    bool hasPendingResult() const override { return false; }
    void finishCalculation() override {}
    void writeParameters(QJsonObject&) override {}
    bool readParameters(const QJsonObject&, int) override { return true; }

    // Like the calculated kinds: a disabled toolpath writes nothing and answers false.
    bool output(const Point& origin, COutput* out, std::shared_ptr<vx::progress> node, bool force,
                double retractHeight) override
    {
        receivedOrigin = origin;
        receivedRetract = retractHeight;
        if (!isEnabled() && !force)
            return false;
        if (during)
            during();
        if (!throwText.empty())
            throw std::runtime_error(throwText);
        out->SetFeedrate(feed);
        for (std::size_t i = 0; i < points.size(); ++i) {
            const Point p = points[i] - origin;
            if (i == 0)
                out->Rapid(Point(p.x, p.y, retractHeight));
            out->Linear(p);
        }
        if (node)
            node->SetPercentComplete(1.0);
        return succeeds;
    }

    std::vector<Point> points;
    double feed = 500.0;
    bool succeeds = true;
    bool valid = true;
    std::string throwText;
    std::function<void()> during;
    Point receivedOrigin;
    double receivedRetract = 0.0;

private:
    qvTool m_tool;
};

// A document on its own settings folder; toolpaths go into its manager's last group.
struct WriterDoc : doctests::DocFixture
{
    std::shared_ptr<ScriptedToolpath> add(const QString& name, int toolNumber, const QString& toolText,
                                          std::vector<Point> points = {Point(1, 2, -1), Point(11, 2, -1)})
    {
        auto t = std::make_shared<ScriptedToolpath>(doc.get(), name, toolNumber, toolText);
        t->points = std::move(points);
        doc->toolpathManager().attachToolpath(t, doc->toolpathManager().lastGroup());
        return t;
    }
};

} // namespace writers
