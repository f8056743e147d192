/*
 * Gives action tests a ready document and ways to read results from it. A test derives its
 * elements from add(), attaches GeometrySignals before the edit and reads the counts after it,
 * while the free functions turn elements into plain values that compare easily.
 */
#pragma once
// A document with two toolpaths in one group, and the small probes the action tests share.

#include "../document/docfixture.h"
#include "../toolpaths/mark_toolpath.h"

#include "toolpaths/ToolpathGroup.h"

#include <QObject>

#include <map>

namespace actiontests {

struct ToolpathDoc : doctests::DocFixture
{
    // The base has made doc and the member initialisers have made t1 and t2 by the time this body
    // runs, so the group can be filled here.
    ToolpathDoc()
    {
        group = ToolpathGroup::create(doc.get());
        group->addToolpath(t1);
        group->addToolpath(t2);
        doc->toolpathManager().addGroup(group);
    }
    std::shared_ptr<DocElementEx> add(double x, double y)
    {
        auto e = doctests::square(x, y);
        doc->addElement(e);
        return e;
    }

    std::shared_ptr<fixture::MarkToolpath> t1 = fixture::MarkToolpath::create(doc.get());
    std::shared_ptr<fixture::MarkToolpath> t2 = fixture::MarkToolpath::create(doc.get());
    ToolpathGroup::Ptr group;
};

// Counts geometryChanged per element.
struct GeometrySignals
{
    explicit GeometrySignals(const QVector<std::shared_ptr<DocElementEx>>& elements)
    {
        for (const auto& e : elements) {
            DocElementEx* p = e.get();
            // With context as receiver the connection ends together with this object, so an
            // element that lives longer does not call into a dead counter.
            QObject::connect(p, &DocElementEx::geometryChanged, &context,
                             [this, p](ElementGeometryPtr, QString) { ++counts[p]; });
        }
    }
    int of(const std::shared_ptr<DocElementEx>& e) const
    {
        auto it = counts.find(e.get());
        // An element that sent nothing has no entry, which means zero. find() is used because
        // operator[] would insert one.
        return it == counts.end() ? 0 : it->second;
    }
    int total() const
    {
        int n = 0;
        for (const auto& c : counts)
            n += c.second;
        return n;
    }
    QObject context;
    std::map<const DocElementEx*, int> counts;
};

inline QStringList ids(const QVector<std::shared_ptr<DocElementEx>>& list)
{
    QStringList out;
    for (const auto& e : list)
        out << e->id();
    return out;
}

// Takes a copy, so the caller's list keeps its order; for comparisons where order does not matter.
inline QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

inline QRectF boundsOf(const std::shared_ptr<DocElementEx>& e)
{
    return e->geometry()->boundingRect();
}

} // namespace actiontests
