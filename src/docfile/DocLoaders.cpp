#include "docfile/DocLoaders.h"

#include "actions/LayerRepair.h"
#include "canvas/CommandWindow.h"
#include "docfile/DocumentLoad.h"
#include "docfile/SvgImport.h"
#include "document/CADDoc.h"
#include "document/ElementHelpers.h"
#include "import/dxfreader/DxfReader.h"
#include "relief/qvArtDoc.h"
#include "undo/undo_action.h"

#include "cad2d/GeometryUtils.h"
#include "cad2d/text/TextGeometry.h"

#include "base/db/sqlite.h"

#include <QFileInfo>
#include <QObject>

#include <algorithm>

namespace DocLoaders {

namespace {

// Closed when the ends meet in 3D.
constexpr double kClosedEnds = 1e-5;

QRectF boundsOf(const QVector<QPolygonF>& closed, const QVector<QPolygonF>& open)
{
    QRectF bounds;
    bool any = false;
    for (const QVector<QPolygonF>* list : {&closed, &open})
        for (const QPolygonF& polygon : *list) {
            if (polygon.isEmpty())
                continue;
            // Qt's union drops rectangles without area, which a straight line's bounds are.
            const QRectF r = polygon.boundingRect();
            if (!any) {
                bounds = r;
                any = true;
                continue;
            }
            bounds.setLeft(std::min(bounds.left(), r.left()));
            bounds.setTop(std::min(bounds.top(), r.top()));
            bounds.setRight(std::max(bounds.right(), r.right()));
            bounds.setBottom(std::max(bounds.bottom(), r.bottom()));
        }
    return bounds;
}

CADDoc::ElementList makeElements(const QVector<QPolygonF>& closed, const QVector<QPolygonF>& open,
                                 double tolerance)
{
    CADDoc::ElementList elements;
    for (const QPolygonF& polygon : closed)
        if (auto element = createElementFromPolygon(polygon, true, tolerance))
            elements.append(element);
    for (const QPolygonF& polygon : open)
        if (auto element = createElementFromPolygon(polygon, false, tolerance))
            elements.append(element);
    return elements;
}

bool hasOutline(const ElementGeometryPtr& geometry)
{
    if (!geometry)
        return false;
    if (dynamic_cast<const TextGeometry*>(geometry.get()))
        return true;
    const int count = geometry->pathCount();
    if (count == 0)
        return false;
    for (int i = 0; i < count; ++i) {
        bool closed = false;
        if (geometry->polyline(i, closed).Size() == 0)
            return false;
    }
    return true;
}

// Elements an opened file brought without anything to draw or cut; removed without undo.
void removeElementsWithoutOutline(CADDoc* doc)
{
    CADDoc::ElementList empty;
    for (const auto& element : doc->elements())
        if (!hasOutline(element->geometry()))
            empty.append(element);
    if (!empty.isEmpty())
        doc->removeElement(empty);
}

// What the user is told when a file brought nothing: why, when the reader could say.
QString failureText(const QString& path, const SvgImportReport& report)
{
    const QString fileName = QFileInfo(path).fileName();
    if (report.outcome == SvgImportOutcome::NoVectors || report.outcome == SvgImportOutcome::ImagesOnly)
        return QObject::tr("No vectors were found in %1").arg(fileName);
    const QString text = QObject::tr("Could not open %1.").arg(fileName);
    return report.error.isEmpty() ? text : text + QStringLiteral("\n\n") + report.error;
}

// What a readable SVG left out, told once its vectors are in.
void showSvgWarnings(CommandWindow* window, const SvgImportReport& report)
{
    if (!report.warnings.isEmpty())
        window->messageBoxError(QObject::tr("Warning"), report.warnings.join(QStringLiteral("\n\n")),
                                nullptr);
}

// After an SVG with images or text: offer to trace the images, or say that text was left out.
// False when the SVG held images alone and the user would not trace them: nothing came in, and
// the user has been told so.
bool afterSvg(CommandWindow* window, const QString& path, const QStringList& images, bool hasText,
              const SvgImportReport& report)
{
    const SvgImportOutcome outcome = report.outcome;
    if (!images.isEmpty()) {
        if (askTraceEmbeddedImages(window)) {
            window->enqueueCommand(QStringLiteral("Trace"), images);
            return true;
        }
        if (outcome == SvgImportOutcome::ImagesOnly) {
            window->messageBoxError(QObject::tr("Error"), failureText(path, report), nullptr);
            return false;
        }
    } else if (hasText) {
        warnEmbeddedText(window);
    }
    return true;
}

// An SVG as the design. One of pictures alone replaces the design only once the user chose to
// trace them; declined, it is no open, and the design stays as it was.
bool openSvg(CommandWindow* window, CADDoc* doc, const QString& path, SvgImportReport& report, bool& told)
{
    QStringList images;
    bool hasText = false;
    if (!loadSVGFile(path, doc, true, images, hasText, &report))
        return false;
    if (report.outcome == SvgImportOutcome::ImagesOnly) {
        if (!afterSvg(window, path, images, hasText, report)) {
            told = true;
            return false;
        }
        doc->clear();
        LayerActions::ensureDefaultLayer(doc);
        doc->markSaved();
        doc->setLoadedFileName(QString());
        return true;
    }
    // No file name, so that a save asks for one instead of writing over the SVG.
    doc->setLoadedFileName(QString());
    showSvgWarnings(window, report);
    afterSvg(window, path, images, hasText, report);
    return true;
}

// A document cut short or damaged still opens and reads in part; the engine's own check finds it
// before any of it reaches the design.
bool documentIntact(const QString& path)
{
    const auto connection = db::Sqlite::create(path.toUtf8().toStdString(), true);
    if (!connection || !connection->isOpen())
        return false;
    const auto check = connection->prepare("PRAGMA quick_check;");
    return check->step() && check->columnText(0) == "ok";
}

} // namespace

bool openFile(CommandWindow* window, CADDoc* doc, const QString& path)
{
    // Nothing may still be calculating over a design that is about to go.
    doc->toolpathManager().finishCalculations();

    const QString fileName = QFileInfo(path).fileName();
    const int dot = fileName.lastIndexOf('.');
    const QString suffix = dot < 0 ? QString() : fileName.mid(dot + 1).toLower();
    bool loaded = false;
    // One failure, one box: a reader that has told the user why is not followed by another.
    bool told = false;
    SvgImportReport report;
    if (suffix == QLatin1String("dxf")) {
        loaded = loadDxf(window, doc, path);
        told = !loaded;
    } else if (suffix == QLatin1String("svg")) {
        loaded = openSvg(window, doc, path, report, told);
    } else {
        loaded = loadQvd(window, doc, path, false);
        if (loaded && doc->showNotes() && !doc->notes().isEmpty())
            window->enqueueCommand(QStringLiteral("Notes"), {});
    }
    if (!loaded) {
        if (!told)
            window->messageBoxError(QObject::tr("Error"), failureText(path, report), nullptr);
        return false;
    }
    removeElementsWithoutOutline(doc);
    return true;
}

bool importFile(CommandWindow* window, CADDoc* doc, const QString& path)
{
    const QString lower = path.toLower();
    if (lower.endsWith(QLatin1String("dxf")))
        return importDxf(window, doc, path);
    if (lower.endsWith(QLatin1String("svg"))) {
        QStringList images;
        bool hasText = false;
        SvgImportReport report;
        if (!loadSVGFile(path, doc, false, images, hasText, &report)) {
            // The import command says nothing of a failure: this is where the user learns of it.
            window->messageBoxError(QObject::tr("Error"), failureText(path, report), nullptr);
            return false;
        }
        // Pictures alone add nothing until they are traced.
        if (report.outcome == SvgImportOutcome::Imported)
            doc->markNeedsSave();
        showSvgWarnings(window, report);
        return afterSvg(window, path, images, hasText, report);
    }
    if (lower.endsWith(QLatin1String("qvd")))
        return loadQvd(window, doc, path, true);
    return false;
}

bool loadDxf(CommandWindow* window, CADDoc* doc, const QString& path)
{
    doc->toolpathManager().finishCalculations();
    QStringList errors;
    const bool loaded = readDxf(doc, path, errors, false);
    if (!loaded || !errors.isEmpty())
        showErrors(window, errors);
    if (loaded) {
        LayerActions::reapplyLayers(doc);
        LayerActions::ensureDefaultLayer(doc);
        LayerActions::syncElementLayers(doc);
    }
    return loaded;
}

bool importDxf(CommandWindow* window, CADDoc* doc, const QString& path)
{
    QStringList errors;
    const bool inserted = readDxf(doc, path, errors, true);
    if (!inserted || !errors.isEmpty())
        showErrors(window, errors);
    return inserted;
}

bool readDxf(CADDoc* doc, const QString& path, QStringList& errors, bool insert)
{
    errors.clear();
    DxfReader reader;
    reader.setTolerance(kDxfReadTolerance);
    // Each polyline is simplified as soon as it is read: flattened at the reader's tolerance, a
    // large drawing's curves would otherwise hold several times the memory of what is kept. The
    // header, and with it the unit scale, is read before any entity.
    reader.setPolylineStep([&reader](CPolyline& polyline) {
        if (polyline.Size() < 2)
            return;
        polyline.Scale(reader.unitsKnown ? reader.unitScale : 1.0);
        polyline.Simplify(kDxfSimplifyTolerance);
    });
    if (!reader.read(path.toStdWString())) {
        errors << QStringLiteral("Error loading file");
        return false;
    }
    for (const std::wstring& message : reader.errors)
        errors << QString::fromStdWString(message);

    QVector<QPolygonF> closed, open;
    for (DxfReader::Layer& layer : reader.layers) {
        // Ends are joined within a layer only: parts on different layers stay apart.
        QVector<QPolygonF> layerClosed, layerOpen;
        for (CPolyline& polyline : layer.polylines) {
            if (polyline.Size() < 2)
                continue;
            const bool isClosed = polyline.Front().Distance(polyline.Back()) <= kClosedEnds;
            (isClosed ? layerClosed : layerOpen).append(polygonFromPolyline(polyline));
        }
        checkVectors(layerOpen, layerClosed, kDxfJoinTolerance);
        checkVectors(layerOpen, layerClosed, kDxfSecondJoinTolerance);
        closed += layerClosed;
        open += layerOpen;
    }
    // Nothing drawn and nothing the reader could name: the box still says what happened.
    if (closed.isEmpty() && open.isEmpty() && errors.isEmpty())
        errors << QStringLiteral("No geometry found in file.");
    return insert ? insertFromPolygons(doc, closed, open) : loadIntoDocument(doc, closed, open);
}

double elementTolerance(const QVector<QPolygonF>& closed, const QVector<QPolygonF>& open)
{
    const QRectF bounds = boundsOf(closed, open);
    return std::clamp(std::max(bounds.width(), bounds.height()) / 1000.0, kMinElementTolerance,
                      kMaxElementTolerance);
}

bool loadIntoDocument(CADDoc* doc, const QVector<QPolygonF>& closed, const QVector<QPolygonF>& open)
{
    if (closed.isEmpty() && open.isEmpty())
        return false;
    doc->clear();
    LayerActions::ensureDefaultLayer(doc);

    const QRectF bounds = boundsOf(closed, open);
    for (const auto& element : makeElements(closed, open, elementTolerance(closed, open)))
        doc->addElementToActiveLayer(element);

    // The drawing keeps its coordinates; the stock only takes its extent.
    doc->setDisplayMM(true);
    doc->setDocumentSize(doc->artDoc()->resolution(), std::max(kMinStockSide, bounds.width()),
                         std::max(kMinStockSide, bounds.height()));
    if (!(doc->jobSetup().thickness > 0.0))
        doc->setThickness(kDefaultThickness);

    doc->clearUndo();
    doc->clearSelection();
    doc->markSaved();
    emit doc->fileLoaded();
    return true;
}

bool insertFromPolygons(CADDoc* doc, const QVector<QPolygonF>& closed, const QVector<QPolygonF>& open)
{
    if (closed.isEmpty() && open.isEmpty())
        return false;
    const CADDoc::ElementList elements = makeElements(closed, open, elementTolerance(closed, open));
    doc->pushUndo(CreateUndoRedoBool(
        QStringLiteral("Insert Polygons"),
        [elements](CADDoc* d) {
            // The layer active when the entry is redone, not the one of the first import.
            const Layer layer = d->activeLayer();
            for (const auto& element : elements)
                element->setLayer(layer);
            d->addElements(elements);
            d->setSelectedElements(elements);
            return true;
        },
        [elements](CADDoc* d) {
            d->removeElement(elements);
            return true;
        }));
    return true;
}

bool loadSvgString(CADDoc* doc, const QString& svg, QStringList& images, bool& hasText)
{
    const bool loaded = loadSVGFromString(svg, doc, false, images, hasText);
    if (loaded)
        doc->markNeedsSave();
    return loaded;
}

bool loadQvd(CommandWindow* window, CADDoc* doc, const QString& path, bool importing)
{
    // The load replaces the design only once the file has proved readable.
    if (!importing)
        doc->toolpathManager().finishCalculations();
    if (!documentIntact(path))
        return false;
    QStringList messages;
    const bool loaded = QVD_LoadFile(doc, path, importing, messages);
    // What was left out, or a newer file's warning, is told once the design shows what was read.
    if (loaded && window && !messages.isEmpty())
        window->messageBoxError(QObject::tr("Warning"), messages.join(QStringLiteral("\n\n")), nullptr);
    return loaded;
}

QString errorText(const QStringList& errors)
{
    QString text = QStringLiteral("Error:\n\n");
    for (int i = 0; i < errors.size() && i < kShownErrors; ++i)
        text += errors[i] + QLatin1Char('\n');
    if (errors.size() > kShownErrors)
        text += QStringLiteral("...MORE...\n");
    return text;
}

void showErrors(CommandWindow* window, const QStringList& errors)
{
    window->messageBoxError(QObject::tr("Error"), errorText(errors), nullptr);
}

bool askTraceEmbeddedImages(CommandWindow* window)
{
    return window->messageBoxQuestion(
        QObject::tr("SVG Import"),
        QObject::tr("The SVG contains embedded images, which are not directly usable by Quarvel.  \n\n"
                    "Would you like to use the Trace command to convert the images to vectors?"));
}

void warnEmbeddedText(CommandWindow* window)
{
    window->messageBoxError(
        QObject::tr("SVG Import Error"),
        QObject::tr("The SVG contains embedded text, which is not supported by Quarvel.  \n"
                    "Only the vectors have been loaded."),
        nullptr);
}

} // namespace DocLoaders
