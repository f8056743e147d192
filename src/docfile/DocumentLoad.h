#pragma once
// Reading a document file back: opened as the design (everything replaced, the file's path
// taken) or merged into the open design as one undo step (layers, elements and toolpath groups
// only). Nothing in the file is trusted: unknown or broken records are skipped, never a crash.

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>

class CADDoc;
class IToolpath;
class ToolpathGroup;
namespace db {
class ApplicationFile;
}

// The texts the load can hand to the user.
extern const char* const kNewerVersionMessage;

// The newest "minimum_build_num" this program reads without a warning.
constexpr int kReadableBuildNumber = 842;

// False when the file is not a document or lacks a required job parameter; the document is then
// unchanged. An open that succeeds gives the document the path. Records that cannot be read are
// left out and named in one message ("2 elements and the 3D model could not be read; saving will
// leave them out"); the design then stays marked as needing a save.
bool QVD_LoadFile(CADDoc* document, QString path, bool importing, QStringList& messages);
bool QVD_LoadV2(CADDoc* document, db::ApplicationFile& file, bool importing, QStringList& messages);

// Makes the toolpath kind stored under typeKey (exact case), appends it to the group through the
// document's manager and reads json into it; null for an unknown key.
IToolpath* toolpathFromTypeKey(CADDoc* document, QString uuid, QString typeKey, QJsonObject json,
                               std::shared_ptr<ToolpathGroup> group);

// The JSON object in text up to its first zero byte; an empty object for anything else.
QJsonObject jsonObjectFromString(const std::string& text);
