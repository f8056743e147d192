#pragma once
// The items of the tool browser's tree: a library, its four type groups and its tools. Items are
// told apart by their class; they share the database's own records, so an edit made through the
// tree is the edit every other user of the record sees.

#include <QTreeWidgetItem>

#include <array>
#include <memory>

class ToolLibrary2;
class qvTool;
class TypeTreeItem;

class LibraryTreeItem : public QTreeWidgetItem
{
public:
    explicit LibraryTreeItem(std::shared_ptr<ToolLibrary2> library);
    ~LibraryTreeItem() override;

    const std::shared_ptr<ToolLibrary2>& library() const { return m_library; }
    // The group a tool of this type is listed under; unknown types go with the end mills.
    TypeTreeItem* groupFor(int type) const;

private:
    std::shared_ptr<ToolLibrary2> m_library;
    // End mills, ball mills, vee, engravers; owned by the item as its children.
    std::array<TypeTreeItem*, 4> m_groups{};
};

class TypeTreeItem : public QTreeWidgetItem
{
public:
    TypeTreeItem(LibraryTreeItem* parent, const QString& text, std::shared_ptr<ToolLibrary2> library);
    ~TypeTreeItem() override;

    const std::shared_ptr<ToolLibrary2>& library() const { return m_library; }

private:
    std::shared_ptr<ToolLibrary2> m_library;
};

class ToolTreeItem : public QTreeWidgetItem
{
public:
    ToolTreeItem(std::shared_ptr<ToolLibrary2> library, std::shared_ptr<qvTool> tool);
    ~ToolTreeItem() override;

    const std::shared_ptr<ToolLibrary2>& library() const { return m_library; }
    const std::shared_ptr<qvTool>& tool() const { return m_tool; }

private:
    std::shared_ptr<ToolLibrary2> m_library;
    std::shared_ptr<qvTool> m_tool;
};
