/*
 * Every calculation and output call returns false at once and no result is ever pending, so a test
 * drives the state by hand through the public fields. Validity starts true and is cleared by
 * invalidation; nothing in the class sets it again.
 */
#pragma once
// A toolpath kind without calculation for the group and manager tests: it counts invalidations
// and answers the relief question as told.

#include "base/uuidmap.h"
#include "toolpaths/IToolpath.h"

#include <QVector>

#include <doctest/doctest.h>

#include <memory>

// Shared pointers print as whether they hold an object.
namespace doctest {
template <class T> struct StringMaker<std::shared_ptr<T>>
{
    static String convert(const std::shared_ptr<T>& p) { return p ? "object" : "null"; }
};
} // namespace doctest

namespace fixture {

class MarkToolpath : public IToolpath
{
public:
    // An empty uuid gets a fresh one, so toolpaths made without an id stay distinct.
    static std::shared_ptr<MarkToolpath> create(ToolpathDocument* doc = nullptr,
                                                const QString& uuid = QString())
    {
        return std::make_shared<MarkToolpath>(doc, uuid.isEmpty() ? newUuidString() : uuid);
    }
    MarkToolpath(ToolpathDocument* doc, const QString& uuid) : IToolpath(doc, uuid, 1) {}

    // The copy shares only the document: it starts valid, with a zero count and usesRelief off,
    // whatever this object holds.
    QVector<Ptr> clone(const QString& uuid) const override { return {create(document(), uuid)}; }
    QVector<QPolygonF> stroke() const override { return {}; }
    std::string typeName() const override { return "Mark Toolpath"; }
    QString typeId() const override { return "mark"; }
    std::string typeKey() const override { return "mark_toolpath"; }
    // The returned action restores nothing and reports success.
    std::function<bool(ToolpathDocument*)> restoreStateAction() override
    {
        return [](ToolpathDocument*) { return true; };
    }
    bool isValid() const override { return valid; }
    void invalidate() override
    {
        valid = false;
        // Counts every call, even when the toolpath is already invalid, so repeated invalidations
        // show up in a test.
        ++invalidations;
    }
    qvTool tool() const override { return qvTool(); }
    bool evaluateEndDepth(ExpressionContextConstPtr, double& out) override
    {
        out = 0;
        return true;
    }
    bool calculate(const ToolpathTile&, ExpressionContextConstPtr, bool) override { return false; }
    bool calculateInThreadPool(const ToolpathTile&, ExpressionContextConstPtr, vx::ThreadPool&, bool) override
    {
        return false;
    }
    bool isCalculating() const override { return false; }
    double progress() const override { return 0; }
    void cancel() override {}
    bool output(const Point&, COutput*, std::shared_ptr<vx::progress>, bool, double) override
    {
        return false;
    }
    bool hasPendingResult() const override { return false; }
    void finishCalculation() override {}
    // Only answers; it leaves valid and the count alone, so any invalidation a test sees after a
    // relief change came from the caller.
    bool reliefChanged() override { return usesRelief; }
    void writeParameters(QJsonObject&) override {}
    bool readParameters(const QJsonObject&, int) override { return true; }

    bool valid = true;
    int invalidations = 0;
    bool usesRelief = false;
};

} // namespace fixture
