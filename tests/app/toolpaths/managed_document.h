#pragma once
// The stand-in design document with a toolpath manager of its own and a current selection, as
// the add operations and the group reader need.

#include "toolpath_fixture.h"
#include "toolpaths/ToolpathManager.h"

namespace fixture {

class ManagedDocument : public TestDocument
{
public:
    ToolpathManager* toolpathManagerPtr() const override { return &manager; }
    QStringList selectedIds() const override { return selected; }

    QStringList selected;
    // Declared last: it goes first, while the document it calls is still whole.
    mutable ToolpathManager manager{this};
};

} // namespace fixture
