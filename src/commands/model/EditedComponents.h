#pragma once
// The relief components that running model commands are editing. Such a command puts its undo
// entry on the stack only when its pane closes, and that entry would bring a component deleted in
// the meantime back; so a delete asks here first. GUI thread only.

#include <QString>
#include <QStringList>

class EditedComponents
{
public:
    // Marks the component as being edited for the life of the object.
    explicit EditedComponents(const QString& id);
    ~EditedComponents();
    EditedComponents(const EditedComponents&) = delete;
    EditedComponents& operator=(const EditedComponents&) = delete;

    static bool isBeingEdited(const QString& id);

private:
    // One entry per claim: two runs may claim the same id.
    static QStringList& claims();

    const QString m_id;
};
