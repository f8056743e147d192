#pragma once
// The program's SQL functions "compress", "uncompress", "sqlar_compress" and "sqlar_uncompress".
// Their blob formats are part of the document file format:
// - compress: the uncompressed size as a big-endian base-128 number whose last byte has bit 0x80
//   set, followed by the zlib stream of the data;
// - sqlar_compress: the zlib stream of a blob when that is shorter than the blob, else the blob
//   itself; the caller keeps the size beside it.
// Both entry points have the engine's extension-entry signature and return its result code.

struct sqlite3;
struct sqlite3_api_routines;

int sqlite3_compress_init(sqlite3* db, char** errorMessage, const sqlite3_api_routines* api);
int sqlite3_sqlar_init(sqlite3* db, char** errorMessage, const sqlite3_api_routines* api);
