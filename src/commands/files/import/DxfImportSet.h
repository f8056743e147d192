#pragma once
// What the DXF import makes of a drawing before the user has chosen anything: one path element
// per subpath, sorted into buckets by the layer the file names, grouped as the file groups them,
// with what the options dialog reports (units, groups, layers, open vectors, size, warnings). Then
// the options applied: units, groups and layers, and the one undo entry that adds it all.

#include "commands/files/import/DxfSegments.h"

#include "elements/DocElementEx.h"
#include "import/ImportResult.h"
#include "undo/undo_action.h"

#include "cad2d/path.h"
#include "geom/Bounds.h"

#include <QString>
#include <QVector>

#include <array>
#include <memory>
#include <string>
#include <vector>

class CADDoc;

namespace dxfunits {

struct Row
{
    const char* name;
    double mmPerUnit;
};

// In the order of the dialog's combo box.
const std::array<Row, 5>& rows();
constexpr int kMillimetreRow = 2;
// A factor matches a row within this; one that matches none counts as millimetres.
constexpr double kRowTolerance = 0.001;
// A file factor this close to zero cannot be divided by.
constexpr double kZeroFactor = 1e-6;

int rowFor(double factor);
// What the elements, already in the file's millimetres, are scaled by so that drawing units read
// as the row's unit; 1 for a factor of about zero.
double ratio(int row, double fileFactor);
// The dialog's size estimate: the row's factor alone for a factor of about zero.
double boundsRatio(int row, double fileFactor);

} // namespace dxfunits

struct DxfLayerBucket
{
    std::string name; // as the file spells it
    QVector<std::shared_ptr<DocElementEx>> elements;
};

struct DxfImportOptions
{
    int unitRow = dxfunits::kMillimetreRow;
    bool preserveGroups = true;
    bool currentLayer = false; // else the file's layers
    bool tryJoin = true;
};

class DxfImportSet
{
public:
    // The drawing converted; no bucket when nothing became an element.
    static DxfImportSet convert(const importlib::ImportResult& result);

    bool isEmpty() const { return buckets.empty(); }
    int elementCount() const;
    // Every element, bucket by bucket.
    QVector<std::shared_ptr<DocElementEx>> elements() const;

    // Units, groups and layers as chosen, then one entry pushed on the document's stack: "Add
    // Elements", or "Import DXF" with the layers it creates.
    void apply(CADDoc* doc, const DxfImportOptions& options);

    double unitFactor = 1.0;
    bool unitsDeclared = false;
    std::vector<DxfLayerBucket> buckets; // in order of the layers' first element
    bool hasGroups = false;
    bool groupsRemoved = false;
    int openCount = 0;
    vx::Bounds2d bounds; // of the elements in the file's millimetres
    QString warnings;    // each warning followed by a line break
};

// The curve path of one subpath: a move after the start is a line, a quadratic becomes the cubic
// that equals it, and a subpath marked closed is closed when it has no close segment.
path curvePathOf(const dxfsegments::Subpath& subpath);
