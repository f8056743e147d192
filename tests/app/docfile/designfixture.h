#pragma once
// A whole design for the document file tests: two layers (one hidden), one element of every kind,
// a group with a calculated contour and pocket, a background picture, notes and a relief model
// with one component; and an outside reader that dumps a document file through Python's sqlite3
// and zlib.

#include "../document/docfixture.h"

#include "cad2d/CircleGeometry.h"
#include "cad2d/GeometryReaders.h"
#include "cad2d/LineGeometry.h"
#include "cad2d/Parameter.h"
#include "cad2d/PathGeometry.h"
#include "cad2d/RectangleGeometry.h"
#include "cad2d/RegularPolygonGeometry.h"
#include "cad2d/text/TextGeometry.h"
#include "relief/qvArtDoc.h"
#include "relief/shapes/VectorShape.h"
#include "toolpaths/ToolpathManager.h"
#include "toolpaths/ToolpathTile.h"
#include "toolpaths/kinds/ContourToolpath.h"
#include "toolpaths/kinds/PocketToolpath.h"

#include "testsupport.h"

#include <QImage>
#include <QJsonObject>

#include <string>
#include <vector>

namespace design {

inline const QString kNotes = QString::fromUtf8("Clamp at the corners.\nZ\xc3\xa4h \xe2\x9c\x93\r\nend");

inline CPolyline2d squareOutline(double x0, double y0, double x1, double y1)
{
    CPolyline2d p;
    p.Add(x0, y0).Add(x1, y0).Add(x1, y1).Add(x0, y1).Add(x0, y0);
    return p;
}

// One geometry of each element kind: circle, line, path, rectangle, polygon and text.
inline std::vector<ElementGeometryPtr> everyShapeKind()
{
    return {
        CircleGeometry::create(60, 60, 30),
        LineGeometry::create(5, 140, 80, 130),
        PathGeometry::fromPolygon(QPolygonF({QPointF(120, 10), QPointF(150, 10), QPointF(150, 40)})),
        RectangleGeometry::create(0, {}, 5, 5, 25, 25, 0.0, 0.0),
        RegularPolygonGeometry::create(6, {}, Point2d(160, 100), 15.0, 0.0),
        TextGeometry::fromJson(
            QJsonObject{{"text", "Ab"}, {"font_height", 10.0}, {"x", 100.0}, {"y", 120.0}}),
    };
}

struct Design : doctests::DocFixture
{
    // With relief false the model stays empty (a design document's relief takes a while).
    explicit Design(bool relief = true)
    {
        ToolpathManager& manager = doc->toolpathManager();
        manager.setSuspended();
        JobSetup job = doc->jobSetup();
        job.width = 200;
        job.height = 150;
        job.thickness = 12;
        job.retract = 5;
        job.zeroX = 1.5;
        job.displayMM = true;
        job.material = QString::fromUtf8("Birch ply \xc3\xa9");
        job.machine = "Shop router";
        job.machineType = "desktop";
        doc->setJobSetup(job, doc->artDoc()->resolution());

        cut = doctests::layerNamed("Cut");
        cut.uuid = "{layer-cut}";
        cut.red = 200;
        hidden = doctests::layerNamed("Hidden", false);
        hidden.uuid = "{layer-hidden}";
        doc->setLayers({cut, hidden});
        doc->setActiveLayer(cut.uuid);

        const std::vector<ElementGeometryPtr> shapes = everyShapeKind();
        int n = 0;
        for (const ElementGeometryPtr& made : shapes) {
            REQUIRE(bool(made));
            // In the form the reader gives (it turns a path's straight nodes into cubic ones), so
            // that a load and a save give back the very same file.
            const QString id = QStringLiteral("{element-%1}").arg(n);
            const ElementGeometryPtr g = geometryFromJson(DocElementEx::create(id, made)->toJson());
            REQUIRE(bool(g));
            auto e = DocElementEx::create(id, g);
            e->setLayer(n == 1 ? hidden : cut);
            doc->addElement(e);
            elements.append(e);
            ++n;
        }

        group = manager.createGroup("Cutting");
        contour = std::static_pointer_cast<ContourToolpath>(ContourToolpath::create(doc.get(), "{contour}"));
        manager.attachToolpath(contour, group);
        contour->setName("Outline");
        contour->setElementIds({elements[3]->id()});
        qvTool tool = contour->tool();
        tool.setNumber(1);
        tool.setDiameter(6.35);
        contour->setTool(tool);
        contour->setStepdown(2);
        contour->setEndDepth(Parameter(std::string("3")));

        pocket = std::static_pointer_cast<PocketToolpath>(PocketToolpath::create(doc.get(), "{pocket}"));
        manager.attachToolpath(pocket, group);
        pocket->setName("Bowl");
        pocket->setElementIds({elements[0]->id()});
        qvTool small = pocket->tool();
        small.setNumber(2);
        small.setDiameter(6);
        pocket->setTool(small);
        pocket->setStepdown(2);
        pocket->setStepover(2.4);
        pocket->setEndDepth(Parameter(std::string("2")));

        QImage picture(16, 8, QImage::Format_ARGB32);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x)
                picture.setPixel(x, y, qRgba(x * 15, y * 30, 100, 255));
        REQUIRE(doc->setBackgroundImage(picture));
        doc->setBackgroundOpacity(0.75);
        doc->setNotes(qMakePair(kNotes, false));

        if (relief) {
            auto shape = std::make_shared<VectorShape>();
            VectorShape::Settings vs;
            vs.shapeType = 1;
            vs.heightLimit = 2;
            vs.angle = 30.0;
            vs.height = 4.0;
            shape->setSettings(vs);
            shape->setGeometry({squareOutline(20, 20, 60, 50)});
            REQUIRE(shape->renderRelief(*doc->artDoc(), nullptr));
            doc->artDoc()->addComponent(shape, false);
        }
    }

    void calculate()
    {
        const auto context = doc->toolpathManager().expressionContext();
        REQUIRE(contour->calculate(ToolpathTile(), context, true));
        pocket->calculate(ToolpathTile(), context, true);
        REQUIRE(contour->isValid());
        REQUIRE(pocket->isValid());
        REQUIRE_FALSE(doc->toolpathManager().updateCalculatingState());
    }

    Layer cut;
    Layer hidden;
    QVector<std::shared_ptr<DocElementEx>> elements;
    ToolpathGroup::Ptr group;
    std::shared_ptr<ContourToolpath> contour;
    std::shared_ptr<PocketToolpath> pocket;
};

// Prints a document file as JSON: params (sorted), items in insertion order with their data
// inflated (the model only as its size), archive files with their content (sealed G-code only as
// its size, since every seal has a new nonce). Two saves of one design print the same text.
inline const char* const kPythonDump = R"(
import sys, sqlite3, zlib, json
db = sqlite3.connect(sys.argv[1])
def unz(data, sz):
    if data is None:
        return b''
    return data if len(data) == sz or sz == 0 else zlib.decompress(data)
out = {'params': sorted([list(r) for r in db.execute('SELECT key, value FROM params')])}
items = []
for uuid, name, typ, version, sz, data in db.execute(
        'SELECT uuid, name, type, version, sz, data FROM items ORDER BY id'):
    raw = unz(data, sz)
    assert len(raw) == sz, uuid
    items.append([typ, uuid, name, version, len(raw) > 0 if typ == 'model' else raw.decode('utf-8')])
out['items'] = items
files = []
for name, mode, sz, data in db.execute('SELECT name, mode, sz, data FROM sqlar ORDER BY name'):
    raw = unz(data, sz)
    files.append([name, mode, sz, len(raw) if name == 'gcode.egc' else raw.decode('utf-8', 'replace')])
out['files'] = files
print(json.dumps(out, indent=1, sort_keys=True, ensure_ascii=False))
)";

inline std::string dump(const std::string& path)
{
    const auto r = tsupport::RunPython(kPythonDump, {path});
    REQUIRE_MESSAGE(r.exitCode == 0, r.err);
    return r.out;
}

// Empty when the two dumps are equal, else their unified difference.
inline std::string dumpDifference(const std::string& a, const std::string& b)
{
    const auto r = tsupport::RunPython("import sys, difflib\n"
                                       "a = open(sys.argv[1]).read().splitlines()\n"
                                       "b = open(sys.argv[2]).read().splitlines()\n"
                                       "print('\\n'.join(difflib.unified_diff(a, b, lineterm='')), end='')\n",
                                       {a, b});
    return r.out + r.err;
}

// Damages a document file in place, as a JSON list of changes (the first record of a type whose
// data is kept compressed is number 0):
//   {"op": "flip", "type": T, "index": i}      one byte inside that record's stored data
//   {"op": "flip", "uuid": "MODEL"}            the same in the relief model's record
//   {"op": "size", "type": T, "size": S}       its stored size: a number, "half" or "text"
//   {"op": "nested", "type": T}                JSON nested deeper than any reader goes
//   {"op": "bomb", "type": T, "index": i, "bytes": n}   n zero bytes, truly, in a few hundredths
//   {"op": "filebomb", "name": F, "bytes": n}  the same as an archive file
//   {"op": "nosize"}                           the items table without its size column
inline const char* const kPythonDamage = R"(
import sys, sqlite3, zlib, json
db = sqlite3.connect(sys.argv[1])
def record(op):
    if 'uuid' in op:
        return db.execute('SELECT id, data, sz FROM items WHERE uuid=?', (op['uuid'],)).fetchone()
    rows = [r for r in db.execute('SELECT id, data, sz FROM items WHERE type=? ORDER BY id', (op['type'],))
            if r[1] is not None and len(r[1]) != r[2]]
    return rows[op.get('index', 0)]
for op in json.loads(sys.argv[2]):
    kind = op['op']
    if kind == 'nosize':
        db.execute('ALTER TABLE items DROP COLUMN sz')
    elif kind == 'filebomb':
        db.execute('UPDATE sqlar SET data=?, sz=? WHERE name=?',
                   (zlib.compress(bytes(op['bytes']), 9), op['bytes'], op['name']))
    else:
        rowid, data, sz = record(op)
        if kind == 'flip':
            data = bytearray(data)
            data[len(data) // 2] ^= 0x5A
            db.execute('UPDATE items SET data=? WHERE id=?', (bytes(data), rowid))
        elif kind == 'size':
            size = {'half': sz // 2, 'text': 'many'}.get(op['size'], op['size'])
            db.execute('UPDATE items SET sz=? WHERE id=?', (size, rowid))
        elif kind == 'nested':
            raw = b'{"id": "{deep}", "x": ' + b'[' * 5000 + b']' * 5000 + b'}'
            db.execute('UPDATE items SET data=?, sz=? WHERE id=?', (zlib.compress(raw, 9), len(raw), rowid))
        elif kind == 'bomb':
            db.execute('UPDATE items SET data=?, sz=? WHERE id=?',
                       (zlib.compress(bytes(op['bytes']), 9), op['bytes'], rowid))
db.commit()
)";

inline void damage(const std::string& path, const QString& changes)
{
    const auto r = tsupport::RunPython(kPythonDamage, {path, changes.toStdString()});
    REQUIRE_MESSAGE(r.exitCode == 0, r.err);
}

} // namespace design
