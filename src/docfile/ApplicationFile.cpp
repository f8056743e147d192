/*
 * Keeps a document in an SQLite database: parameters as key and value, typed items, and named
 * files in an sqlar table. create() or open() has to succeed first; until then m_db is empty and
 * the other calls report failure or nothing found. Writes delete the old row and insert the new
 * one inside a savepoint, with the unpacked size stored in sz beside the content. Reads check sz
 * before unpackItem() restores the content. m_inTransaction tells putItems() whether the caller
 * already opened a transaction or it must open its own.
 */
#include "docfile/ApplicationFile.h"

#include "docfile/NumberText.h"

#include "base/db/sqlite.h"
#include "base/logging.h"
#include "base/serial/deflate.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <set>

namespace db {

namespace {

// The drops let create() start from empty tables even if the file already has them. AUTOINCREMENT
// makes item ids rise with each insert, which is what lets the readers use id order as writing
// order.
const char* const kSchema = R"(
DROP TABLE IF EXISTS sqlar;
DROP TABLE IF EXISTS params;
DROP TABLE IF EXISTS metadata;
DROP TABLE IF EXISTS items;
DROP TABLE IF EXISTS log;

CREATE TABLE metadata(
    key TEXT PRIMARY KEY,  -- name of the parameter
    value TEXT              -- value of the parameter
);

CREATE TABLE sqlar(
    name TEXT PRIMARY KEY,  -- name of the file
    mode INT,               -- access permissions
    mtime INT DEFAULT CURRENT_TIMESTAMP, -- last modification time
    sz INT,                 -- original file size
    data BLOB               -- compressed content
);

CREATE TABLE params(
    key TEXT PRIMARY KEY,  -- name of the parameter
    value TEXT              -- value of the parameter
);

CREATE TABLE items(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    uuid TEXT UNIQUE,
    name TEXT, -- optional nice name for debugging
    type TEXT,  -- type of the element (Group, element, layer, component, toolpaths, ...)
    version TEXT, -- version of the element format
    sz INT,       -- original size
    data BLOB
);

CREATE TABLE log(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    time INT DEFAULT CURRENT_TIMESTAMP,
    type TEXT,
    name TEXT,
    data TEXT
);

)";

constexpr int kFileMode = 33188; // regular file, rw-r--r--

// Sizes outside this range are never inflated: a crafted file must not steer an allocation.
const char* const kSizeInRange = "sz BETWEEN 0 AND 1073741824";

// The delete and insert statements are shared by PutItemBytes() and putItems(), so the order of
// the placeholders must match the bind calls in both. sqlar_compress() keeps the content as it is
// when compression would not make it smaller; unpackItem() recognises that by the length.
const char* const kDeleteItem = "DELETE FROM items WHERE uuid=?;";
const char* const kInsertItem =
    "INSERT INTO items (uuid, name, type, version, data, sz) VALUES (?, ?, ?, ?, sqlar_compress(?), ?);";
const char* const kDeleteFile = "DELETE FROM sqlar WHERE name=?;";

// A replacing write is a delete and an insert: they succeed or fail together.
class Savepoint
{
public:
    // A savepoint, unlike BEGIN, also works inside a transaction that is already open, so the same
    // write code serves both cases. Outside a transaction, releasing it commits.
    explicit Savepoint(Sqlite& db) : m_db(db) { m_ok = m_db.exec("SAVEPOINT qv_put;") >= 0; }
    ~Savepoint()
    {
        // ROLLBACK TO undoes the changes but leaves the savepoint open, hence the RELEASE after
        // it. This also runs when release() was tried and failed, since m_done is then still
        // false.
        if (m_ok && !m_done)
            m_db.exec("ROLLBACK TO qv_put; RELEASE qv_put;");
    }
    Savepoint(const Savepoint&) = delete;
    Savepoint& operator=(const Savepoint&) = delete;
    bool ok() const { return m_ok; }
    bool release()
    {
        m_done = m_db.exec("RELEASE qv_put;") >= 0;
        return m_done;
    }

private:
    Sqlite& m_db;
    bool m_ok = false;
    bool m_done = false;
};

// Blob lengths are bound as int, and unpackItem() refuses sizes above kInflateLimit, so larger
// content is turned away before it is written and could not be read back.
bool fitsInt(std::size_t size)
{
    return size <= vx::kInflateLimit && size <= std::size_t(INT_MAX);
}

// Steps a write statement to its end.
bool runWrite(Statement& st)
{
    // These statements yield no row, so the result of step() does not tell success from failure;
    // failed() does.
    st.step();
    return !st.failed();
}

void logRemoved(const std::string& uuid)
{
    vx::LogInfo("db::ApplicationFile removed UUID " + uuid);
}

} // namespace

ApplicationFile::~ApplicationFile() = default;

bool ApplicationFile::Ready() const
{
    return m_db && m_db->isOpen();
}

bool ApplicationFile::isOpen() const
{
    return Ready();
}

void ApplicationFile::close()
{
    // The flag goes with the connection: left set, it would make putItems() on the next file
    // believe that a transaction is open.
    m_db.reset();
    m_inTransaction = false;
}

bool ApplicationFile::create(const std::string& path)
{
    close();
    auto conn = Sqlite::create(path, false);
    // m_db is assigned after the schema has run, so a failed create() leaves the object closed.
    // The file that was open before is closed either way.
    if (!conn || !conn->isOpen() || conn->exec(kSchema) < 0)
        return false;
    m_db = conn;
    return true;
}

bool ApplicationFile::open(const std::string& path)
{
    close();
    auto conn = Sqlite::create(path, true);
    if (!conn || !conn->isOpen())
        return false;
    // A database without these three tables is not taken for a document; metadata and log are not
    // required.
    for (const char* table : {"params", "items", "sqlar"})
        if (!conn->tableExists(table))
            return false;
    m_db = conn;
    return true;
}

bool ApplicationFile::beginTransaction()
{
    if (!Ready() || !m_db->begin())
        return false;
    m_inTransaction = true;
    return true;
}

bool ApplicationFile::commitTransaction()
{
    if (!Ready())
        return false;
    const bool ok = m_db->commit();
    if (ok)
        m_inTransaction = false;
    return ok;
}

// Replaces one parameter. `bind` has to fill placeholder 2, the value; the key is bound here. Each
// early return leaves the savepoint unreleased, so if the insert fails after the delete, its
// destructor brings the old value back.
template <typename Bind> bool ApplicationFile::SetParamWith(const std::string& key, Bind bind)
{
    if (!Ready())
        return false;
    Savepoint sp(*m_db);
    if (!sp.ok())
        return false;
    auto del = m_db->prepare("DELETE FROM params WHERE key=?;");
    if (!del->bindText(1, key) || !runWrite(*del))
        return false;
    auto ins = m_db->prepare("INSERT INTO params (key, value) VALUES (?, ?);");
    if (!ins->bindText(1, key) || !bind(*ins) || !runWrite(*ins))
        return false;
    return sp.release();
}

bool ApplicationFile::setParam(const std::string& key, const std::string& value)
{
    return SetParamWith(key, [&](Statement& st) { return st.bindText(2, value); });
}

bool ApplicationFile::setParam(const std::string& key, bool value)
{
    return SetParamWith(key, [&](Statement& st) { return st.bindInt(2, value ? 1 : 0); });
}

bool ApplicationFile::setParam(const std::string& key, int value)
{
    return SetParamWith(key, [&](Statement& st) { return st.bindInt(2, value); });
}

bool ApplicationFile::setParam(const std::string& key, double value)
{
    // The column keeps text, and the engine's own text of a double has 15 digits: 1/3 came back
    // another number. The shortest text that reads back as the very same double instead.
    char text[32];
    // Infinity and NaN get a made-up error here so that they take the bindDouble() path below
    // along with real conversion errors. The buffer suffices: the longest shortest form of a
    // double has 24 characters.
    const auto written = std::isfinite(value) ? std::to_chars(text, text + sizeof text, value)
                                              : std::to_chars_result{text, std::errc::value_too_large};
    if (written.ec != std::errc())
        return SetParamWith(key, [&](Statement& st) { return st.bindDouble(2, value); });
    std::string shortest(text, written.ptr);
    // Whole numbers keep the engine's form, "200.0".
    if (shortest.find_first_of(".e") == std::string::npos)
        shortest += ".0";
    return SetParamWith(key, [&](Statement& st) { return st.bindText(2, shortest); });
}

// Calls `read` only when the row exists, so the caller's variable keeps its value, such as a
// default, when the key is missing.
template <typename ReadValue> bool ApplicationFile::GetParamWith(const std::string& key, ReadValue read)
{
    if (!Ready())
        return false;
    auto st = m_db->prepare("SELECT value FROM params WHERE key=?;");
    if (!st->bindText(1, key) || !st->step())
        return false;
    read(*st);
    return true;
}

bool ApplicationFile::getParam(const std::string& key, std::string& value)
{
    return GetParamWith(key, [&](Statement& st) { value = st.columnText(0); });
}

bool ApplicationFile::getParam(const std::string& key, bool& value)
{
    // Stored zero and negative numbers read as false.
    return GetParamWith(key, [&](Statement& st) { value = st.columnInt(0) > 0; });
}

bool ApplicationFile::getParam(const std::string& key, int& value)
{
    return GetParamWith(key, [&](Statement& st) { value = st.columnInt(0); });
}

// True means that the row exists, not that it holds a number; getNumberParam() tells the two
// apart.
bool ApplicationFile::getParam(const std::string& key, double& value)
{
    return GetParamWith(key, [&](Statement& st) { value = st.columnDouble(0); });
}

// Reads a parameter while telling a missing one from one that is no finite number. On Missing,
// `value` is left untouched.
ApplicationFile::Number ApplicationFile::getNumberParam(const std::string& key, double& value)
{
    if (!Ready())
        return Number::Missing;
    // A TEXT column turns bound numbers into text, so values in tables made by kSchema arrive as
    // "text". The integer and real branches serve files whose column was declared differently.
    auto st = m_db->prepare("SELECT value, typeof(value) FROM params WHERE key=?;");
    if (!st->bindText(1, key) || !st->step())
        return Number::Missing;
    const std::string type = st->columnText(1);
    if (type == "integer") {
        // Integers beyond 2^53 may be rounded by the conversion to double.
        value = double(st->columnInt64(0));
        return Number::Found;
    }
    if (type == "real") {
        value = st->columnDouble(0);
        return std::isfinite(value) ? Number::Found : Number::NotNumber;
    }
    // What remains is NULL or a blob; the caller gets NaN along with NotNumber.
    if (type != "text") {
        value = std::numeric_limits<double>::quiet_NaN();
        return Number::NotNumber;
    }
    return readNumberText(st->columnText(0), value) == NumberText::Finite ? Number::Found : Number::NotNumber;
}

bool ApplicationFile::PutItemBytes(const std::string& uuid, const std::string& type,
                                   const std::string& version, const void* data, std::size_t size,
                                   const std::string& name)
{
    if (!Ready() || !fitsInt(size))
        return false;
    Savepoint sp(*m_db);
    if (!sp.ok())
        return false;
    auto del = m_db->prepare(kDeleteItem);
    if (!del->bindText(1, uuid) || !runWrite(*del))
        return false;
    // Must be read before the insert runs, because changes() reports on the latest write.
    const bool removed = m_db->changes() > 0;
    auto ins = m_db->prepare(kInsertItem);
    const int n = int(size);
    // Empty content is bound through a non-null pointer, since SQLite binds a null blob pointer as
    // NULL instead of as an empty blob. The release comes last in the chain, so a failed bind or
    // insert rolls the delete back too.
    if (!ins->bindText(1, uuid) || !ins->bindText(2, name) || !ins->bindText(3, type) ||
        !ins->bindText(4, version) || !ins->bindBlob(5, n ? data : "", n) || !ins->bindInt(6, n) ||
        !runWrite(*ins) || !sp.release())
        return false;
    // Logged after the release, so a replacement that was rolled back leaves no line about a
    // removal.
    if (removed)
        logRemoved(uuid);
    return true;
}

bool ApplicationFile::putItem(const std::string& uuid, const std::string& type, const std::string& version,
                              const bytes& data, const std::string& name)
{
    return PutItemBytes(uuid, type, version, data.data(), data.size(), name);
}

bool ApplicationFile::putItem(const std::string& uuid, const std::string& type, const std::string& version,
                              const std::string& data, const std::string& name)
{
    return PutItemBytes(uuid, type, version, data.data(), data.size(), name);
}

// Writes a batch as a whole or not at all. Without an open transaction it runs in one of its own;
// inside the caller's, a failure undoes this batch through the savepoint and leaves the caller's
// earlier writes in place.
bool ApplicationFile::putItems(const std::vector<Item>& items)
{
    if (!Ready())
        return false;
    // Sizes are checked before the first write, so one oversized item refuses the batch with
    // nothing to undo.
    for (const auto& item : items)
        if (!fitsInt(item.data.size()))
            return false;
    const bool began = !m_inTransaction;
    if (began && !beginTransaction())
        return false;
    bool ok = true;
    {
        // The enclosing block makes the savepoint end, rolled back if need be, before the
        // transaction around it is committed or rolled back below.
        Savepoint sp(*m_db);
        ok = sp.ok();
        std::vector<std::string> removed;
        auto del = m_db->prepare(kDeleteItem);
        for (std::size_t i = 0; ok && i < items.size(); ++i) {
            del->reset();
            ok = del->bindText(1, items[i].uuid) && runWrite(*del);
            // A uuid listed twice is noted once, because its second delete finds no row.
            if (ok && m_db->changes() > 0)
                removed.push_back(items[i].uuid);
        }
        // All deletes run first; a uuid met again in the batch keeps its first record.
        std::set<std::string> inserted;
        auto ins = m_db->prepare(kInsertItem);
        for (std::size_t i = 0; ok && i < items.size(); ++i) {
            const Item& it = items[i];
            // For a batch A, B, A the second A is skipped and the call still succeeds. Inserting
            // it would break the UNIQUE rule on uuid and fail the whole batch.
            if (!inserted.insert(it.uuid).second)
                continue;
            const int n = int(it.data.size());
            ins->reset();
            ok = ins->bindText(1, it.uuid) && ins->bindText(2, it.name) && ins->bindText(3, it.type) &&
                 ins->bindText(4, it.version) && ins->bindBlob(5, n ? it.data.data() : nullptr, n) &&
                 ins->bindInt(6, n) && runWrite(*ins);
        }
        ok = ok && sp.release();
        // The names were collected until here so that removals undone by a failure are not logged.
        if (ok)
            for (const auto& uuid : removed)
                logRemoved(uuid);
    }
    if (began) {
        if (ok)
            return commitTransaction();
        m_db->rollback();
        m_inTransaction = false;
    }
    return ok;
}

std::vector<std::string> ApplicationFile::itemTypes()
{
    std::vector<std::string> out;
    if (!Ready())
        return out;
    auto st = m_db->prepare("SELECT DISTINCT type FROM items;");
    while (st->step())
        out.push_back(st->columnText(0));
    return out;
}

std::vector<std::string> ApplicationFile::itemUuids(const std::string& type)
{
    std::vector<std::string> out;
    if (!Ready())
        return out;
    // Ordered by id, which is the order of insertion. Replacing an item gives it a new id and so
    // moves it to the end.
    auto st = m_db->prepare("SELECT uuid, id FROM items WHERE type=? ORDER BY id ASC;");
    if (!st->bindText(1, type))
        return out;
    while (st->step())
        out.push_back(st->columnText(0));
    return out;
}

// Loads one record and unpacks its content. Missing means that no such row was found or no file is
// open, Damaged that the row could not be read, was refused by `admit` or did not unpack. The
// output arguments are written at the very end, so they keep their values unless the answer is
// Found.
ApplicationFile::Read ApplicationFile::readItem(const std::string& uuid, std::string& name, std::string& type,
                                                std::string& version, std::string& data, const Admit& admit)
{
    if (!Ready())
        return Read::Missing;
    // The size check is selected as a column and not put in the WHERE clause: a row with a bad
    // size then shows up as Damaged instead of Missing. A NULL size gives NULL here, which also
    // differs from 1.
    auto st = m_db->prepare(std::string("SELECT name, type, version, data, sz, ") + kSizeInRange +
                            " FROM items WHERE uuid=?;");
    if (!st->bindText(1, uuid))
        return Read::Damaged;
    if (!st->step())
        return st->failed() ? Read::Damaged : Read::Missing;
    std::string content = st->columnBlobString(3);
    const std::int64_t size = st->columnInt64(4);
    // `admit` sees the stored and the unpacked size before any inflating, so a caller can refuse a
    // record by its cost.
    if (st->columnInt(5) != 1 || (admit && !admit(std::int64_t(content.size()), size)) ||
        !unpackItem(content, size))
        return Read::Damaged;
    name = st->columnText(0);
    type = st->columnText(1);
    version = st->columnText(2);
    data = std::move(content);
    return Read::Found;
}

// False covers missing and damaged records alike; readItem() tells them apart.
bool ApplicationFile::getItem(const std::string& uuid, std::string& name, std::string& type,
                              std::string& version, std::string& data)
{
    return readItem(uuid, name, type, version, data) == Read::Found;
}

bool ApplicationFile::getItem(const std::string& uuid, std::string& name, std::string& type,
                              std::string& version, bytes& data)
{
    std::string content;
    if (!getItem(uuid, name, type, version, content))
        return false;
    data.assign(content.begin(), content.end());
    return true;
}

// Answers whether a record with this uuid exists; the type itself is not handed out.
bool ApplicationFile::itemType(const std::string& uuid)
{
    if (!Ready())
        return false;
    auto st = m_db->prepare("SELECT type FROM items WHERE uuid=?;");
    return st->bindText(1, uuid) && st->step();
}

std::int64_t ApplicationFile::storedBytes()
{
    if (!Ready())
        return 0;
    // Counts the pages of the whole database, including free ones that deletes left behind, so the
    // figure need not shrink when items are removed.
    auto st = m_db->prepare("SELECT page_count * page_size FROM pragma_page_count(), pragma_page_size();");
    return st->step() ? st->columnInt64(0) : 0;
}

std::int64_t ApplicationFile::itemCount(const std::string& type)
{
    if (!Ready())
        return 0;
    // Needs nothing of a row but its type, so it still counts records whose other columns are gone.
    auto st = m_db->prepare("SELECT count(*) FROM items WHERE type=?;");
    // -1 says that the count could not be read, as opposed to 0 for no records or no open file.
    if (!st->bindText(1, type) || !st->step())
        return -1;
    return st->columnInt64(0);
}

// Passes on the records of one type in id order with their content still packed; the callback gets
// the size to give to unpackItem() and may take over the string. Rows whose size is out of range
// are left out.
void ApplicationFile::forEachStoredItem(
    const std::string& type,
    const std::function<void(const std::string&, const std::string&, const std::string&, const std::string&,
                             std::string&&, std::int64_t)>& callback)
{
    if (!Ready())
        return;
    // One pass reads the rows in order. A damaged row stops it; so that it does not hide the rows
    // after it, those are then listed and read one by one (a look-up per row for every record
    // cost a large design's load a tenth).
    std::int64_t last = std::numeric_limits<std::int64_t>::min();
    auto scan = m_db->prepare(
        std::string("SELECT uuid, name, type, version, data, sz, id FROM items WHERE type=? AND ") +
        kSizeInRange + " ORDER BY id ASC;");
    if (scan->bindText(1, type)) {
        while (scan->step()) {
            // With ids 1 to 5 and row 3 damaged, the scan delivers 1 and 2 and stops with last =
            // 2. The list below then yields 3, 4 and 5; 3 fails again and is skipped, 4 and 5 are
            // delivered, and nothing comes twice.
            last = scan->columnInt64(6);
            callback(scan->columnText(0), scan->columnText(1), scan->columnText(2), scan->columnText(3),
                     scan->columnBlobString(4), scan->columnInt64(5));
        }
        // A step that returned no row without failing means the end was reached, so the slow path
        // is not needed.
        if (!scan->failed())
            return;
    }
    // If the scan failed before its first row, `last` is still the smallest possible value and the
    // list begins at the first record. Reading just the id leaves the other columns, the content
    // among them, to the look-ups.
    auto list = m_db->prepare("SELECT id FROM items WHERE type=? AND id>? ORDER BY id ASC;");
    if (!list->bindText(1, type) || !list->bindInt64(2, last))
        return;
    std::vector<std::int64_t> ids;
    while (list->step())
        ids.push_back(list->columnInt64(0));
    auto st =
        m_db->prepare(std::string("SELECT uuid, name, type, version, data, sz FROM items WHERE id=? AND ") +
                      kSizeInRange + ";");
    for (std::int64_t id : ids) {
        st->reset();
        if (!st->bindInt64(1, id) || !st->step())
            continue;
        callback(st->columnText(0), st->columnText(1), st->columnText(2), st->columnText(3),
                 st->columnBlobString(4), st->columnInt64(5));
    }
}

// Turns stored content into its original form in place. It fails on sizes that do not fit the
// content and then leaves `data` unchanged.
bool ApplicationFile::unpackItem(std::string& data, std::int64_t size)
{
    if (size < 0 || std::uint64_t(size) > vx::kInflateLimit)
        return false;
    // Equal lengths mean that the content was stored uncompressed: 5 bytes with size 5 are
    // returned as they are, and so is empty content with size 0. Stored bytes with size 0 are
    // refused below.
    if (std::uint64_t(size) == data.size())
        return true;
    // A size the stored bytes cannot inflate to is refused before any room is made for it; below
    // it, room is made as the text arrives, so a size that lies costs only what the data holds.
    if (size == 0 || std::uint64_t(size) > vx::InflateBound(data.size()))
        return false;
    std::string text;
    // The result must have exactly the recorded size; content that inflates to less counts as
    // damaged.
    if (!vx::InflateWithin(data.data(), data.size(), std::size_t(size), text) ||
        text.size() != std::uint64_t(size))
        return false;
    data = std::move(text);
    return true;
}

void ApplicationFile::forEachItem(
    const std::string& type,
    const std::function<void(const std::string&, const std::string&, const std::string&, const std::string&,
                             const std::string&)>& callback)
{
    forEachStoredItem(type,
                      [&callback](const std::string& uuid, const std::string& name, const std::string& t,
                                  const std::string& version, std::string&& stored, std::int64_t size) {
                          // Records that do not unpack are passed over without notice, so the
                          // callback can run fewer times than itemCount() says.
                          if (unpackItem(stored, size))
                              callback(uuid, name, t, version, stored);
                      });
}

void ApplicationFile::forEachItem(
    const std::string& type,
    const std::function<void(const std::string&, const std::string&, const std::string&, const std::string&,
                             const bytes&)>& callback)
{
    forEachItem(type, [&](const std::string& uuid, const std::string& name, const std::string& t,
                          const std::string& version, const std::string& data) {
        callback(uuid, name, t, version, bytes(data.begin(), data.end()));
    });
}

// Replaces one archive file in the same delete-and-insert manner as items. mtime is not listed in
// the insert, so the column's default stamps the current time.
bool ApplicationFile::PutFileBytes(const std::string& name, const void* data, std::size_t size, bool compress)
{
    if (!Ready() || !fitsInt(size))
        return false;
    Savepoint sp(*m_db);
    if (!sp.ok())
        return false;
    auto del = m_db->prepare(kDeleteFile);
    if (!del->bindText(1, name) || !runWrite(*del))
        return false;
    // An uncompressed file has a size equal to its stored length, which is how unpackItem() later
    // knows to return it untouched. No separate flag is kept.
    auto ins = m_db->prepare(
        compress ? "INSERT INTO sqlar (name, mode, sz, data) VALUES (?, ?, ?, sqlar_compress(?));"
                 : "INSERT INTO sqlar (name, mode, sz, data) VALUES (?, ?, ?, ?);");
    const int n = int(size);
    return ins->bindText(1, name) && ins->bindInt(2, kFileMode) && ins->bindInt(3, n) &&
           ins->bindBlob(4, n ? data : "", n) && runWrite(*ins) && sp.release();
}

bool ApplicationFile::putFile(const std::string& name, const bytes& data)
{
    return PutFileBytes(name, data.data(), data.size(), true);
}

bool ApplicationFile::putFile(const std::string& name, const std::string& data)
{
    return PutFileBytes(name, data.data(), data.size(), true);
}

bool ApplicationFile::putRawFile(const std::string& name, const std::string& data)
{
    return PutFileBytes(name, data.data(), data.size(), false);
}

std::vector<std::string> ApplicationFile::fileNames()
{
    std::vector<std::string> out;
    if (!Ready())
        return out;
    auto st = m_db->prepare("SELECT name FROM sqlar;");
    while (st->step())
        out.push_back(st->columnText(0));
    return out;
}

// Works like readItem() for archive files, with `limit` as a further bound on the unpacked size. A
// file above it is reported as Damaged even if its content is intact.
ApplicationFile::Read ApplicationFile::readFile(const std::string& name, std::string& data,
                                                std::int64_t limit, const Admit& admit)
{
    if (!Ready())
        return Read::Missing;
    auto st = m_db->prepare(std::string("SELECT data, sz, ") + kSizeInRange + " FROM sqlar WHERE name=?;");
    if (!st->bindText(1, name))
        return Read::Damaged;
    if (!st->step())
        return st->failed() ? Read::Damaged : Read::Missing;
    std::string content = st->columnBlobString(0);
    const std::int64_t size = st->columnInt64(1);
    // These checks run from left to right, so the size is known to be in range and within the
    // limit before anything is inflated.
    if (st->columnInt(2) != 1 || size > limit || (admit && !admit(std::int64_t(content.size()), size)) ||
        !unpackItem(content, size))
        return Read::Damaged;
    data = std::move(content);
    return Read::Found;
}

bool ApplicationFile::getFile(const std::string& name, std::string& data)
{
    return readFile(name, data) == Read::Found;
}

bool ApplicationFile::getFile(const std::string& name, bytes& data)
{
    std::string content;
    if (!getFile(name, content))
        return false;
    data.assign(content.begin(), content.end());
    return true;
}

bool ApplicationFile::vacuum()
{
    // SQLite refuses to vacuum inside a transaction, so this returns false between
    // beginTransaction() and a successful commitTransaction().
    return Ready() && m_db->exec("vacuum;") >= 0;
}

bool isSqliteFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    char head[32] = {};
    in.read(head, sizeof head);
    // The 16 bytes compared are the 15 letters and the zero that ends them, which is part of the
    // file header. The count has to be tested as well: `head` starts zeroed, so a file of just the
    // 15 letters would otherwise match. A file shorter than 32 bytes sets the stream's fail state,
    // which is why gcount() is used.
    return in.gcount() >= 16 && std::memcmp(head, "SQLite format 3", 16) == 0;
}

} // namespace db
