/*
 * Moves design elements through the system clipboard as a JSON record, and turns foreign clipboard
 * data and dropped files into SVG loads or queued commands. A copy or cut writes each element with
 * the ids of its toolpaths; a paste reads the record back, clones the elements, moves them to the
 * cursor and returns one undo action. Without that record, the data is tried as SVG, then as text,
 * then as an image. Drops with local files queue a command per recognised file, and otherwise take
 * the same path as foreign data. The paste flag is a snapshot that clipboardState() must refresh.
 */
#include "app/ClipboardState.h"

#include "actions/ElementActions.h"
#include "base/logging.h"
#include "base/uuidmap.h"
#include "canvas/CADView.h"
#include "canvas/CommandWindow.h"
#include "docfile/DocLoaders.h"
#include "document/CADDoc.h"
#include "document/ElementHelpers.h"
#include "links/LinkText.h"

#include "cad2d/GeometryReaders.h"

#include <QBuffer>
#include <QClipboard>
#include <QDebug>
#include <QDropEvent>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <QUuid>

namespace {

// One question for the whole process, shared by every ClipboardState object and built on the first
// call.
ClipboardState::ImageQuestion& imageQuestion()
{
    static ClipboardState::ImageQuestion question;
    return question;
}

// Entry i of the result belongs to element i; elementsToJson() pairs the two lists by that index.
ClipboardState::ToolpathLists toolpathsOf(const ClipboardState::ElementList& elements, CADDoc* doc)
{
    ClipboardState::ToolpathLists lists;
    lists.reserve(elements.size());
    for (const auto& e : elements)
        lists.append(doc->toolpathManager().toolpathsUsingElement(e));
    return lists;
}

} // namespace

QString ClipboardState::processId()
{
    static const QString id = QUuid::createUuid().toString();
    return id;
}

QJsonArray ClipboardState::elementsToJson(const ElementList& elements, const ToolpathLists& toolpaths)
{
    QJsonArray array;
    for (int i = 0; i < elements.size(); ++i) {
        QJsonArray ids;
        // A toolpath list shorter than the element list is allowed: the elements beyond its end
        // get an empty id array.
        if (i < toolpaths.size()) {
            for (const auto& tp : toolpaths[i])
                ids.append(tp->uuid());
        }
        QJsonObject entry;
        entry["data"] = elements[i]->toJson();
        entry["toolpaths"] = ids;
        array.append(entry);
    }
    return array;
}

void ClipboardState::writeClipboard(const ElementList& elements, const ToolpathLists& toolpaths, bool copy)
{
    QJsonObject record;
    record["elements"] = elementsToJson(elements, toolpaths);
    record["processID"] = processId();
    record["copy"] = copy;
    // QJsonObject keeps its keys sorted, so the compact text has them in order.
    auto* data = new QMimeData;
    data->setData(mimeType(), QJsonDocument(record).toJson(QJsonDocument::Compact));
    // The clipboard takes ownership of the mime data, so it must not be deleted here.
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

void ClipboardState::copyToClipboard(const ElementList& elements, CADDoc* doc)
{
    if (elements.isEmpty())
        return;
    writeClipboard(elements, toolpathsOf(elements, doc), true);
}

void ClipboardState::cutToClipboard(const ElementList& elements, CADDoc* doc)
{
    if (elements.isEmpty())
        return;
    // The record is written before the deletion is pushed, so the toolpath links are looked up
    // while the elements are still in the document.
    writeClipboard(elements, toolpathsOf(elements, doc), false);
    doc->pushUndo(DocActions::deleteElements(elements, doc));
}

void ClipboardState::pasteFromClipboard(CommandWindow* window, CADDoc* doc)
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data)
        return;
    const QStringList formats = data->formats();
    vx::LogInfo("Available formats in clipboard:");
    for (const QString& f : formats)
        vx::LogInfo(QString("%1: %2 bytes").arg(f).arg(data->data(f).size()).toStdString());

    if (formats.contains(mimeType())) {
        // Our own record is UTF-8 already: read as it is, without a round trip through UTF-16 for
        // many megabytes. Bytes that are not clean UTF-8 take the lenient way they always took.
        const QByteArray raw = data->data(mimeType());
        // The text ends at the first NUL, if there is one. For the bytes {"a":1} followed by a NUL
        // and padding, the index is 7 and left(7) keeps just the JSON; -1 means the whole array is
        // parsed.
        const int nul = raw.indexOf('\0');
        QJsonParseError error;
        QJsonDocument parsed = QJsonDocument::fromJson(nul < 0 ? raw : raw.left(nul), &error);
        if (error.error != QJsonParseError::NoError)
            parsed = QJsonDocument::fromJson(linkTextUpToNul(raw).toUtf8());
        const QJsonObject record = parsed.object();
        const QJsonArray elements = record["elements"].toArray();
        // Read for completeness; where the record came from does not change the paste.
        const QString writer = record["processID"].toString();
        const bool wasCopy = record["copy"].toBool(false);
        Q_UNUSED(writer);
        Q_UNUSED(wasCopy);
        doc->pushUndo(pasteElementsJson(window, doc, elements));
        return;
    }
    pasteMimeData(window, doc, data);
}

UndoActionPtr ClipboardState::pasteElementsJson(CommandWindow* window, CADDoc* doc, const QJsonArray& entries)
{
    QPointF cursor;
    // The cursor position is used further down only when this is true; without a window, a view or
    // a position from the view, the elements keep their stored coordinates.
    const bool inside = window && window->view() && window->view()->cursorScenePosition(cursor);

    ElementList elements;
    ToolpathLists links;
    int notFinite = 0;
    for (const QJsonValue& value : entries) {
        const QJsonObject entry = value.toObject();
        // elementFromJson, told apart: only shapes with numbers that are not finite are counted.
        const QJsonObject data = entry["data"].toObject();
        // Reset for every entry, so a failure of one shape is not counted again for the next.
        GeometryFailure failure = GeometryFailure::None;
        ElementGeometryPtr geometry = readGeometry(data, &failure);
        notFinite += failure == GeometryFailure::NotFinite ? 1 : 0;
        auto element = geometry ? DocElementEx::fromJson(data, std::move(geometry)) : nullptr;
        // Unreadable entries are skipped before either list grows, so elements and links stay
        // matched by index.
        if (!element)
            continue;
        QVector<std::shared_ptr<IToolpath>> toolpaths;
        for (const QJsonValue& id : entry["toolpaths"].toArray()) {
            // Ids this document does not know are dropped, so elements pasted into another
            // document still arrive, only without those links.
            if (auto tp = doc->toolpathManager().findToolpathById(id.toString()))
                toolpaths.append(tp);
        }
        elements.append(element);
        links.append(toolpaths);
    }

    // Said once for the whole paste; the rest of it still goes in.
    if (notFinite > 0 && window)
        window->messageBox(
            QStringLiteral("Paste"),
            notFinite == 1
                ? QStringLiteral("1 pasted element with invalid numbers was skipped.")
                : QStringLiteral("%1 pasted elements with invalid numbers were skipped.").arg(notFinite));

    // One map serves the whole loop instead of one per element, so that group ids replaced for one
    // clone can be matched in the next. Each clone takes its original's place, which keeps the
    // index shared with links.
    IdMap map;
    for (auto& element : elements)
        element = element->cloneWithGroupMap(map);

    if (inside && !elements.isEmpty()) {
        const QRectF bounds = boundingRectOf(elements);
        // The centre of the common bounds goes to the cursor. With x 10 and width 20 the centre is
        // 20; a cursor at 50 gives an offset of 30. Every element moves by the same offset, so
        // their arrangement is kept.
        const QPointF centre(bounds.x() + bounds.width() * 0.5, bounds.y() + bounds.height() * 0.5);
        const QPointF offset = cursor - centre;
        for (auto& element : elements)
            element->setGeometry(element->geometry()->translated(offset.x(), offset.y()));
    }
    // An empty add would still clear the selection and mark the file modified.
    if (elements.isEmpty())
        return nullptr;
    return DocActions::addElements(elements, links, true);
}

// The order of the tests decides which form wins when a program offers several at once: declared
// SVG, then text, then an image.
bool ClipboardState::pasteMimeData(CommandWindow* window, CADDoc* doc, const QMimeData* data)
{
    if (!data)
        return false;
    // Declared SVG is final: its result is returned even when loading fails, and neither text nor
    // image is tried.
    if (data->hasFormat("image/svg+xml"))
        return pasteSvgText(doc, linkTextUpToNul(data->data("image/svg+xml")));
    // Here a failure is no end. Any text is offered to the SVG loader, and text it rejects falls
    // through to the image test.
    if (data->hasText() && pasteSvgText(doc, data->text()))
        return true;
    if (data->hasImage()) {
        const QImage image = qvariant_cast<QImage>(data->imageData());
        if (!image.isNull()) {
            qDebug() << "Image found in clipboard. Size:" << image.size();
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            // Command parameters are strings, so the PNG bytes travel as Base64 text.
            const QString base64 = QString::fromLatin1(png.toBase64());
            qDebug() << "Base64 image size:" << base64.size();
            const QString command = askImageUse(window ? window->widget() : nullptr);
            if (!command.isEmpty() && window)
                window->enqueueCommand(command, QStringList{base64});
            // Also true after Cancel, when no command is queued: the image has been dealt with.
            return true;
        }
    }
    const QStringList formats = data->formats();
    if (!formats.isEmpty())
        qDebug() << "Data found in clipboard. Size:" << data->data(formats.first()).size();
    return false;
}

ClipboardState::ImageQuestion ClipboardState::setImageQuestion(ImageQuestion question)
{
    // The old question is moved out before the new one is stored, so a caller can put it back
    // later.
    ImageQuestion previous = std::move(imageQuestion());
    imageQuestion() = std::move(question);
    return previous;
}

QString ClipboardState::askImageUse(QWidget* parent)
{
    // A replacement question answers in place of the box, so no dialog opens.
    if (imageQuestion())
        return imageQuestion()(parent);
    QMessageBox box(parent);
    box.setText(QObject::tr("How would you like to apply the image?"));
    QAbstractButton* trace = box.addButton(QObject::tr("Trace Image"), QMessageBox::ActionRole);
    QAbstractButton* background = box.addButton(QObject::tr("Use as background"), QMessageBox::ActionRole);
    QAbstractButton* model = box.addButton(QObject::tr("Import as 3D component"), QMessageBox::ActionRole);
    box.addButton(QMessageBox::Cancel);
    box.exec();
    // Cancel matches none of the three buttons and ends in the empty string, which pasteMimeData()
    // takes as "queue nothing".
    const QAbstractButton* clicked = box.clickedButton();
    if (clicked == trace)
        return QStringLiteral("Trace");
    if (clicked == background)
        return QStringLiteral("BackgroundSetup");
    if (clicked == model)
        return QStringLiteral("TextureModel");
    return {};
}

bool ClipboardState::pasteSvgText(CADDoc* doc, const QString& svg)
{
    // The loader call needs these two arguments; their contents are not used here.
    QStringList images;
    bool hasText = false;
    return DocLoaders::loadSvgString(doc, svg, images, hasText);
}

void ClipboardState::clipboardState()
{
    // Cleared first, so that an empty clipboard or an unknown format leaves paste disabled.
    m_canPaste = false;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data)
        return;
    if (data->formats().contains(mimeType())) {
        m_canPaste = true;
    } else if (data->hasImage()) {
        qDebug() << "Image found in clipboard";
        m_canPaste = true;
    } else if (data->hasFormat("image/svg+xml")) {
        qDebug() << "SVG found in clipboard";
        // Text is merely searched for lower-case "svg", not parsed, because this runs on every
        // clipboard change. Whether it really loads is decided at the paste.
        m_canPaste = true;
    } else if (data->hasText() && data->text().contains("svg", Qt::CaseSensitive)) {
        m_canPaste = true;
    }
}

bool ClipboardState::dropEventFiles(CommandWindow* window, CADDoc* doc, QDropEvent* event)
{
    const QMimeData* data = event ? event->mimeData() : nullptr;
    if (!data)
        return false;
    return dropMimeData(window, doc, data);
}

bool ClipboardState::dropMimeData(CommandWindow* window, CADDoc* doc, const QMimeData* data)
{
    if (!data)
        return false;
    const QList<QUrl> urls = data->urls();
    // Data without URLs, such as an image dragged out of another program, is treated like a paste.
    if (urls.isEmpty())
        return pasteMimeData(window, doc, data);
    bool handled = false;
    for (const QUrl& url : urls) {
        const QString path = url.toLocalFile();
        // A URL that is not a local file has no path to import and is passed over.
        if (path.isEmpty())
            continue;
        if (dropFile(window, path))
            handled = true;
    }
    // One queued file is enough to count the drop as handled. The data itself gets its turn only
    // if no file could be used; otherwise the same drop could go in twice.
    return handled ? true : pasteMimeData(window, doc, data);
}

bool ClipboardState::dropFile(CommandWindow* window, const QString& path)
{
    QString command;
    if (path.endsWith("dxf", Qt::CaseInsensitive))
        command = QStringLiteral("InsertDXF");
    else if (path.endsWith("qvd", Qt::CaseInsensitive) || path.endsWith("svg", Qt::CaseInsensitive))
        command = QStringLiteral("Import2d");
    else if (path.endsWith("png", Qt::CaseInsensitive) || path.endsWith("jpg", Qt::CaseInsensitive) ||
             path.endsWith("jpeg", Qt::CaseInsensitive))
        command = QStringLiteral("Trace");
    // An unknown ending or a missing window queues nothing, and false lets dropMimeData() fall
    // back to the data.
    if (command.isEmpty() || !window)
        return false;
    window->enqueueCommand(command, QStringList{path});
    return true;
}
