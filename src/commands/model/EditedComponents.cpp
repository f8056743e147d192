/*
 * Keeps one list of claimed ids for the whole process, filled by constructors and emptied by
 * destructors.
 */
#include "commands/model/EditedComponents.h"

EditedComponents::EditedComponents(const QString& id) : m_id(id)
{
    claims().append(m_id);
}

EditedComponents::~EditedComponents()
{
    // Removes a single entry, so another run's claim on the same id stays.
    claims().removeOne(m_id);
}

bool EditedComponents::isBeingEdited(const QString& id)
{
    return claims().contains(id);
}

QStringList& EditedComponents::claims()
{
    static QStringList list;
    return list;
}
