/*
 * Maps old identifiers to new ones through an open-addressed hash table whose slots hold a hash
 * and an index into the entry array. Lookups and insertions share one probe, which relies on the
 * table being non-empty and at most half full, so insertions grow it first. Entries are appended
 * and never removed, which keeps the stored indices valid when the table is rebuilt. New
 * identifiers are cut from a buffer of random words that is refilled in bulk.
 */
#include "base/uuidmap.h"

#include <QHash>
#include <QRandomGenerator>

#include <algorithm>
#include <cstring>

namespace {

// Most identifiers drawn in one call: enough that a large insert makes a handful of calls, small
// enough that a paste of a few elements does not draw kilobytes it never uses.
constexpr std::size_t kDrawnAtMost = 1024;
// The minimum per call, used when nothing was reserved or the reservation is used up.
constexpr std::size_t kDrawnAtLeast = 16;

// Written straight into the text: QUuid's own text form is made in Latin-1, measured and
// converted, and a large insert draws thousands.
QString uuidText(const quint32* words)
{
    unsigned char bytes[16];
    std::memcpy(bytes, words, sizeof bytes);
    // Keeps the low four bits and forces the high ones: 0xab becomes 0x4b, so the third group
    // starts with 4.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40); // version 4: random
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80); // the standard's variant
    static const char digits[] = "0123456789abcdef";
    // 32 hex digits, 4 hyphens and 2 braces. The text starts uninitialized, so the writes below
    // must fill all 38 places.
    QString text(38, Qt::Uninitialized);
    QChar* out = text.data();
    *out++ = QLatin1Char('{');
    // Hyphens go before bytes 4, 6, 8 and 10, giving groups of 8, 4, 4, 4 and 12 digits.
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            *out++ = QLatin1Char('-');
        *out++ = QLatin1Char(digits[bytes[i] >> 4]);
        *out++ = QLatin1Char(digits[bytes[i] & 0x0f]);
    }
    *out = QLatin1Char('}');
    return text;
}

} // namespace

QString newUuidString()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return uuidText(words);
}

IdMap::IdMap(std::initializer_list<std::pair<QString, QString>> entries)
{
    reserve(static_cast<int>(entries.size()));
    for (const auto& [oldId, newId] : entries)
        insert(oldId, newId);
}

void IdMap::reserve(int count)
{
    const std::size_t n = static_cast<std::size_t>(std::max(count, 0));
    // Keeps the largest count asked for, as a total for the map and not an addition to what it
    // holds.
    m_reserved = std::max(m_reserved, n);
    m_entries.reserve(n);
    growFor(n);
}

bool IdMap::contains(const QString& oldId) const
{
    // slotOf needs at least one slot; a map that has never grown has none.
    if (m_slots.empty())
        return false;
    return m_slots[slotOf(oldId, hashOf(oldId))].entry >= 0;
}

QString IdMap::value(const QString& oldId) const
{
    if (m_slots.empty())
        return QString();
    const Slot& slot = m_slots[slotOf(oldId, hashOf(oldId))];
    return slot.entry < 0 ? QString() : m_entries[static_cast<std::size_t>(slot.entry)].newId;
}

void IdMap::insert(const QString& oldId, const QString& newId)
{
    // Replacing a new identifier could make the remembered list stale. renew need not do this,
    // since it leaves existing entries unchanged.
    m_lastList.clear();
    m_lastRenewed.clear();
    // Growing moves slots, so it must come before slotOf; a position found earlier would be wrong
    // afterwards.
    growFor(m_entries.size() + 1);
    const unsigned hash = hashOf(oldId);
    const std::size_t at = slotOf(oldId, hash);
    if (m_slots[at].entry >= 0)
        m_entries[static_cast<std::size_t>(m_slots[at].entry)].newId = newId;
    else
        add(at, hash, oldId, newId);
}

QString IdMap::renew(const QString& oldId)
{
    growFor(m_entries.size() + 1);
    const unsigned hash = hashOf(oldId);
    const std::size_t at = slotOf(oldId, hash);
    if (m_slots[at].entry >= 0)
        return m_entries[static_cast<std::size_t>(m_slots[at].entry)].newId;
    add(at, hash, oldId, drawUuid());
    // add appends, so the new entry is the last one.
    return m_entries.back().newId;
}

QStringList IdMap::renewList(const QStringList& oldIds)
{
    if (oldIds.isEmpty())
        return QStringList();
    // Equal lists return the stored result without a lookup per identifier.
    if (oldIds == m_lastList)
        return m_lastRenewed;
    QStringList renewed;
    renewed.reserve(oldIds.size());
    for (const QString& id : oldIds)
        renewed.append(id.isEmpty() ? id : renew(id));
    m_lastList = oldIds;
    m_lastRenewed = renewed;
    return renewed;
}

unsigned IdMap::hashOf(const QString& id)
{
    // The process's own seed, as QHash takes it: identifiers come from files, and a fixed hash
    // would let a crafted file pile them into one run of slots.
    static const unsigned seed = static_cast<unsigned>(qGlobalQHashSeed()) | 1u;
    // The seed stays the same for the whole process, so the hashes stored in slots remain
    // comparable with new ones.
    return qHash(id, seed);
}

std::size_t IdMap::firstSlot(unsigned hash) const
{
    // Fibonacci hashing: the top bits of the product mix every bit of the hash.
    return static_cast<std::size_t>((hash * 2654435769u) >> m_shift);
}

std::size_t IdMap::slotOf(const QString& oldId, unsigned hash) const
{
    // The size is a power of two, so the mask wraps the probe from the last slot to the first. The
    // loop ends because at least half of the slots are empty.
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t at = firstSlot(hash);; at = (at + 1) & mask) {
        const Slot& slot = m_slots[at];
        if (slot.entry < 0)
            return at;
        // Comparing the stored hash first avoids reading the entry's text for most mismatches.
        // Equal hashes can still belong to different identifiers, so the text decides.
        if (slot.hash == hash) {
            const QString& key = m_entries[static_cast<std::size_t>(slot.entry)].oldId;
            if (key.isSharedWith(oldId) || key == oldId)
                return at;
        }
    }
}

void IdMap::growFor(std::size_t count)
{
    // At 16 slots, 8 entries still fit; a count of 9 needs 18 and doubles the table to 32.
    if (count * 2 <= m_slots.size())
        return;
    std::size_t size = std::max<std::size_t>(16, m_slots.size());
    while (size < count * 2)
        size *= 2;
    // The shift leaves as many top bits as an index needs: 16 slots give 28, so 4 bits remain.
    int shift = 32;
    for (std::size_t s = size; s > 1; s /= 2)
        --shift;
    std::vector<Slot> old(size);
    old.swap(m_slots);
    m_shift = shift;
    const std::size_t mask = size - 1;
    for (const Slot& slot : old) {
        if (slot.entry < 0)
            continue;
        // The stored hash places the slot again without rehashing the text. The identifiers are
        // already distinct, so the first empty slot will do.
        std::size_t at = firstSlot(slot.hash);
        while (m_slots[at].entry >= 0)
            at = (at + 1) & mask;
        m_slots[at] = slot;
    }
}

void IdMap::add(std::size_t slot, unsigned hash, QString oldId, QString newId)
{
    // The index is the array's size before the append, which is where the entry lands.
    m_slots[slot] = Slot{hash, static_cast<int>(m_entries.size())};
    m_entries.push_back(Entry{std::move(oldId), std::move(newId)});
}

QString IdMap::drawUuid()
{
    if (m_randomUsed + 4 > m_random.size()) {
        // Draws what the reservation still expects, within the limits. With 3000 reserved and
        // every entry renewed, the calls draw 1024, 1024 and 952 identifiers.
        const std::size_t expected = m_reserved > m_entries.size() ? m_reserved - m_entries.size() : 0;
        const std::size_t ids = std::clamp(expected, kDrawnAtLeast, kDrawnAtMost);
        m_random.resize(ids * 4);
        QRandomGenerator::system()->fillRange(m_random.data(), static_cast<qsizetype>(m_random.size()));
        m_randomUsed = 0;
    }
    const QString text = uuidText(m_random.data() + m_randomUsed);
    m_randomUsed += 4;
    return text;
}

QString mapToNewUuid(IdMap& map, const QString& id)
{
    if (id.isEmpty())
        return id;
    return map.renew(id);
}

std::string mapToNewUuidStd(IdMap& map, const std::string& id)
{
    // Both conversions use UTF-8, so an identifier passed in either string type finds the same
    // entry.
    return mapToNewUuid(map, QString::fromStdString(id)).toStdString();
}

QStringList mapToNewUuidList(IdMap& map, const QStringList& ids)
{
    return map.renewList(ids);
}
