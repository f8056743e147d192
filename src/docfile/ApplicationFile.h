#pragma once
// Typed access to a design document file: a plain SQLite database with named parameters
// ("params"), UUID-keyed records kept compressed ("items") and named byte files in an SQLite
// archive table ("sqlar"). Writes report failure; a replacing write that fails keeps the old
// record. Reads of a record whose stored size is implausible or wrong read as missing.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace db {

class Sqlite;

class ApplicationFile
{
public:
    using bytes = std::vector<std::uint8_t>;

    struct Item
    {
        std::string uuid;
        std::string type;
        std::string version;
        bytes data;
        std::string name;
    };

    ApplicationFile() = default;
    ~ApplicationFile();
    ApplicationFile(const ApplicationFile&) = delete;
    ApplicationFile& operator=(const ApplicationFile&) = delete;

    // Opens (creating when missing) and lays down the empty tables; an existing document is
    // emptied in place, other tables stay.
    bool create(const std::string& path);
    // Read-only; false unless the tables params, items and sqlar are all there.
    bool open(const std::string& path);
    bool isOpen() const;
    void close();

    bool beginTransaction();
    bool commitTransaction();
    bool inTransaction() const { return m_inTransaction; }

    bool setParam(const std::string& key, const std::string& value);
    bool setParam(const std::string& key, const char* value) { return setParam(key, std::string(value)); }
    bool setParam(const std::string& key, bool value);
    bool setParam(const std::string& key, int value);
    bool setParam(const std::string& key, double value);
    // True when the key exists; otherwise the out value is left as it was.
    bool getParam(const std::string& key, std::string& value);
    bool getParam(const std::string& key, bool& value);
    bool getParam(const std::string& key, int& value);
    bool getParam(const std::string& key, double& value);
    // A number as the file holds it: Found only for a finite number written out in full, so that
    // text such as "inf", "nan", "12 mm" or nothing is told apart from a number (getParam reads
    // such text as 0 or infinity). The text is read correctly rounded, so that what setParam
    // wrote comes back the very same double. Not a number leaves in value the infinity the file
    // spelled ("-inf", "1e999"), or NaN for anything else.
    enum class Number
    {
        Found,
        Missing,
        NotNumber,
    };
    Number getNumberParam(const std::string& key, double& value);

    bool putItem(const std::string& uuid, const std::string& type, const std::string& version,
                 const bytes& data, const std::string& name);
    bool putItem(const std::string& uuid, const std::string& type, const std::string& version,
                 const std::string& data, const std::string& name);
    // All in one transaction (the caller's when one is open). A uuid repeated in the batch keeps
    // its first record.
    bool putItems(const std::vector<Item>& items);
    std::vector<std::string> itemTypes();
    std::vector<std::string> itemUuids(const std::string& type);
    bool getItem(const std::string& uuid, std::string& name, std::string& type, std::string& version,
                 bytes& data);
    // What a read of one record or archive file found: Damaged when it is there but does not read
    // back whole (broken data, a size it does not have, an unreadable row).
    enum class Read
    {
        Found,
        Missing,
        Damaged,
    };
    // Asked before a record or file is inflated, with the bytes it stores and the size it states;
    // one it refuses counts as damaged.
    using Admit = std::function<bool(std::int64_t stored, std::int64_t stated)>;
    Read readItem(const std::string& uuid, std::string& name, std::string& type, std::string& version,
                  std::string& data, const Admit& admit = {});
    // The bytes the file takes: its pages.
    std::int64_t storedBytes();
    // A file larger than limit counts as damaged, for callers with a smaller sane size.
    Read readFile(const std::string& name, std::string& data, std::int64_t limit = std::int64_t(1) << 30,
                  const Admit& admit = {});
    // Records of a type, readable or not; -1 when even that cannot be told.
    std::int64_t itemCount(const std::string& type);
    bool getItem(const std::string& uuid, std::string& name, std::string& type, std::string& version,
                 std::string& data);
    bool itemType(const std::string& uuid);
    // In insertion order; records that do not read back whole are skipped.
    void forEachItem(
        const std::string& type,
        const std::function<void(const std::string& uuid, const std::string& name, const std::string& type,
                                 const std::string& version, const bytes& data)>& callback);
    void forEachItem(
        const std::string& type,
        const std::function<void(const std::string& uuid, const std::string& name, const std::string& type,
                                 const std::string& version, const std::string& data)>& callback);
    // The same records as stored, for callers that inflate them on their own threads: `stored` is
    // to go through unpackItem with `size`, and the record is skipped when that fails.
    void forEachStoredItem(const std::string& type,
                           const std::function<void(const std::string& uuid, const std::string& name,
                                                    const std::string& type, const std::string& version,
                                                    std::string&& stored, std::int64_t size)>& callback);
    // Turns a stored record into its text in place: as it is when it was kept whole, else
    // inflated, memory growing with the text. False when it does not come out at exactly `size`
    // bytes or memory runs out; it throws nothing.
    static bool unpackItem(std::string& data, std::int64_t size);

    bool putFile(const std::string& name, const bytes& data);
    bool putFile(const std::string& name, const std::string& data);
    bool putRawFile(const std::string& name, const std::string& data);
    std::vector<std::string> fileNames();
    bool getFile(const std::string& name, bytes& data);
    bool getFile(const std::string& name, std::string& data);

    bool vacuum();

private:
    bool Ready() const;
    bool PutItemBytes(const std::string& uuid, const std::string& type, const std::string& version,
                      const void* data, std::size_t size, const std::string& name);
    bool PutFileBytes(const std::string& name, const void* data, std::size_t size, bool compress);
    template <typename Bind> bool SetParamWith(const std::string& key, Bind bind);
    template <typename ReadValue> bool GetParamWith(const std::string& key, ReadValue read);

    std::shared_ptr<Sqlite> m_db;
    bool m_inTransaction = false;
};

// Whether the file begins with the SQLite header "SQLite format 3" and a zero byte.
bool isSqliteFile(const std::string& path);

} // namespace db
