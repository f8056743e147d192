#pragma once
// What a design becomes outside the program: G-code, by streaming every toolpath's moves into a
// move receiver (the built-in post, a post script, the simulation's recorder), and SVG text of the
// elements.
//
// A G-code program that silently lacks a toolpath is a machining hazard, so every writer here
// reports a failed toolpath, a cancelled run and a failed post, and the file writer replaces a file
// only with a complete program.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>

class CADDoc;
class COutput;
class CPostBrennick;
class CPostJavaScript;
class QWidget;
namespace vx {
class progress;
}

namespace DocWriters {

// What one run of the move stream found, for writers that name the failed toolpaths.
struct WriteReport
{
    // Names of the enabled toolpaths whose output failed.
    QStringList failedToolpaths;
    // The toolpath being written when the run ended (a throwing toolpath names itself here).
    QString currentToolpath;
    bool cancelled = false;
};

// Streams the document's toolpaths, relative to the program zero, into output: tile and tool
// comments, then each toolpath after a "Toolpath: " comment, then a retract. With ignoreTileOffset
// the current tile's offset is not applied (the simulation cuts the whole stock). The node gets one
// child per toolpath and is complete at the end. True when every enabled toolpath's output
// succeeded and the node was not killed. An exception of a toolpath passes through.
// Not overloaded: callers pass it on as a plain function.
bool writeFile(CADDoc* document, bool ignoreTileOffset, COutput* output,
               std::shared_ptr<vx::progress>& progress);
// The same, telling which toolpaths failed.
bool writeFileReporting(CADDoc* document, bool ignoreTileOffset, COutput* output,
                        std::shared_ptr<vx::progress>& progress, WriteReport& report);

// Why no program is made from the document, or empty: a safe height (retract less zero Z) that is
// not a finite number would put every rapid move nowhere a machine can go.
QString gcodeRefusal(const CADDoc* document);

// The program through the built-in post (owned by the caller), on the calling thread. errors gets
// the post's error text and one line per failed toolpath or a cancelled run; empty when the
// program is complete. Nothing is made, and errors says why, when gcodeRefusal does.
std::string gcodeText(CADDoc* document, CPostBrennick* post, std::shared_ptr<vx::progress> progress,
                      QString& errors);

// The program through a post script, streamed on a worker thread while this thread serves the
// program's events behind a window-modal "Writing G-code..." box of parent's, which shows once the
// writing has taken half a second and whose Cancel stops it after the toolpath being written.
// errors as for gcodeText, and also when the script's closing functions fail or the user
// cancelled; saveGcodeFile writes no file then.
QString writeGcodeFile(CADDoc* document, std::shared_ptr<CPostJavaScript> post, QString& errors,
                       QWidget* parent = nullptr);

// Chooses the post script for saveGcodeFile; null when none can be used. The window that shows
// the document has its chooser; without one the post named by the last-used setting is taken with
// its unit.
using PostSelector = std::function<std::shared_ptr<CPostJavaScript>(QWidget* parent)>;
std::shared_ptr<CPostJavaScript> lastUsedPostProcessor();

// Writes the program to path through the post SELECT gives. Refuses while toolpaths calculate
// or wait to. The file is replaced only by a complete program: on any failure, and on a cancel in
// the writing box, the reason is shown, an existing file keeps its bytes, no file is made, and the
// answer is false.
bool saveGcodeFile(QWidget* parent, CADDoc* document, QString path, const PostSelector& select = {});

// SVG of the elements: mode 1 only those on visible layers, 2 only selected ones, anything else
// all. The page spans every element whatever the mode, and the origin. count gets the number of
// elements written.
QString toSvg(CADDoc* document, int mode, int& count);
// Writes toSvg's text as UTF-8. False without touching the file when no element would be written
// (count 0), and when the file cannot be written whole.
bool saveSvgFile(CADDoc* document, QString path, int mode, int& count);

} // namespace DocWriters
