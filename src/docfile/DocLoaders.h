#pragma once
// The ways files and SVG text reach a design: opening a file as the window's design, importing one
// into it, inserting SVG text (paste, the design library) and turning polygon lists into elements.
// The reader is chosen by the file's ending: DXF, SVG, or else the program's own documents. A
// failed open leaves the design, its file name and its undo history as they were.

#include <QPolygonF>
#include <QString>
#include <QStringList>
#include <QVector>

class CADDoc;
class CommandWindow;

namespace DocLoaders {

// The reader's curve tolerance, the simplification of its polylines and the two joining passes
// of the open ones, in millimetres.
constexpr double kDxfReadTolerance = 0.0005;
constexpr double kDxfSimplifyTolerance = 0.01;
constexpr double kDxfJoinTolerance = 0.001;
constexpr double kDxfSecondJoinTolerance = 0.005;
// The element tolerance is a thousandth of the drawing's larger side, kept between these.
constexpr double kMinElementTolerance = 0.003;
constexpr double kMaxElementTolerance = 0.025;
// The stock of an opened drawing is at least this large and this thick.
constexpr double kMinStockSide = 10.0;
constexpr double kDefaultThickness = 19.05;
// showErrors lists this many messages; past them it writes "...MORE...".
constexpr int kShownErrors = 7;

// By the text after the last dot of the file name, any letter case: "dxf", "svg", anything else a
// document. Waits for running toolpath calculations first; on failure shows one box that says why
// ("Could not open <name>.", "No vectors were found in <name>", or the DXF reader's errors) and
// changes nothing, so the caller adds none. An SVG of pictures alone opens only when the user
// chooses to trace them.
bool openFile(CommandWindow* window, CADDoc* doc, const QString& path);
// By the ending of the path, any letter case, no dot needed: "dxf", "svg" or "qvd"; anything
// else is refused without a word. One undo entry per DXF or SVG import. False, after one box,
// when an SVG brought no vectors and its pictures, if any, were not to be traced.
bool importFile(CommandWindow* window, CADDoc* doc, const QString& path);

// A DXF drawing as the design, without undo, the stock sized to it. The reader's messages are
// shown after the load, and the error list when nothing could be loaded.
bool loadDxf(CommandWindow* window, CADDoc* doc, const QString& path);
// A DXF drawing added as one "Insert Polygons" entry.
bool importDxf(CommandWindow* window, CADDoc* doc, const QString& path);
// Reads the drawing into polygons in millimetres, joined per layer, and loads or inserts them.
// errors receives "Error loading file" when the file cannot be read, else the reader's messages
// (among them the kinds of entity it does not draw), or "No geometry found in file." when it held
// nothing to draw and nothing to name.
bool readDxf(CADDoc* doc, const QString& path, QStringList& errors, bool insert);

// Elements from the polygons, on the active layer. False for two empty lists, which change nothing.
bool loadIntoDocument(CADDoc* doc, const QVector<QPolygonF>& closed, const QVector<QPolygonF>& open);
bool insertFromPolygons(CADDoc* doc, const QVector<QPolygonF>& closed, const QVector<QPolygonF>& open);
// The element tolerance for polygons of these bounds.
double elementTolerance(const QVector<QPolygonF>& closed, const QVector<QPolygonF>& open);

// SVG text inserted as one "Import SVG" entry; true also when it holds images only. images
// receives the embedded images' base64 texts and hasText whether it holds text: the caller
// handles both.
bool loadSvgString(CADDoc* doc, const QString& svg, QStringList& images, bool& hasText);

// A document file opened (waiting for toolpath calculations first) or merged in. The load's
// messages (records left out, a newer file) are shown in one "Warning" box.
bool loadQvd(CommandWindow* window, CADDoc* doc, const QString& path, bool importing);

// The "Error" box: the first seven messages, and "...MORE..." when there are more.
QString errorText(const QStringList& errors);
void showErrors(CommandWindow* window, const QStringList& errors);
// Yes/No, Yes the default: whether to trace the embedded images.
bool askTraceEmbeddedImages(CommandWindow* window);
void warnEmbeddedText(CommandWindow* window);

} // namespace DocLoaders
