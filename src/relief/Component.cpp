/*
 * Keeps one component of the composite: a height grid with its placement, offset, mode,
 * visibility, name and id. Setters that alter the composed result set m_dirty and call changed();
 * composeInto later merges the component into the composite and clears the flag. Methods here swap
 * m_relief for another grid rather than write into the one it holds. Ids come from a registry
 * shared by the whole process, which also records ids that are copied, set or read from a file.
 */
#include "relief/Component.h"

#include "base/logging.h"
#include "base/require.h"
#include "base/serial/binaryfile.h"
#include "relief/Combine.h"

#include <fmt/format.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace art {

namespace {

// One counter numbers both generated ids and default names, so the first two default components
// of a process are "Component 2" (UUID-COMP-1) and "Component 4" (UUID-COMP-3). Components are made
// on the model's thread; the lock only keeps a stray second thread from corrupting the list.
struct IdRegistry
{
    std::mutex mutex;
    std::int32_t counter = 1;
    std::vector<std::string> used;

    bool isUsed(const std::string& id) const { return std::find(used.begin(), used.end(), id) != used.end(); }

    // The caller must hold the mutex. Ids registered from elsewhere are stepped over: with
    // UUID-COMP-1 taken and the counter at 1, this returns UUID-COMP-2 and leaves the counter at
    // 3.
    std::string next()
    {
        std::string id;
        do
            id = "UUID-COMP-" + std::to_string(counter++);
        while (isUsed(id));
        used.push_back(id);
        return id;
    }
};

IdRegistry& registry()
{
    // Built on first use, which the language makes thread-safe, so components created during
    // static initialisation find it ready.
    static IdRegistry r;
    return r;
}

} // namespace

std::string newComponentId()
{
    IdRegistry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.next();
}

void registerComponentId(const std::string& id)
{
    IdRegistry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Copies register the id of their original, so an id already in the list is an ordinary case.
    if (!r.isUsed(id))
        r.used.push_back(id);
}

Component::Component(const std::string& name)
{
    IdRegistry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Calls next() directly because newComponentId() would lock the same non-recursive mutex
    // again. One lock spans both numbers, so a name's number follows its id's; a given name is
    // numbered as well, "Leaf" becoming "Leaf 2".
    m_id = r.next();
    m_name = fmt::format("{} {}", name.empty() ? std::string("Component") : name, r.counter++);
}

// The copy keeps the original's id but gets its own grid from clone(), so the two do not share one
// through m_relief.
Component::Component(const Component& other)
    : m_id(other.m_id), m_relief(other.m_relief ? other.m_relief->clone() : nullptr), m_name(other.m_name),
      m_placement(other.m_placement), m_offset(other.m_offset), m_mode(other.m_mode),
      m_visible(other.m_visible), m_dirty(other.m_dirty)
{
    registerComponentId(m_id);
}

Component::~Component() = default;

vx::Bounds2d Component::localBounds() const
{
    VX_REQUIRE(m_relief != nullptr, "relief");
    return vx::Bounds2d(Point2d(0, 0), Point2d(static_cast<double>(m_relief->width()),
                                               static_cast<double>(m_relief->height())));
}

void Component::changed() {}

// False tells composeInto that nothing was merged, so it goes on to applyRelief.
bool Component::doMerge(std::shared_ptr<relief>, double)
{
    return false;
}

void Component::setName(const std::string& name)
{
    if (name == m_name)
        return;
    // The name has no part in the heights, so m_dirty is left alone.
    m_name = name;
    changed();
}

void Component::setOffset(double offset)
{
    if (offset == m_offset)
        return;
    m_offset = offset;
    m_dirty = true;
    changed();
}

void Component::setTransform(const mat3& placement)
{
    if (placement == m_placement)
        return;
    m_placement = placement;
    m_dirty = true;
    changed();
}

void Component::setMode(std::int32_t mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    m_dirty = true;
    changed();
}

void Component::setVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    m_dirty = true;
    changed();
}

void Component::markDirty()
{
    m_dirty = true;
    changed();
}

void Component::setId(const std::string& id)
{
    // Registered so that next() cannot hand the same id to another component later.
    registerComponentId(id);
    m_id = id;
}

void Component::setRelief(const std::shared_ptr<relief>& grid, double cellSize)
{
    const double g = cellSize;
    std::int64_t x0 = 0;
    std::int64_t y0 = 0;
    // Null for a missing grid, one with only empty cells or a failed allocation; the fallback
    // below then keeps the grid as it was given.
    std::shared_ptr<relief> trimmed = grid ? trimRelief(*grid, 5, x0, y0) : nullptr;
    if (trimmed) {
        // Shifts the placement by what was cut off, so the heights stay where they were: with g =
        // 0.5 and x0 = 12 the shift is 6, and trimmed column 3 lies at 7.5, as column 15 did
        // before. Any earlier placement is replaced.
        m_placement = mat3{{g, 0, static_cast<double>(x0) * g, 0, g, static_cast<double>(y0) * g, 0, 0, 1}};
        const double reduction =
            (1.0 - static_cast<double>(trimmed->cellCount()) / static_cast<double>(grid->cellCount())) *
            100.0;
        vx::LogInfo(fmt::format("Relief trim {}, {} -> {}, {}, {:.2f}% reduction", grid->width(),
                                grid->height(), trimmed->width(), trimmed->height(), reduction));
        m_relief = trimmed;
    } else {
        m_placement = mat3{{g, 0, 0, 0, g, 0, 0, 0, 1}};
        // Here the caller's own grid is shared, whereas the trimmed one is a separate copy.
        m_relief = grid;
    }
    m_dirty = true;
    changed();
}

void Component::clearRelief()
{
    VX_REQUIRE(m_relief != nullptr, "relief");
    // A new object: the old grid may be held by a rebuild or a view.
    auto blank = std::make_shared<relief>();
    blank->allocate(1, 1);
    m_relief = blank;
    m_placement = mat3();
}

ComponentState Component::state() const
{
    return {m_name, m_placement, m_offset, m_mode, m_visible};
}

void Component::setState(const ComponentState& state)
{
    // Assigned directly rather than through the setters, so changed() runs once, after all five
    // values are in place. Grid and id are not part of the state.
    m_name = state.name;
    m_placement = state.placement;
    m_offset = state.offset;
    m_mode = state.mode;
    m_visible = state.visible;
    m_dirty = true;
    changed();
}

vx::Bounds2d Component::reliefBounds() const
{
    vx::Bounds2d box;
    if (!m_relief)
        return box;
    const double w = static_cast<double>(m_relief->width());
    const double h = static_cast<double>(m_relief->height());
    box.Include(m_placement.Apply(0, 0));
    box.Include(m_placement.Apply(0, h));
    box.Include(m_placement.Apply(w, h));
    box.Include(m_placement.Apply(w, 0));
    return box;
}

bool Component::composeInto(const std::shared_ptr<relief>& composite, double cellSize)
{
    // A hidden component counts as success and keeps its dirty flag as it stands.
    if (!m_visible)
        return true;
    if (doMerge(composite, cellSize)) {
        m_dirty = false;
        return true;
    }
    // Without a grid the component stays dirty, unlike after a skipped placement.
    if (!m_relief)
        return false;
    // A placement that cannot be inverted is skipped (and logged); it stays skipped until the
    // placement changes, which marks the component dirty again.
    const bool applied = applyRelief(composite, m_relief, m_mode, m_placement, cellSize, m_offset);
    m_dirty = false;
    return applied;
}

bool Component::writeFields(vx::binary_file_writer& out, const char* tag) const
{
    bool ok = out.WriteTag(tag);
    // The call stands before "&& ok" so that each field is still attempted after a failure. read()
    // takes the fields in this same order, so a change here needs one there.
    ok = out.WriteInt32(1) && ok;
    ok = out.WriteString(m_id) && ok;
    ok = out.WriteString(m_name) && ok;
    ok = out.WriteDouble(m_offset) && ok;
    ok = out.WriteInt32(static_cast<int>(m_mode)) && ok;
    ok = out.WriteBool(m_visible) && ok;
    ok = out.WriteDoubleArray(9, m_placement.m) && ok;
    return ok;
}

bool Component::write(vx::binary_file_writer& out) const
{
    const bool ok = writeFields(out, "COMPONENT1");
    if (m_relief)
        return m_relief->write(out) && ok;
    // Writes an empty relief in place of a missing one, because read() expects a grid after the
    // fields.
    return relief().write(out) && ok;
}

bool Component::writeHeader(vx::binary_file_writer& out) const
{
    // The same fields under another tag and with no grid following; read() accepts only
    // COMPONENT1.
    return writeFields(out, "COMPONENT2");
}

bool Component::read(vx::binary_file_reader& in)
{
    if (!in.ExpectTag("COMPONENT1"))
        return false;
    int version = 0;
    bool ok = in.ReadInt32(version);
    std::string storedId;
    // The stored id is reserved but not taken over: loading UUID-COMP-7 while the counter is at 5
    // and that id is free makes this component UUID-COMP-5, and no later one gets 7.
    if (in.ReadString(storedId))
        registerComponentId(storedId);
    else
        ok = false;
    m_id = newComponentId();
    ok = in.ReadString(m_name) && ok;
    ok = in.ReadDouble(m_offset) && ok;
    int mode = m_mode;
    ok = in.ReadInt32(mode) && ok;
    m_mode = mode;
    ok = in.ReadBool(m_visible) && ok;
    ok = in.ReadDoubleArray(9, m_placement.m) && ok;
    std::shared_ptr<relief> grid = relief::read(in);
    // The fields read so far stay overwritten, while m_relief still holds its former grid.
    if (!grid)
        return false;
    m_relief = grid;
    return ok;
}

} // namespace art
