#pragma once
// Page encryption for keyed databases: an engine VFS over the default one that stores every file
// of a keyed database (the database, its rollback journal or WAL, temporary files) in sealed units of
// 4096 bytes. The file starts with a plain header (a magic text, the key-derivation salt and a
// key check value), so the plain engine sees "file is not a database".
//
// Open a database through VfsName(), then hand it the key with ApplyKey before the first query.

struct sqlite3;

namespace db::cipher {

// The VFS's name, registered with the engine (not as the default) on the first call.
const char* VfsName();

// Puts the key in force for the schema's database (null: "main"), which must have been opened
// through VfsName(). keyLength -1 means the key runs up to its NUL. A new, empty file gets a fresh
// salt; an existing one must carry our header and accept the key. Returns 0 (SQLITE_OK) or an
// engine code: SQLITE_NOTADB for a wrong key or a file that is not keyed, SQLITE_MISUSE for an
// empty key or a connection that is not ours.
int ApplyKey(sqlite3* db, const char* schema, const void* key, int keyLength);

} // namespace db::cipher
