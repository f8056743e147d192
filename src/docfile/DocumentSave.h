#pragma once
// Saving a whole design into one document file: parameters, one JSON item per layer, element,
// toolpath group and toolpath, the relief model, the background image, two SVG renditions, the
// notes and the sealed G-code.
//
// A save never leaves a half-written document behind: everything goes into a new file beside the
// target, every write is checked, and only a complete, synced file is renamed over the target.
// What the worker writes is copied from the document on the GUI thread first, so the save reads
// nothing the user or the toolpath manager may change meanwhile; only the G-code and the two SVG
// texts are made from the document on pool workers, as readers.

#include <QString>

#include <memory>
#include <string>

class CADDoc;
class QJsonObject;
class QWidget;
namespace db {
class ApplicationFile;
}
namespace vx {
class progress;
}

// The two texts a save can hand to the user; the second is followed by a line with the reason.
extern const char* const kGcodeNotSavedMessage;
extern const char* const kSaveFailedMessage;

namespace DocWriters {

// Saves the document to path behind a modal "Saving File..." dialog that is a child of parent.
// False when the file could not be written whole: the target keeps its old bytes, no temporary
// file stays, message holds kSaveFailedMessage and the reason, and the document still needs
// saving. A cancel writes everything but the G-code and leaves the document unsaved (true).
// Otherwise message may hold kGcodeNotSavedMessage or the built-in post's errors.
bool saveDocument(QWidget* parent, CADDoc* document, QString path, bool storeGcode, QString& message);

// The same without a dialog, on the calling thread (tests, scripted saves).
bool saveDocumentQuietly(CADDoc* document, const QString& path, bool storeGcode, QString& message,
                         std::shared_ptr<vx::progress> progress = nullptr);

} // namespace DocWriters

// Writes the document into a file made by ApplicationFile::create, on the calling thread (the
// GUI thread: it reads the document). False at the first write that failed; failure then names
// the stage. message as for saveDocument, without the failure text.
bool QVD_SaveV2(CADDoc* document, db::ApplicationFile& file, bool storeGcode,
                std::shared_ptr<vx::progress> progress, QString& message, QString* failure = nullptr);

// Indented JSON text, keys in ascending order, as UTF-8.
std::string jsonObjectToString(const QJsonObject& object);
