/*
 * Builds the items of the tool browser's tree. A library item creates its four type groups at
 * once, and groupFor maps a tool's type to one of them. Tool items start without a parent, so
 * their creator must place them.
 */
#include "toolui/ToolTreeItems.h"

#include "tools/ToolLibrary2.h"
#include "tools/qvTool.h"

LibraryTreeItem::LibraryTreeItem(std::shared_ptr<ToolLibrary2> library) : m_library(std::move(library))
{
    setText(0, m_library->displayName());
    const char* const names[] = {"End Mills", "Ball Mills", "Vee", "Engravers"};
    // The names must match m_groups in number and follow the indexes used in groupFor.
    for (std::size_t i = 0; i < m_groups.size(); ++i)
        m_groups[i] = new TypeTreeItem(this, QString::fromLatin1(names[i]), m_library);
}

LibraryTreeItem::~LibraryTreeItem() = default;

TypeTreeItem* LibraryTreeItem::groupFor(int type) const
{
    switch (type) {
    case qvTool::BallMill:
        return m_groups[1];
    case qvTool::Vee:
        return m_groups[2];
    case qvTool::Engraver:
        return m_groups[3];
    default:
        return m_groups[0];
    }
}

TypeTreeItem::TypeTreeItem(LibraryTreeItem* parent, const QString& text,
                           std::shared_ptr<ToolLibrary2> library)
    : QTreeWidgetItem(parent), m_library(std::move(library))
{
    setText(0, text);
}

TypeTreeItem::~TypeTreeItem() = default;

ToolTreeItem::ToolTreeItem(std::shared_ptr<ToolLibrary2> library, std::shared_ptr<qvTool> tool)
    : m_library(std::move(library)), m_tool(std::move(tool))
{
    // Taken once; a later edit of the tool needs the text set again.
    setText(0, m_tool->description());
}

ToolTreeItem::~ToolTreeItem() = default;
