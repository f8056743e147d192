#pragma once
// A stand-in document for the undo tests: entries write what ran into a shared log, and the
// document pointer is a marker that nothing follows.

#include "undo/undo_action.h"

#include <string>
#include <vector>

namespace undotest {

inline CADDoc* markerDoc()
{
    static char marker;
    return reinterpret_cast<CADDoc*>(&marker);
}

struct Recorder
{
    std::vector<std::string> log;

    // "A B C": what ran, in order.
    std::string text() const
    {
        std::string out;
        for (const auto& s : log)
            out += (out.empty() ? "" : " ") + s;
        return out;
    }

    // An entry that logs "+name" on redo and "-name" on undo and answers OK; it also notes when it
    // is handed another document than the marker.
    UndoActionPtr entry(const std::string& name, bool executed = false, bool ok = true)
    {
        auto redo = [this, name, ok](CADDoc* doc) {
            log.push_back((doc == markerDoc() ? "+" : "+?") + name);
            return ok;
        };
        auto undo = [this, name, ok](CADDoc* doc) {
            log.push_back((doc == markerDoc() ? "-" : "-?") + name);
            return ok;
        };
        const QString qname = QString::fromStdString(name);
        return executed ? CreateUndoRedoAlreadyExecuted(qname, redo, undo)
                        : CreateUndoRedoBool(qname, redo, undo);
    }
};

} // namespace undotest
