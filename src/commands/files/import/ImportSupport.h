#pragma once
// What the import commands share: the file dialog that opens where the last import was, the view
// fitted to the job afterwards, and the warning about open vectors among the imported ones.

#include <QString>

class CADDoc;
class CadCommandEx;
class CommandWindow;

namespace importsupport {

// The "Open File" dialog in the folder of the last import; empty when cancelled.
QString chooseImportFile(CommandWindow* window, const QString& filter);
// The window's "fit view to job" (the 3D view when it is shown), else the design view's.
void fitViewToJob(CommandWindow* window);
// The "Import Warning" box when some selected element is open.
void warnOpenVectors(CommandWindow* window, CADDoc* doc);
// The design view's connections to the command cut and the view back in its normal mode.
void releaseView(CommandWindow* window, CadCommandEx* command);

} // namespace importsupport
