#include "base/db/sqlite_cryptvfs.h"

#include "base/db/pagecipher.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace db::cipher {

namespace {

// Logical bytes per sealed unit, and the sealed unit on disk.
constexpr std::uint64_t kUnit = 4096;
constexpr std::uint64_t kSealed = kUnit + page_key::kOverhead;

// Header of every sealed file: magic, salt, key check, zero padding. Journals carry a zero salt;
// their key is the database's.
constexpr char kMagic[16] = {'Q', 'u', 'a', 'r', 'v', 'e', 'l', ' ', 'c', 'i', 'p', 'h', 'e', 'r', ' ', '1'};
constexpr std::uint64_t kHeader = 64;
constexpr std::size_t kSaltAt = 16;
constexpr std::size_t kCheckAt = kSaltAt + page_key::kSaltSize;

enum class file_kind
{
    database,  // keyed by ApplyKey
    journal,   // rollback journal or WAL: the database's key
    temporary, // lives with its connection: a random key
    plain,     // super-journal: holds only file names
};

struct file_state
{
    file_kind kind = file_kind::plain;
    std::shared_ptr<page_key> key;
    std::string name; // the database's full path, to find its key for journals
    std::uint8_t header[kHeader] = {};
    std::vector<std::uint8_t> sealed = std::vector<std::uint8_t>(kSealed);
    std::vector<std::uint8_t> plain = std::vector<std::uint8_t>(kUnit);
};

struct cipher_file
{
    sqlite3_file base;
    file_state* state;
    sqlite3_file* real;
};

sqlite3_vfs* g_real = nullptr;
sqlite3_vfs g_vfs{};
sqlite3_io_methods g_methods{};

// Keys of open keyed databases by path, so that their journals (opened later by the engine, also
// by another connection after a crash) are sealed with the same key.
std::mutex g_keysMutex;
std::map<std::string, std::vector<std::weak_ptr<page_key>>> g_keys;

void RegisterKey(const std::string& name, const std::shared_ptr<page_key>& key)
{
    std::lock_guard<std::mutex> lock(g_keysMutex);
    auto& list = g_keys[name];
    list.erase(std::remove_if(list.begin(), list.end(), [](const auto& w) { return w.expired(); }),
               list.end());
    list.push_back(key);
}

std::shared_ptr<page_key> FindKey(const std::string& name)
{
    std::lock_guard<std::mutex> lock(g_keysMutex);
    auto it = g_keys.find(name);
    if (it == g_keys.end())
        return nullptr;
    for (const auto& w : it->second)
        if (auto key = w.lock())
            return key;
    g_keys.erase(it);
    return nullptr;
}

cipher_file* Cast(sqlite3_file* f)
{
    return reinterpret_cast<cipher_file*>(f);
}

bool Sealed(const file_state& s)
{
    return s.kind != file_kind::plain;
}

int PhysicalSize(cipher_file* f, std::uint64_t& size)
{
    sqlite3_int64 n = 0;
    const int rc = f->real->pMethods->xFileSize(f->real, &n);
    size = n > 0 ? std::uint64_t(n) : 0;
    return rc;
}

// A torn trailing unit (too short to hold even its tag) counts as absent.
std::uint64_t LogicalSize(std::uint64_t physical)
{
    if (physical <= kHeader)
        return 0;
    const std::uint64_t body = physical - kHeader;
    const std::uint64_t rest = body % kSealed;
    return body / kSealed * kUnit + (rest > page_key::kOverhead ? rest - page_key::kOverhead : 0);
}

// Reads and opens unit k into state.plain; length receives its logical length (0 when absent).
int ReadUnit(cipher_file* f, std::uint64_t physical, std::uint64_t k, std::size_t& length)
{
    file_state& s = *f->state;
    length = 0;
    const std::uint64_t at = kHeader + k * kSealed;
    if (physical <= at + page_key::kOverhead)
        return SQLITE_OK;
    const std::size_t n = std::size_t(std::min(kSealed, physical - at));
    const int rc = f->real->pMethods->xRead(f->real, s.sealed.data(), int(n), sqlite3_int64(at));
    if (rc != SQLITE_OK)
        return rc == SQLITE_IOERR_SHORT_READ ? SQLITE_IOERR_DATA : rc;
    length = n - page_key::kOverhead;
    if (!s.key->Open(k, s.sealed.data(), length, s.plain.data())) {
        // A power cut can leave the last unit of a journal or WAL torn. Read as zeros it fails the
        // engine's own frame and record checksums, so recovery drops the torn tail as it does in a
        // plain file; an I/O error here would lock the database away for good. A database unit
        // that does not open stays an error: its pages have no second copy.
        if (s.kind != file_kind::journal)
            return SQLITE_IOERR_DATA;
        std::fill(s.plain.begin(), s.plain.begin() + std::ptrdiff_t(length), 0);
    }
    return SQLITE_OK;
}

int WriteUnit(cipher_file* f, std::uint64_t k, std::size_t length)
{
    file_state& s = *f->state;
    s.key->Seal(k, s.plain.data(), length, s.sealed.data());
    return f->real->pMethods->xWrite(f->real, s.sealed.data(), int(length + page_key::kOverhead),
                                     sqlite3_int64(kHeader + k * kSealed));
}

int EnsureHeader(cipher_file* f, std::uint64_t& physical)
{
    if (physical >= kHeader)
        return SQLITE_OK;
    const int rc = f->real->pMethods->xWrite(f->real, f->state->header, int(kHeader), 0);
    if (rc == SQLITE_OK)
        physical = kHeader;
    return rc;
}

// Writes n logical bytes at offset (data null: zeros), sealing unit by unit. The caller has made
// sure the write does not start past the logical end.
int WriteRange(cipher_file* f, std::uint64_t& physical, const std::uint8_t* data, std::uint64_t n,
               std::uint64_t offset)
{
    file_state& s = *f->state;
    std::uint64_t logical = LogicalSize(physical);
    while (n > 0) {
        const std::uint64_t k = offset / kUnit;
        const std::uint64_t start = k * kUnit;
        const std::size_t within = std::size_t(offset - start);
        const std::size_t count = std::size_t(std::min<std::uint64_t>(n, kUnit - within));
        const std::size_t existing =
            std::size_t(std::min<std::uint64_t>(logical > start ? logical - start : 0, kUnit));
        const std::size_t length = std::max(existing, within + count);
        if (within > 0 || within + count < existing) {
            std::size_t got = 0;
            const int rc = ReadUnit(f, physical, k, got);
            if (rc != SQLITE_OK)
                return rc;
            std::fill(s.plain.begin() + got, s.plain.end(), 0);
        }
        if (data)
            std::memcpy(s.plain.data() + within, data, count);
        else
            std::memset(s.plain.data() + within, 0, count);
        const int rc = WriteUnit(f, k, length);
        if (rc != SQLITE_OK)
            return rc;
        const std::uint64_t end = kHeader + k * kSealed + length + page_key::kOverhead;
        physical = std::max(physical, end);
        logical = std::max(logical, start + length);
        if (data)
            data += count;
        offset += count;
        n -= count;
    }
    return SQLITE_OK;
}

int Close(sqlite3_file* file)
{
    cipher_file* f = Cast(file);
    int rc = SQLITE_OK;
    if (f->real->pMethods)
        rc = f->real->pMethods->xClose(f->real);
    delete f->state;
    f->state = nullptr;
    return rc;
}

int Read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset)
{
    cipher_file* f = Cast(file);
    file_state& s = *f->state;
    if (!Sealed(s))
        return f->real->pMethods->xRead(f->real, buffer, amount, offset);
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::memset(out, 0, std::size_t(amount));
    // A database whose key is not yet in force reads as empty: the engine peeks at the header
    // while opening, before the key call.
    if (!s.key)
        return SQLITE_IOERR_SHORT_READ;
    std::uint64_t physical = 0;
    int rc = PhysicalSize(f, physical);
    if (rc != SQLITE_OK)
        return SQLITE_IOERR_READ;
    const std::uint64_t logical = LogicalSize(physical);
    const std::uint64_t begin = std::uint64_t(offset), end = begin + std::uint64_t(amount);
    for (std::uint64_t pos = begin; pos < end && pos < logical;) {
        const std::uint64_t k = pos / kUnit;
        std::size_t got = 0;
        rc = ReadUnit(f, physical, k, got);
        if (rc != SQLITE_OK)
            return rc;
        const std::uint64_t start = k * kUnit;
        const std::uint64_t stop = std::min(end, start + got);
        if (stop > pos)
            std::memcpy(out + (pos - begin), s.plain.data() + (pos - start), std::size_t(stop - pos));
        pos = start + kUnit;
    }
    return end > logical ? SQLITE_IOERR_SHORT_READ : SQLITE_OK;
}

int Write(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset)
{
    cipher_file* f = Cast(file);
    file_state& s = *f->state;
    if (!Sealed(s))
        return f->real->pMethods->xWrite(f->real, buffer, amount, offset);
    if (!s.key)
        return SQLITE_IOERR_WRITE;
    std::uint64_t physical = 0;
    int rc = PhysicalSize(f, physical);
    if (rc == SQLITE_OK)
        rc = EnsureHeader(f, physical);
    const std::uint64_t logical = LogicalSize(physical);
    // A write past the end leaves no hole: the gap is sealed zeros.
    if (rc == SQLITE_OK && std::uint64_t(offset) > logical)
        rc = WriteRange(f, physical, nullptr, std::uint64_t(offset) - logical, logical);
    if (rc == SQLITE_OK)
        rc = WriteRange(f, physical, static_cast<const std::uint8_t*>(buffer), std::uint64_t(amount),
                        std::uint64_t(offset));
    return rc == SQLITE_OK ? SQLITE_OK : SQLITE_IOERR_WRITE;
}

int Truncate(sqlite3_file* file, sqlite3_int64 size)
{
    cipher_file* f = Cast(file);
    file_state& s = *f->state;
    if (!Sealed(s))
        return f->real->pMethods->xTruncate(f->real, size);
    if (!s.key)
        return SQLITE_IOERR_TRUNCATE;
    std::uint64_t physical = 0;
    if (PhysicalSize(f, physical) != SQLITE_OK)
        return SQLITE_IOERR_TRUNCATE;
    const std::uint64_t logical = LogicalSize(physical);
    const std::uint64_t target = std::uint64_t(size < 0 ? 0 : size);
    if (target >= logical) {
        if (target == logical)
            return SQLITE_OK;
        if (EnsureHeader(f, physical) != SQLITE_OK ||
            WriteRange(f, physical, nullptr, target - logical, logical) != SQLITE_OK)
            return SQLITE_IOERR_TRUNCATE;
        return SQLITE_OK;
    }
    if (target == 0)
        return f->real->pMethods->xTruncate(f->real, 0);
    const std::uint64_t k = target / kUnit;
    const std::size_t rest = std::size_t(target % kUnit);
    if (rest > 0) {
        std::size_t got = 0;
        if (ReadUnit(f, physical, k, got) != SQLITE_OK || WriteUnit(f, k, rest) != SQLITE_OK)
            return SQLITE_IOERR_TRUNCATE;
    }
    const std::uint64_t keep = kHeader + k * kSealed + (rest > 0 ? rest + page_key::kOverhead : 0);
    return f->real->pMethods->xTruncate(f->real, sqlite3_int64(keep));
}

int Sync(sqlite3_file* file, int flags)
{
    cipher_file* f = Cast(file);
    return f->real->pMethods->xSync(f->real, flags);
}

int FileSize(sqlite3_file* file, sqlite3_int64* size)
{
    cipher_file* f = Cast(file);
    if (!Sealed(*f->state))
        return f->real->pMethods->xFileSize(f->real, size);
    *size = 0;
    if (!f->state->key)
        return SQLITE_OK;
    std::uint64_t physical = 0;
    const int rc = PhysicalSize(f, physical);
    *size = sqlite3_int64(LogicalSize(physical));
    return rc;
}

int Lock(sqlite3_file* file, int level)
{
    cipher_file* f = Cast(file);
    return f->real->pMethods->xLock(f->real, level);
}

int Unlock(sqlite3_file* file, int level)
{
    cipher_file* f = Cast(file);
    return f->real->pMethods->xUnlock(f->real, level);
}

int CheckReservedLock(sqlite3_file* file, int* out)
{
    cipher_file* f = Cast(file);
    return f->real->pMethods->xCheckReservedLock(f->real, out);
}

int FileControl(sqlite3_file* file, int op, void* arg)
{
    cipher_file* f = Cast(file);
    // Size hints are in logical bytes and only hints; the real file's idea of them would be off.
    if (Sealed(*f->state) && (op == SQLITE_FCNTL_SIZE_HINT || op == SQLITE_FCNTL_CHUNK_SIZE))
        return SQLITE_OK;
    return f->real->pMethods->xFileControl(f->real, op, arg);
}

int SectorSize(sqlite3_file* file)
{
    cipher_file* f = Cast(file);
    const int real = f->real->pMethods->xSectorSize(f->real);
    // A unit is rewritten whole, so it is the sector: the engine then journals every page that
    // shares one with a page it changes.
    return Sealed(*f->state) ? std::max(real, int(kUnit)) : real;
}

int DeviceCharacteristics(sqlite3_file* file)
{
    cipher_file* f = Cast(file);
    const int real = f->real->pMethods->xDeviceCharacteristics(f->real);
    // Writes here read, modify and rewrite whole units: no atomic or power-safe promises.
    return Sealed(*f->state) ? real & (SQLITE_IOCAP_UNDELETABLE_WHEN_OPEN | SQLITE_IOCAP_IMMUTABLE) : real;
}

// The WAL index holds page numbers and frame checksums, no page content: it stays plain.
int ShmMap(sqlite3_file* file, int page, int size, int extend, void volatile** out)
{
    cipher_file* f = Cast(file);
    return f->real->pMethods->xShmMap(f->real, page, size, extend, out);
}

int ShmLock(sqlite3_file* file, int offset, int n, int flags)
{
    cipher_file* f = Cast(file);
    return f->real->pMethods->xShmLock(f->real, offset, n, flags);
}

void ShmBarrier(sqlite3_file* file)
{
    cipher_file* f = Cast(file);
    f->real->pMethods->xShmBarrier(f->real);
}

int ShmUnmap(sqlite3_file* file, int deleteFlag)
{
    cipher_file* f = Cast(file);
    return f->real->pMethods->xShmUnmap(f->real, deleteFlag);
}

file_kind KindOf(int flags)
{
    if (flags & SQLITE_OPEN_MAIN_DB)
        return file_kind::database;
    if (flags & (SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_WAL))
        return file_kind::journal;
    if (flags & SQLITE_OPEN_SUPER_JOURNAL)
        return file_kind::plain;
    return file_kind::temporary;
}

int Open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    cipher_file* f = Cast(file);
    f->base.pMethods = nullptr;
    f->state = nullptr;
    f->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + sizeof(cipher_file));
    std::memset(f->real, 0, std::size_t(g_real->szOsFile));

    auto state = std::make_unique<file_state>();
    state->kind = KindOf(flags);
    std::memcpy(state->header, kMagic, sizeof kMagic);
    if (state->kind == file_kind::journal) {
        state->key = name ? FindKey(sqlite3_filename_database(name)) : nullptr;
        if (!state->key)
            return SQLITE_CANTOPEN;
    } else if (state->kind == file_kind::temporary) {
        state->key = page_key::Random();
    } else if (state->kind == file_kind::database && name) {
        state->name = name;
    }
    const int rc = g_real->xOpen(g_real, name, f->real, flags, outFlags);
    if (rc != SQLITE_OK) {
        if (f->real->pMethods)
            f->real->pMethods->xClose(f->real);
        return rc;
    }
    f->state = state.release();
    f->base.pMethods = &g_methods;
    return SQLITE_OK;
}

int Delete(sqlite3_vfs*, const char* name, int syncDir)
{
    return g_real->xDelete(g_real, name, syncDir);
}

int Access(sqlite3_vfs*, const char* name, int flags, int* out)
{
    return g_real->xAccess(g_real, name, flags, out);
}

int FullPathname(sqlite3_vfs*, const char* name, int n, char* out)
{
    return g_real->xFullPathname(g_real, name, n, out);
}

void* DlOpen(sqlite3_vfs*, const char* name)
{
    return g_real->xDlOpen(g_real, name);
}

void DlError(sqlite3_vfs*, int n, char* out)
{
    g_real->xDlError(g_real, n, out);
}

void (*DlSym(sqlite3_vfs*, void* handle, const char* symbol))(void)
{
    return g_real->xDlSym(g_real, handle, symbol);
}

void DlClose(sqlite3_vfs*, void* handle)
{
    g_real->xDlClose(g_real, handle);
}

int Randomness(sqlite3_vfs*, int n, char* out)
{
    return g_real->xRandomness(g_real, n, out);
}

int Sleep(sqlite3_vfs*, int micro)
{
    return g_real->xSleep(g_real, micro);
}

int CurrentTime(sqlite3_vfs*, double* out)
{
    return g_real->xCurrentTime(g_real, out);
}

int GetLastError(sqlite3_vfs*, int n, char* out)
{
    return g_real->xGetLastError ? g_real->xGetLastError(g_real, n, out) : 0;
}

int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out)
{
    return g_real->xCurrentTimeInt64(g_real, out);
}

void Register()
{
    g_real = sqlite3_vfs_find(nullptr);
    // Version 2 methods: shared memory for the WAL index, but no memory mapping, which would hand
    // the engine sealed bytes. A WAL commit is padded to a whole sector (no power-safe overwrite
    // is claimed), so units of committed frames are never rewritten.
    g_methods.iVersion = 2;
    g_methods.xShmMap = ShmMap;
    g_methods.xShmLock = ShmLock;
    g_methods.xShmBarrier = ShmBarrier;
    g_methods.xShmUnmap = ShmUnmap;
    g_methods.xClose = Close;
    g_methods.xRead = Read;
    g_methods.xWrite = Write;
    g_methods.xTruncate = Truncate;
    g_methods.xSync = Sync;
    g_methods.xFileSize = FileSize;
    g_methods.xLock = Lock;
    g_methods.xUnlock = Unlock;
    g_methods.xCheckReservedLock = CheckReservedLock;
    g_methods.xFileControl = FileControl;
    g_methods.xSectorSize = SectorSize;
    g_methods.xDeviceCharacteristics = DeviceCharacteristics;

    g_vfs.iVersion = g_real->iVersion >= 2 && g_real->xCurrentTimeInt64 ? 2 : 1;
    g_vfs.szOsFile = int(sizeof(cipher_file)) + g_real->szOsFile;
    g_vfs.mxPathname = g_real->mxPathname;
    g_vfs.zName = "quarvel-cipher";
    g_vfs.xOpen = Open;
    g_vfs.xDelete = Delete;
    g_vfs.xAccess = Access;
    g_vfs.xFullPathname = FullPathname;
    g_vfs.xDlOpen = DlOpen;
    g_vfs.xDlError = DlError;
    g_vfs.xDlSym = DlSym;
    g_vfs.xDlClose = DlClose;
    g_vfs.xRandomness = Randomness;
    g_vfs.xSleep = Sleep;
    g_vfs.xCurrentTime = CurrentTime;
    g_vfs.xGetLastError = GetLastError;
    g_vfs.xCurrentTimeInt64 = CurrentTimeInt64;
    sqlite3_vfs_register(&g_vfs, 0);
}

} // namespace

const char* VfsName()
{
    static std::once_flag once;
    std::call_once(once, Register);
    return g_vfs.zName;
}

int ApplyKey(sqlite3* db, const char* schema, const void* key, int keyLength)
{
    if (!db || !key)
        return SQLITE_MISUSE;
    const std::size_t n = keyLength < 0 ? std::strlen(static_cast<const char*>(key)) : std::size_t(keyLength);
    if (n == 0)
        return SQLITE_MISUSE;
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db, schema ? schema : "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
        !file || file->pMethods != &g_methods)
        return SQLITE_MISUSE;
    cipher_file* f = Cast(file);
    file_state& s = *f->state;
    if (s.kind != file_kind::database || s.key)
        return SQLITE_MISUSE;

    std::uint64_t physical = 0;
    if (PhysicalSize(f, physical) != SQLITE_OK)
        return SQLITE_IOERR;
    std::shared_ptr<page_key> derived;
    if (physical == 0) {
        page_key::RandomBytes(s.header + kSaltAt, page_key::kSaltSize);
        derived = page_key::Derive(key, n, s.header + kSaltAt);
        if (!derived)
            return SQLITE_NOMEM;
        derived->CheckValue(s.header + kCheckAt);
        // Written now rather than with the first page, so that the file is marked as keyed even
        // while it holds no table. A read-only connection leaves that to its first writer.
        const int readOnly = sqlite3_db_readonly(db, schema ? schema : "main");
        if (readOnly == 0 && f->real->pMethods->xWrite(f->real, s.header, int(kHeader), 0) != SQLITE_OK)
            return SQLITE_IOERR_WRITE;
    } else {
        std::uint8_t header[kHeader];
        if (physical < kHeader || f->real->pMethods->xRead(f->real, header, int(kHeader), 0) != SQLITE_OK ||
            std::memcmp(header, kMagic, sizeof kMagic) != 0)
            return SQLITE_NOTADB;
        derived = page_key::Derive(key, n, header + kSaltAt);
        if (!derived)
            return SQLITE_NOMEM;
        std::uint8_t check[page_key::kCheckSize];
        derived->CheckValue(check);
        if (!page_key::Equal(check, header + kCheckAt, sizeof check))
            return SQLITE_NOTADB;
        std::memcpy(s.header, header, sizeof header);
    }
    s.key = std::move(derived);
    if (!s.name.empty())
        RegisterKey(s.name, s.key);
    return SQLITE_OK;
}

} // namespace db::cipher
