// The manager's add operations, one per toolpath kind, and the group reader that recreates the
// listed toolpaths from their "type" keys through them.

#include "toolpaths/ToolpathGroup.h"
#include "toolpaths/ToolpathManager.h"
#include "toolpaths/kinds/AdvancedVCarveToolpath.h"
#include "toolpaths/kinds/ContourToolpath.h"
#include "toolpaths/kinds/DrillingToolpath.h"
#include "toolpaths/kinds/EngraveToolpath.h"
#include "toolpaths/kinds/FacingToolpath.h"
#include "toolpaths/kinds/Finish3DToolpath.h"
#include "toolpaths/kinds/KeyholeToolpath.h"
#include "toolpaths/kinds/PocketToolpath.h"
#include "toolpaths/kinds/Rough3DToolpath.h"
#include "toolpaths/kinds/TextureToolpath.h"

#include "base/uuidmap.h"

#include <QJsonArray>

namespace {

// Creates a toolpath of one kind for the manager's document and passes it on to be placed in the
// group. Null when the kind makes none, in which case the manager is left alone.
template <class Kind> Kind* addKind(ToolpathManager& manager, const QString& uuid, ToolpathGroup* group)
{
    const IToolpath::Ptr toolpath = Kind::create(manager.document(), uuid);
    if (!toolpath)
        return nullptr;
    manager.addToolpath(toolpath, group);
    // The caller gets a plain pointer, not an owner: the local shared pointer ends here, so the
    // toolpath lives on only through whoever holds it after addToolpath(), and callers must not
    // delete it.
    return dynamic_cast<Kind*>(toolpath.get());
}

using AddOperation = IToolpath* (*)(ToolpathManager&, const QString&, ToolpathGroup*);

// Gives the kinds the one signature AddOperation asks for, so that the table can hold plain
// function pointers. A null from addKind() stays null.
template <class Kind> IToolpath* addAny(ToolpathManager& manager, const QString& uuid, ToolpathGroup* group)
{
    return addKind<Kind>(manager, uuid, group);
}

// One key from the files and the function that adds its kind. Two keys may share a function, but a
// key listed twice would reach only its first entry, as the search stops there.
struct KindEntry
{
    const char* type;
    AddOperation add;
};

// "vcarve_toolpath" is the key older files wrote for the V-carve kind.
const KindEntry kKinds[] = {
    {"texture_toolpath", &addAny<TextureToolpath>},
    {"finish_3d_toolpath", &addAny<Finish3DToolpath>},
    {"rough_3d_toolpath", &addAny<Rough3DToolpath>},
    {"advanced_vcarve_toolpath", &addAny<AdvancedVCarveToolpath>},
    {"vcarve_toolpath", &addAny<AdvancedVCarveToolpath>},
    {"pocket_toolpath", &addAny<PocketToolpath>},
    {"drilling_toolpath", &addAny<DrillingToolpath>},
    {"engrave", &addAny<EngraveToolpath>},
    {"contour", &addAny<ContourToolpath>},
    {"keyhole_toolpath", &addAny<KeyholeToolpath>},
    {"facing_toolpath", &addAny<FacingToolpath>},
};

} // namespace

// The named adders differ only in the kind. They return the concrete type, so a caller can go on
// to the kind's own settings without a cast, and null when none was made.
ContourToolpath* ToolpathManager::addContourToolpath(const QString& uuid, ToolpathGroup* group)
{
    return addKind<ContourToolpath>(*this, uuid, group);
}

PocketToolpath* ToolpathManager::addPocketToolpath(const QString& uuid, ToolpathGroup* group)
{
    return addKind<PocketToolpath>(*this, uuid, group);
}

AdvancedVCarveToolpath* ToolpathManager::addAdvancedVCarveToolpath(const QString& uuid, ToolpathGroup* group)
{
    return addKind<AdvancedVCarveToolpath>(*this, uuid, group);
}

DrillingToolpath* ToolpathManager::addDrillingToolpath(const QString& uuid, ToolpathGroup* group)
{
    return addKind<DrillingToolpath>(*this, uuid, group);
}

KeyholeToolpath* ToolpathManager::addKeyholeToolpath(const QString& uuid, ToolpathGroup* group)
{
    return addKind<KeyholeToolpath>(*this, uuid, group);
}

FacingToolpath* ToolpathManager::addFacingToolpath(const QString& uuid, ToolpathGroup* group)
{
    return addKind<FacingToolpath>(*this, uuid, group);
}

EngraveToolpath* ToolpathManager::addEngraveToolpath(const QString& uuid, ToolpathGroup* group)
{
    return addKind<EngraveToolpath>(*this, uuid, group);
}

Rough3DToolpath* ToolpathManager::addRough3DToolpath(const QString& uuid, ToolpathGroup* group)
{
    return addKind<Rough3DToolpath>(*this, uuid, group);
}

Finish3DToolpath* ToolpathManager::addFinish3DToolpath(const QString& uuid, ToolpathGroup* group)
{
    return addKind<Finish3DToolpath>(*this, uuid, group);
}

TextureToolpath* ToolpathManager::addTextureToolpath(const QString& uuid, ToolpathGroup* group)
{
    return addKind<TextureToolpath>(*this, uuid, group);
}

// Compares the whole key, case included: "contour" adds a contour toolpath, while "Contour" or an
// empty key matches no entry and gives null with nothing added.
IToolpath* ToolpathManager::addToolpathOfType(const QString& type, const QString& uuid, ToolpathGroup* group)
{
    for (const KindEntry& kind : kKinds)
        if (type == QLatin1String(kind.type))
            return kind.add(*this, uuid, group);
    return nullptr;
}

// Fills the group from its saved object. Missing keys fall back: enabled to false, expanded to
// true, the uuid to a new one. Toolpaths already present are not removed here. Without a document
// nothing is changed and the result is false.
bool ToolpathGroup::fromJson(const QJsonObject& object)
{
    if (!m_document)
        return false;
    m_name = object.value("name").toString();
    // Stored as read: the toolpaths already in the group keep their own flags.
    m_enabled = object.value("enabled").toBool(false);
    m_expanded = object.value("expanded").toBool(true);
    m_uuid = object.value("uuid").toString();
    if (m_uuid.isEmpty())
        m_uuid = newUuidString();

    // A stand-in document without a manager can make no toolpath: its elements are skipped like
    // those of an unknown kind.
    ToolpathManager* manager = m_document->toolpathManagerPtr();
    // A missing or non-array value reads as an empty array, so such a group just gets no
    // toolpaths.
    for (const QJsonValue& value : object.value("TOOLPATH_OBJECTS").toArray()) {
        const QJsonObject item = value.toObject();
        QString uuid = item.value("uuid").toString();
        if (uuid.isEmpty())
            uuid = newUuidString();
        // The toolpath joins this group with its kind's initial values and only then reads its
        // saved ones.
        IToolpath* toolpath =
            manager ? manager->addToolpathOfType(item.value("type").toString(), uuid, this) : nullptr;
        if (toolpath)
            toolpath->fromJson(item);
    }
    // The fields above were assigned without a signal of their own; this one covers them together.
    emit changed();
    return true;
}
