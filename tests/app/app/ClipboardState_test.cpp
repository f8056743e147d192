/*
 * Drives copy, cut and paste through the window's clipboard actions and checks both the record on
 * the clipboard and its effect on the document. Own records hold the elements as JSON with the
 * uuids of their toolpaths, and a paste makes new elements from them and links these again. Other
 * data goes to the SVG import or becomes a queued image command. Tests that look at positions
 * first move the pointer, because a paste centres on it while it is inside the view. Python reads
 * the written record and PNG back as an independent check.
 */
#include "app/ClipboardActions.h"
#include "app/CommandDispatcher.h"
#include "clipfixture.h"

#include "base/numeric.h"
#include "canvas/CADView.h"
#include "document/ElementHelpers.h"

#include "cad2d/CircleGeometry.h"

#include <QAction>
#include <QCursor>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>

#include <QJsonObject>
#include <QSet>
#include <utility>

#include <cmath>

using cliptests::ClipFixture;
using ElementList = QVector<std::shared_ptr<DocElementEx>>;

namespace {

QStringList idsOf(const ElementList& list)
{
    QStringList out;
    for (const auto& e : list)
        out << e->id();
    return out;
}

// Keeps the order of after, so the element at index i of the result can be matched with the i-th
// element that was copied.
ElementList newElements(const ElementList& before, const ElementList& after)
{
    ElementList out;
    for (const auto& e : after) {
        if (!before.contains(e))
            out << e;
    }
    return out;
}

// One element as it appears in a record: its own JSON and, beside it, the uuids of the toolpaths
// it is linked to.
QJsonObject entry(const std::shared_ptr<DocElementEx>& e, const QStringList& toolpaths)
{
    QJsonObject o;
    o["data"] = e->toJson();
    o["toolpaths"] = QJsonArray::fromStringList(toolpaths);
    return o;
}

// Builds a record by hand, so a test can choose the writer and the copy flag. The caller takes
// over the returned object and the tests pass it on to setClipboard().
QMimeData* ownRecord(const QJsonArray& elements, const QString& processId, bool copy)
{
    QJsonObject record;
    record["elements"] = elements;
    record["processID"] = processId;
    record["copy"] = copy;
    auto* data = new QMimeData;
    data->setData(ClipboardState::mimeType(), QJsonDocument(record).toJson(QJsonDocument::Compact));
    return data;
}

QPointF centreOf(const ElementList& list)
{
    // The centre of the joint bounds, not the mean of the single centres; the two differ when
    // elements are spread unevenly.
    return boundingRectOf(list).center();
}

// Puts the pointer on the view's widget or well outside it; false when the platform cannot.
bool pointAt(QuarvelWindow& window, bool inside)
{
    window.resize(400, 300);
    // The window is sized and shown first, as mapping to global positions needs a view that has
    // its place on the screen.
    window.show();
    CADView* v = window.view();
    const QPoint global =
        inside ? v->mapToGlobal(QPoint(v->width() / 3, v->height() / 3)) : v->mapToGlobal(QPoint(-200, -200));
    QCursor::setPos(global);
    // Reads the position back, since some platforms ignore setPos() without an error.
    return QCursor::pos() == global;
}

} // namespace

TEST_CASE("clipboard: copy writes the compact record with the toolpath links of each element")
{
    ClipFixture f;
    auto a = f.add(0, 0), b = f.add(20, 0), c = f.add(40, 0);
    // Three different sets of links: a is in both toolpaths, b in none and c in the second alone.
    f.t1->addElement(a);
    f.t2->addElement(a);
    f.t2->addElement(c);
    f.doc->setSelectedElements({a, b, c});
    f.window.clipboardActions().copy();

    const QByteArray bytes = ClipFixture::record();
    REQUIRE(!bytes.isEmpty());
    // Python's own compact, sorted dump of what it reads must give the same bytes back.
    const auto r = tsupport::RunPython(R"(
import json, sys
raw = sys.stdin.buffer.read()
rec = json.loads(raw.decode('utf-8'))
same = json.dumps(rec, separators=(",", ":"), sort_keys=True).encode('utf-8') == raw
print(same, sorted(rec.keys()), rec["copy"], len(rec["processID"]), rec["processID"][0] + rec["processID"][-1])
print(";".join(",".join(e["toolpaths"]) for e in rec["elements"]))
print(",".join(e["data"]["id"] for e in rec["elements"]))
)",
                                       {}, bytes.toStdString());
    REQUIRE(r.exitCode == 0);
    const QStringList lines = QString::fromStdString(r.out).trimmed().split('\n');
    REQUIRE(lines.size() == 3);
    // 38 is the length of a uuid in braces: 32 hex digits, 4 dashes and the 2 braces printed at
    // the end.
    CHECK(lines[0] == "True ['copy', 'elements', 'processID'] True 38 {}");
    // Elements are parted by semicolons. The empty piece in the middle is b, which still has to
    // write an empty list.
    CHECK(lines[1] == QString("%1,%2;;%2").arg(f.t1->uuid(), f.t2->uuid()));
    CHECK(lines[2] == idsOf({a, b, c}).join(","));
    CHECK(QJsonDocument::fromJson(bytes).object()["processID"].toString() == ClipboardState::processId());

    // Copying or cutting nothing must not replace the record that the copy above has put on the
    // clipboard.
    SUBCASE("an empty selection leaves the clipboard and the undo stack alone")
    {
        f.doc->clearSelection();
        const int steps = f.doc->undoStack().undoList().size();
        f.window.clipboardActions().copy();
        f.window.clipboardActions().cut();
        CHECK(ClipFixture::record() == bytes);
        CHECK(f.doc->undoStack().undoList().size() == steps);
        CHECK(f.doc->elements().size() == 3);
    }
}

TEST_CASE("clipboard: two pastes of grouped elements give fresh identifiers, new groups and links")
{
    ClipFixture f;
    Layer other;
    other.name = "other";
    f.doc->setLayers({Layer(QString()), other});
    f.doc->setActiveLayer(QString());
    auto a = f.add(0, 0), b = f.add(20, 0), c = f.add(40, 0);
    // The sources lie on a layer that is not the active one, so the check further down can tell
    // whether a copy follows its source or the active layer.
    for (const auto& e : {a, b, c})
        e->setLayer(other);
    a->setGroups({"{group-g}"});
    b->setGroups({"{group-g}"});
    f.t1->addElement(a);
    f.t1->addElement(b);
    f.t2->addElement(c);
    // With the pointer outside the view a paste keeps the coordinates, which lets the bounds be
    // compared with those of the originals.
    pointAt(f.window, false);
    f.doc->setSelectedElements({a, b, c});
    f.window.clipboardActions().copy();

    const ElementList before = f.doc->elements();
    f.window.clipboardActions().paste();
    const ElementList first = newElements(before, f.doc->elements());
    f.window.clipboardActions().paste();
    // The first copies are counted as known, so this list holds just those of the second paste.
    const ElementList second = newElements(before + first, f.doc->elements());
    REQUIRE(first.size() == 3);
    REQUIRE(second.size() == 3);
    CHECK(f.doc->selectedElements() == second);

    QSet<QString> ids;
    for (const auto& e : before + first + second)
        ids.insert(e->id());
    // Three originals and two times three copies: 9 distinct ids mean that no paste reused one.
    CHECK(ids.size() == 9);
    for (const ElementList& copies : {first, second}) {
        CHECK(copies[0]->groups().size() == 1);
        // a and b were grouped together, so their copies must share one group as well, though
        // under a new id.
        CHECK(copies[0]->groups() == copies[1]->groups());
        CHECK(copies[0]->outerGroupId() != "{group-g}");
        CHECK(copies[0]->outerGroupId().size() == 38);
        CHECK(!copies[2]->isGrouped());
        for (const auto& e : copies) {
            CHECK(e->layer().uuid == f.doc->activeLayerId());
            // The second paste lands on the same spot as the first; copies are not shifted to set
            // them apart.
            CHECK(e->geometry()->boundingRect() == before[copies.indexOf(e)]->geometry()->boundingRect());
        }
        // The links go with the copied element: copies of a and b join t1, the copy of c joins t2,
        // and neither strays into the other toolpath.
        CHECK(f.t1->containsElementId(copies[0]->id()));
        CHECK(f.t1->containsElementId(copies[1]->id()));
        CHECK(!f.t2->containsElementId(copies[0]->id()));
        CHECK(f.t2->containsElementId(copies[2]->id()));
        CHECK(!f.t1->containsElementId(copies[2]->id()));
    }
    // The new group id is made per paste. If both pastes shared one, their copies would form a
    // single group of four.
    CHECK(first[0]->outerGroupId() != second[0]->outerGroupId());
    CHECK(f.doc->undoStack().undoList().last()->name == "Add Elements with Toolpaths");
}

TEST_CASE("clipboard: paste centres on the pointer inside the view and keeps coordinates outside")
{
    for (const bool inside : {true, false}) {
        CAPTURE(inside);
        ClipFixture f;
        auto a = f.add(10, 10), b = f.add(50, 30);
        f.doc->setSelectedElements({a, b});
        f.window.clipboardActions().copy();
        // Where the pointer cannot be moved, the whole test ends here with a message, not just
        // this round.
        if (!pointAt(f.window, inside)) {
            MESSAGE("this platform does not move the pointer; placement not checked");
            return;
        }
        QPointF cursor;
        // The view must agree with the placement before the paste is judged; inside, it also fills
        // in the scene position used below.
        REQUIRE(f.window.view()->cursorScenePosition(cursor) == inside);
        const ElementList before = f.doc->elements();
        f.window.clipboardActions().paste();
        const ElementList pasted = newElements(before, f.doc->elements());
        REQUIRE(pasted.size() == 2);
        // Inside the view, the middle of the pasted bounds goes to the pointer. Outside, it stays
        // where the originals have it.
        const QPointF expected = inside ? cursor : centreOf({a, b});
        const QPointF got = centreOf(pasted);
        CHECK(got.x() == doctest::Approx(expected.x()));
        CHECK(got.y() == doctest::Approx(expected.y()));
        // Elements are moved together, so the joint size and with it their distance from one
        // another stays the same.
        CHECK(boundingRectOf(pasted).size() == boundingRectOf({a, b}).size());
    }
}

TEST_CASE("clipboard: a foreign record pastes what it can; the writer and the copy flag change nothing")
{
    ClipFixture f;
    auto a = doctests::square(0, 0), b = doctests::square(30, 0);
    QJsonObject bad = entry(doctests::square(60, 0), {f.t1->uuid()});
    // A nested QJsonObject is read as a copy, so it is taken out, changed and written back as a
    // whole.
    bad["data"] = [&] {
        QJsonObject d = bad["data"].toObject();
        d["geometryType"] = "no-such-kind";
        return d;
    }();
    pointAt(f.window, false);

    for (const bool copy : {true, false}) {
        CAPTURE(copy);
        // The unreadable element stands in the middle on purpose. If links were matched by
        // position after it was dropped, b would receive its t1 instead of t2. The uuid that no
        // toolpath has is to be passed over.
        const QJsonArray elements{entry(a, {f.t1->uuid(), "{00000000-0000-0000-0000-00000000dead}"}), bad,
                                  entry(b, {f.t2->uuid()})};
        // The process id is not ours, and the loop tries both values of the copy flag; the result
        // has to be the same.
        ClipFixture::setClipboard(ownRecord(elements, "{11111111-2222-3333-4444-555555555555}", copy));
        const ElementList before = f.doc->elements();
        f.window.clipboardActions().paste();
        const ElementList pasted = newElements(before, f.doc->elements());
        REQUIRE(pasted.size() == 2);
        CHECK(pasted[0]->geometry()->boundingRect() == a->geometry()->boundingRect());
        CHECK(pasted[1]->geometry()->boundingRect() == b->geometry()->boundingRect());
        CHECK(f.t1->containsElementId(pasted[0]->id()));
        CHECK(!f.t2->containsElementId(pasted[0]->id()));
        CHECK(f.t2->containsElementId(pasted[1]->id()));
        CHECK(!f.t1->containsElementId(pasted[1]->id()));
        // A new id is given even though the source element is not in this document.
        CHECK(pasted[0]->id() != a->id());
    }

    SUBCASE("broken records paste nothing and leave selection, file state and undo alone")
    {
        // A well-formed record whose single element is of an unknown kind, so it fails later than
        // the other broken ones.
        const QByteArray onlyUnknown =
            QJsonDocument(QJsonObject{{"elements", QJsonArray{bad}}}).toJson(QJsonDocument::Compact);
        auto kept = f.add(90, 0);
        f.doc->setSelectedElements({kept});
        // In turn: no JSON at all, an object where the list of elements belongs, an array at the
        // top level, no bytes, and a record without a usable element.
        for (const QByteArray& raw : {QByteArray("{not json"), QByteArray("{\"elements\":{}}"),
                                      QByteArray("[1,2]"), QByteArray(), onlyUnknown}) {
            CAPTURE(raw.constData());
            auto* data = new QMimeData;
            data->setData(ClipboardState::mimeType(), raw);
            ClipFixture::setClipboard(data);
            // Saved anew in each round, so needsSave() would show a change made by this very
            // paste.
            f.doc->markSaved();
            const int count = f.doc->elements().size();
            const int steps = f.doc->undoStack().undoList().size();
            f.window.clipboardActions().paste();
            CHECK(f.doc->elements().size() == count);
            // A broken record of our own type must not be tried as a drawing either.
            CHECK(f.svgImports() == 0);
            CHECK(f.doc->undoStack().undoList().size() == steps);
            CHECK(f.doc->selectedElements() == ElementList{kept});
            CHECK_FALSE(f.doc->needsSave());
        }
    }
}

TEST_CASE("clipboard: cut is one undo step and the record survives its undo")
{
    ClipFixture f;
    auto a = f.add(0, 0), b = f.add(20, 0);
    f.t1->addElement(a);
    f.doc->setSelectedElements({a, b});
    pointAt(f.window, false);
    f.window.clipboardActions().cut();
    CHECK(f.doc->elements().isEmpty());
    CHECK(f.doc->undoStack().undoList().last()->name == "Delete");
    // The default of true makes the check fail when the key is missing, not just when it is wrong.
    CHECK(!QJsonDocument::fromJson(ClipFixture::record()).object()["copy"].toBool(true));
    const QByteArray bytes = ClipFixture::record();

    f.doc->undo();
    CHECK(f.doc->elements() == ElementList{a, b});
    CHECK(f.t1->containsElementId(a->id()));
    // Undo gives the elements back but leaves the clipboard as it was, so the cut can still be
    // pasted.
    CHECK(ClipFixture::record() == bytes);

    f.window.clipboardActions().paste();
    const ElementList pasted = newElements({a, b}, f.doc->elements());
    REQUIRE(pasted.size() == 2);
    // The originals are back in the document, so copies that kept the ids from the record would
    // clash with them.
    CHECK(!idsOf(pasted).contains(a->id()));
    CHECK(!idsOf(pasted).contains(b->id()));
    CHECK(f.t1->containsElementId(pasted[0]->id()));
}

TEST_CASE("clipboard: availability of Paste follows the clipboard's content")
{
    ClipFixture f;
    struct Case
    {
        const char* what;
        // A function instead of an object, so the data is made when its turn comes and can then be
        // handed over to the clipboard.
        std::function<QMimeData*()> make;
        bool canPaste;
    };
    // Availability depends on the formats offered and, for text, on whether a lower-case svg tag
    // is found. The first case has no elements and is still offered, because the record itself is
    // not examined.
    const Case cases[] = {
        {"own record", [] { return ownRecord({}, "x", true); }, true},
        {"own type in other case",
         [] {
             auto* d = new QMimeData;
             d->setData("text/X-Quarvel-1", "{}");
             return d;
         },
         false},
        {"image",
         [] {
             auto* d = new QMimeData;
             d->setImageData(QImage(4, 4, QImage::Format_RGB32));
             return d;
         },
         true},
        {"svg format",
         [] {
             auto* d = new QMimeData;
             d->setData("image/svg+xml", "<svg/>");
             return d;
         },
         true},
        {"text with svg",
         [] {
             auto* d = new QMimeData;
             d->setText("<svg xmlns='x'/>");
             return d;
         },
         true},
        {"text with SVG only",
         [] {
             auto* d = new QMimeData;
             d->setText("<SVG/>");
             return d;
         },
         false},
        {"plain text",
         [] {
             auto* d = new QMimeData;
             d->setText("hello");
             return d;
         },
         false},
        {"empty", [] { return new QMimeData; }, false},
    };
    for (const Case& c : cases) {
        CAPTURE(c.what);
        ClipFixture::setClipboard(c.make());
        // Called directly, so the check does not depend on when, or whether, the platform reports
        // the change.
        f.window.clipboardActions().clipboardChanged();
        CHECK(f.window.clipboardActions().clipboard().canPaste() == c.canPaste);
        // The action in the menu has to agree with the state it is derived from.
        CHECK(f.window.clipboardActions().pasteAction()->isEnabled() == c.canPaste);
    }
    // The capital form is not offered, and a paste of it anyway imports nothing.
    auto* upper = new QMimeData;
    upper->setText("<SVG/>");
    ClipFixture::setClipboard(upper);
    const int elements = f.doc->elements().size();
    f.window.clipboardActions().paste();
    CHECK(f.svgImports() == 0);
    CHECK(f.doc->elements().size() == elements);
}

TEST_CASE("clipboard: foreign data goes to the SVG loader or the image commands")
{
    ClipFixture f;
    SUBCASE("the SVG format is read up to a NUL and a failure does not fall through")
    {
        auto* d = new QMimeData;
        // The length is given because a byte array built from the bare literal would end at the
        // NUL and lose the part this test is about.
        d->setData("image/svg+xml", QByteArray("<svg>\xc3\xa9</svg>\0junk", 17));
        d->setImageData(QImage(2, 2, QImage::Format_RGB32));
        // The drawing has nothing to import, so the answer is false. No question follows, although
        // an image is present: data in the SVG format settles the matter.
        CHECK(!f.window.clipboardActions().clipboard().pasteMimeData(&f.window, f.doc.get(), d));
        CHECK(f.svgImports() == 0);
        CHECK(f.questions == 0);
        // The junk after the NUL would make the drawing unreadable.
        d->setData("image/svg+xml", ClipFixture::svgLine().toUtf8() + QByteArray("\0junk", 5));
        // The same kind of tail behind a drawing that has a line in it: the part up to the NUL is
        // imported, so the call succeeds.
        CHECK(f.window.clipboardActions().clipboard().pasteMimeData(&f.window, f.doc.get(), d));
        CHECK(f.svgImports() == 1);
        CHECK(f.questions == 0);
        // The object was not given to the clipboard, and pasteMimeData() does not take it over, so
        // it is deleted here.
        delete d;
    }
    SUBCASE("text that imports wins over an image; text that does not falls to the image")
    {
        QMimeData d;
        d.setText(ClipFixture::svgLine());
        d.setImageData(QImage(2, 2, QImage::Format_RGB32));
        CHECK(f.window.clipboardActions().clipboard().pasteMimeData(&f.window, f.doc.get(), &d));
        CHECK(f.svgImports() == 1);
        CHECK(f.questions == 0);
        // Text that looks like SVG but yields nothing. Unlike the SVG format above, it lets the
        // image have its turn, so the question is asked.
        d.setText("<svg/>");
        f.imageAnswer = "Trace";
        CHECK(f.window.clipboardActions().clipboard().pasteMimeData(&f.window, f.doc.get(), &d));
        CHECK(f.questions == 1);
        REQUIRE(f.window.commands().queue().size() == 1);
        // The answer to the question becomes the name of the queued command.
        CHECK(f.window.commands().queue()[0].name == "Trace");
    }
    SUBCASE("Cancel queues nothing but counts as handled")
    {
        QMimeData d;
        d.setImageData(QImage(3, 3, QImage::Format_RGB32));
        // An empty answer stands for Cancel. The paste still returns true, since the user has
        // dealt with the data.
        f.imageAnswer.clear();
        CHECK(f.window.clipboardActions().clipboard().pasteMimeData(&f.window, f.doc.get(), &d));
        CHECK(f.questions == 1);
        CHECK(f.window.commands().queue().isEmpty());
    }
    SUBCASE("data of no known kind pastes nothing")
    {
        QMimeData d;
        d.setData("application/x-other", "abc");
        CHECK(!f.window.clipboardActions().clipboard().pasteMimeData(&f.window, f.doc.get(), &d));
        // Null data gives the same answer as data of an unknown kind.
        CHECK(!f.window.clipboardActions().clipboard().pasteMimeData(&f.window, f.doc.get(), nullptr));
        CHECK(f.questions == 0);
    }
}

TEST_CASE("clipboard: an image pasted as background queues its PNG, which Pillow reads back")
{
    ClipFixture f;
    // This format stores colour without multiplying it by alpha, so the values written can be
    // compared exactly after the round trip.
    QImage image(5, 3, QImage::Format_ARGB32);
    // The pixels all differ, so swapped rows, columns or channels would be noticed. The largest
    // values, 200, 160 and 42, stay within a byte, and alpha runs from 255 down to 215.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgba(x * 50, y * 80, 7 * (x + y), 255 - x * 10));
    auto* d = new QMimeData;
    d->setImageData(image);
    ClipFixture::setClipboard(d);
    f.imageAnswer = "BackgroundSetup";
    f.window.clipboardActions().paste();
    REQUIRE(f.window.commands().queue().size() == 1);
    const CommandRequest request = f.window.commands().queue()[0];
    CHECK(request.name == "BackgroundSetup");
    REQUIRE(request.parameters.size() == 1);

    // The parameter is the PNG as base64 text. Strict decoding refuses characters outside the
    // alphabet instead of skipping them.
    const auto r = tsupport::RunPython(R"(
import base64, io, sys
from PIL import Image
im = Image.open(io.BytesIO(base64.b64decode(sys.stdin.read(), validate=True))).convert("RGBA")
print(im.size[0], im.size[1])
print(" ".join("%d,%d,%d,%d" % im.getpixel((x, y)) for y in range(im.size[1]) for x in range(im.size[0])))
)",
                                       {}, request.parameters[0].toStdString());
    REQUIRE(r.exitCode == 0);
    const QStringList lines = QString::fromStdString(r.out).trimmed().split('\n');
    REQUIRE(lines.size() == 2);
    CHECK(lines[0] == "5 3");
    QStringList expected;
    // Row by row with x running fastest, in the same order as the script prints its pixels.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            expected << QString("%1,%2,%3,%4").arg(qRed(p)).arg(qGreen(p)).arg(qBlue(p)).arg(qAlpha(p));
        }
    CHECK(lines[1] == expected.join(" "));
}

TEST_CASE("clipboard: our record reads up to a NUL, and a name that is not clean UTF-8 still pastes")
{
    ClipFixture f;
    auto a = doctests::square(0, 0);
    a->setGroups({"{g}"});
    pointAt(f.window, false);
    // This record names neither a writer nor a copy flag, and it has to paste without them.
    const QByteArray clean = QJsonDocument(QJsonObject{{"elements", QJsonArray{entry(a, {f.t1->uuid()})}}})
                                 .toJson(QJsonDocument::Compact);
    // The group name with a byte that is no UTF-8: the strict read fails, the lenient one keeps it.
    QByteArray unclean = clean;
    // The byte 0xff cannot occur in UTF-8. It sits inside a string, so the structure of the JSON
    // around it stays intact.
    unclean.replace("{g}", "{g\xff}");
    // Makes sure the group name was found and replaced; otherwise the loop would test the
    // unchanged record twice.
    REQUIRE(unclean != clean);
    // The first variant has a NUL and the start of broken JSON behind it, given with its length so
    // the NUL is kept. Read to the end it would not parse.
    for (const QByteArray& raw : {clean + QByteArray("\0{junk", 6), unclean}) {
        CAPTURE(raw.constData());
        auto* data = new QMimeData;
        data->setData(ClipboardState::mimeType(), raw);
        ClipFixture::setClipboard(data);
        const ElementList before = f.doc->elements();
        f.window.clipboardActions().paste();
        const ElementList pasted = newElements(before, f.doc->elements());
        REQUIRE(pasted.size() == 1);
        CHECK(pasted[0]->geometry()->boundingRect() == a->geometry()->boundingRect());
        CHECK(f.t1->containsElementId(pasted[0]->id()));
        // The group has to survive the damaged name, as a lenient read keeps the string.
        CHECK(pasted[0]->groups().size() == 1);
    }
}

// JSON text cannot hold NaN or infinity, and Qt refuses 1e400 and the like with the whole record,
// so a record's numbers turn non-finite only by overflowing once added up: a centre and a radius of
// 1e308 put the outline at 2e308. Such elements are skipped, the rest pasted, and the paste says
// once how many it skipped.
TEST_CASE("clipboard: elements whose numbers are not finite are skipped, and the paste says so")
{
    ClipFixture f;
    pointAt(f.window, false);
    QStringList shown;
    WindowBoxes boxes;
    boxes.message = [&shown](QWidget*, const QString& title, const QString& text) {
        shown << title + ": " + text;
    };
    // Both kinds of box write to the same list, so an error shown in place of the message would be
    // recorded too.
    boxes.error = boxes.message;
    const WindowBoxes previous = f.window.boxes() = boxes;

    // Takes the entry by value and returns the changed copy, so calls can be nested and the base
    // circle stays usable for the other cases.
    const auto withData = [](QJsonObject e, const char* key, const QJsonValue& value) {
        QJsonObject d = e["data"].toObject();
        d[key] = value;
        e["data"] = d;
        return e;
    };
    const auto good = entry(doctests::square(0, 0), {});
    const QJsonObject circle =
        entry(DocElementEx::create(DocElementEx::newId(), CircleGeometry::create(5, 5, 2)), {});
    // The largest double is about 1.8e308. Centre plus radius gives 2e308 on the right and -2e308
    // on the left; the third circle reaches -2.7e308 in y, so both axes and both signs are
    // covered.
    const QJsonObject right = withData(withData(circle, "center", QJsonArray{1e308, 0}), "radius", 1e308);
    const QJsonObject left = withData(withData(circle, "center", QJsonArray{-1e308, 0}), "radius", 1e308);
    const QJsonObject below = withData(withData(circle, "center", QJsonArray{0, -1.7e308}), "radius", 1e308);

    struct Case
    {
        QJsonArray elements;
        int pasted;
        QString message; // empty: none
    };
    // The second case mixes three bad elements around a good one, which tests the plural text and
    // that the good one is still pasted. In the last case the sum is 2e300, far below the limit.
    const Case cases[] = {
        {{good, right}, 1, "Paste: 1 pasted element with invalid numbers was skipped."},
        {{left, good, below, right}, 1, "Paste: 3 pasted elements with invalid numbers were skipped."},
        {{right}, 0, "Paste: 1 pasted element with invalid numbers was skipped."},
        // Large but finite all the way: pasted, no message.
        {{good, withData(withData(circle, "center", QJsonArray{1e300, 0}), "radius", 1e300)}, 2, ""},
    };
    for (const Case& c : cases) {
        CAPTURE(QJsonDocument(c.elements).toJson(QJsonDocument::Compact).toStdString());
        shown.clear();
        ClipFixture::setClipboard(ownRecord(c.elements, "x", true));
        const ElementList before = f.doc->elements();
        f.window.clipboardActions().paste();
        const ElementList pasted = newElements(before, f.doc->elements());
        CHECK(pasted.size() == c.pasted);
        for (const auto& e : pasted) {
            const QRectF r = e->geometry()->boundingRect();
            CHECK(vx::AllFinite({r.left(), r.right(), r.top(), r.bottom()}));
        }
        // One message for the whole paste, with the number in it, and none at all when nothing was
        // skipped.
        CHECK(shown == (c.message.isEmpty() ? QStringList() : QStringList{c.message}));
    }

    // Written into the text itself, nan, inf, -inf and 1e400 make the record no JSON: nothing is
    // pasted and nothing changes.
    const QByteArray text =
        QJsonDocument(QJsonObject{{"elements", QJsonArray{good, circle}}}).toJson(QJsonDocument::Compact);
    // Covers the spellings in use by different writers as well as numbers too large for a double.
    for (const char* number : {"NaN", "nan", "Infinity", "inf", "-Infinity", "-inf", "1e400", "-1e400"}) {
        CAPTURE(number);
        QByteArray raw = text;
        const int at = raw.indexOf("\"radius\":");
        REQUIRE(at >= 0);
        // The search text, a quoted radius with its colon, is 9 characters long, so the number
        // starts at at + 9.
        int end = at + 9;
        // The number ends at the comma before the next key or at the brace that closes the object,
        // whichever comes first.
        while (end < raw.size() && raw[end] != ',' && raw[end] != '}')
            ++end;
        raw.replace(at + 9, end - at - 9, number);
        auto* data = new QMimeData;
        data->setData(ClipboardState::mimeType(), raw);
        ClipFixture::setClipboard(data);
        shown.clear();
        const int count = f.doc->elements().size();
        f.window.clipboardActions().paste();
        CHECK(f.doc->elements().size() == count);
        // No message here, unlike above: the record as a whole could not be read, so there are no
        // skipped elements to count.
        CHECK(shown.isEmpty());
    }
    f.window.boxes() = previous;
}
