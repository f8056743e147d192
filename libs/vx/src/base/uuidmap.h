#pragma once
// UUID texts that identify document items, and the renewal of identifiers when items are pasted
// or duplicated: one map per operation gives every occurrence of an old id the same new id.

#include <QString>
#include <QStringList>

#include <cstddef>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

// A fresh random UUID, braced and in lower case: {xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}.
QString newUuidString();

// Old identifier to new. Inserting a large design renews every element, layer and group
// identifier and then looks each element up again from the toolpaths, mostly in the order the
// elements were first met. So the entries lie in one array in that order, found through a table
// of small slots: no allocation per entry, no node to free, and lookups in the order of first
// sight walk the array. A hash of nodes spent about a quarter of an insert's renewal on
// allocating, chasing and freeing them.
class IdMap
{
public:
    IdMap() = default;
    IdMap(std::initializer_list<std::pair<QString, QString>> entries);

    // Room for `count` identifiers without growing. It is also how many fresh identifiers are
    // drawn from the system's generator in one call.
    void reserve(int count);
    int size() const { return static_cast<int>(m_entries.size()); }
    bool contains(const QString& oldId) const;
    // The empty text for an identifier not in the map.
    QString value(const QString& oldId) const;
    // Sets the new identifier for `oldId`, replacing any before.
    void insert(const QString& oldId, const QString& newId);
    // The new identifier for `oldId`, a fresh UUID on first sight.
    QString renew(const QString& oldId);
    // Each identifier renewed; empty ones stay empty.
    QStringList renewList(const QStringList& oldIds);

private:
    struct Entry
    {
        QString oldId;
        QString newId;
    };
    struct Slot
    {
        unsigned hash = 0;
        int entry = -1; // -1: empty
    };

    static unsigned hashOf(const QString& id);
    // The slot that holds `oldId`, or the empty slot where it would go.
    std::size_t slotOf(const QString& oldId, unsigned hash) const;
    std::size_t firstSlot(unsigned hash) const;
    void growFor(std::size_t count);
    void add(std::size_t slot, unsigned hash, QString oldId, QString newId);
    QString drawUuid();

    std::vector<Entry> m_entries;
    std::vector<Slot> m_slots; // a power of two, at most half full
    int m_shift = 32;
    std::size_t m_reserved = 0;
    std::vector<quint32> m_random; // drawn ahead, four words per identifier
    std::size_t m_randomUsed = 0;
    // The last list renewed and its renewal: a group's elements come one after another with
    // equal lists, and then share one renewed list instead of each making its own.
    QStringList m_lastList;
    QStringList m_lastRenewed;
};

// The new id for `id`, made and remembered on first sight. An empty id stays empty and is not
// entered in the map.
QString mapToNewUuid(IdMap& map, const QString& id);
std::string mapToNewUuidStd(IdMap& map, const std::string& id);
QStringList mapToNewUuidList(IdMap& map, const QStringList& ids);
