#pragma once
// What the model command tests share: a job whose model has 0.1 mm cells, closed vectors to
// select, pictures written as PNG files or Base64, height-map components ready in the model, the
// model and its components, and the widgets of a docked pane found and used the way a user does.

#include "../support/CommandDriver.h"

#include "document/CADDoc.h"
#include "document/ElementHelpers.h"
#include "elements/DocElementEx.h"
#include "panes/ModelImportPane.h"
#include "relief/ReliefDoc.h"
#include "relief/qvArtDoc.h"
#include "relief/shapes/HeightmapShape.h"

#include "base/threads/progress.h"
#include "cad2d/CircleGeometry.h"
#include "cad2d/RectangleGeometry.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QTest>

#include <memory>

// Shared pointers (components, the model) print as their addresses in failed checks.
namespace doctest {
template <class T> struct StringMaker<std::shared_ptr<T>>
{
    static String convert(const std::shared_ptr<T>& p)
    {
        return p ? toString(static_cast<const void*>(p.get())) : String("null");
    }
};
} // namespace doctest

namespace modeltests {

// A 100 x 100 mm job at the first resolution: 1000 x 1000 model cells of 0.1 mm.
inline void useTenthMillimetreCells(CADDoc* doc)
{
    doc->setDocumentSize(0, 100.0, 100.0);
    REQUIRE(doc->artDoc()->reliefDoc()->frame().cellSize == doctest::Approx(0.1));
}

inline std::shared_ptr<DocElementEx> rectangle(double x1, double y1, double x2, double y2)
{
    return DocElementEx::create(DocElementEx::newId(),
                                RectangleGeometry::create(0, {}, x1, y1, x2, y2, 0, 0));
}

// The rectangle added to the design and selected alone.
inline std::shared_ptr<DocElementEx> selectRectangle(CADDoc* doc, double x1, double y1, double x2, double y2)
{
    auto r = rectangle(x1, y1, x2, y2);
    doc->addElements({r});
    doc->setSelectedElements({r});
    return r;
}

// Dark on the left, bright on the right, so that a render has heights to show.
inline QImage rampImage(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int x = 0; x < w; ++x) {
        const int g = w > 1 ? x * 255 / (w - 1) : 255;
        for (int y = 0; y < h; ++y)
            image.setPixel(x, y, qRgb(g, g, g));
    }
    return image;
}

inline QString writePng(const tsupport::TempDir& dir, const std::string& name, const QImage& image)
{
    const QString path = QString::fromStdString(dir.file(name));
    REQUIRE(image.save(path, "PNG"));
    return path;
}

inline QString base64Png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    REQUIRE(image.save(&buffer, "PNG"));
    return QString::fromLatin1(bytes.toBase64());
}

// A height-map component rendered inside the square and appended to the model.
inline std::shared_ptr<HeightmapShape> addHeightmap(CADDoc* doc, double x1, double y1, double x2, double y2)
{
    auto shape = std::make_shared<HeightmapShape>();
    shape->setImage(rampImage(20, 20));
    CPolyline2d square;
    square.Add(x1, y1).Add(x2, y1).Add(x2, y2).Add(x1, y2).Add(x1, y1);
    shape->setBoundary({square});
    REQUIRE(shape->renderRelief(*doc->artDoc(), std::make_shared<vx::progress>()));
    doc->artDoc()->addComponent(shape, true);
    return shape;
}

inline ModelImportPane* importPane(cmdtests::CommandDriver& d)
{
    return qobject_cast<ModelImportPane*>(d.dockedForm());
}

inline void clickPaneButton(QWidget* pane, const char* name)
{
    REQUIRE(pane);
    auto* button = pane->findChild<QPushButton*>(name);
    REQUIRE(button);
    button->click();
}

inline void setPaneText(QWidget* pane, const char* field, const QString& text)
{
    REQUIRE(pane);
    auto* edit = pane->findChild<QLineEdit*>(field);
    REQUIRE(edit);
    edit->setText(text);
}

inline QStringList componentIds(CADDoc* doc)
{
    QStringList ids;
    for (const ComponentPtr& c : doc->artDoc()->componentsCopy())
        ids << QString::fromStdString(c->id());
    return ids;
}

inline std::shared_ptr<DocElementEx> circle(double x, double y, double r)
{
    return DocElementEx::create(DocElementEx::newId(), CircleGeometry::create(x, y, r));
}

// Adds the elements to the document and selects them, in order.
inline void select(CADDoc* doc, const QVector<std::shared_ptr<DocElementEx>>& elements)
{
    doc->addElements(elements);
    doc->setSelectedElements(elements);
}

inline qvArtDoc& model(cmdtests::CommandDriver& d)
{
    REQUIRE(bool(d.doc()->artDoc()));
    return *d.doc()->artDoc();
}

template <class W = QWidget> W* child(QWidget* pane, const char* name)
{
    W* w = pane ? pane->findChild<W*>(QString::fromLatin1(name)) : nullptr;
    REQUIRE_MESSAGE(w, name);
    return w;
}

// The push button of the pane with that text.
inline QPushButton* button(QWidget* pane, const QString& text)
{
    REQUIRE(pane);
    for (QPushButton* b : pane->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    FAIL("no button " << text.toStdString());
    return nullptr;
}

inline void click(QPushButton* b)
{
    QTest::mouseClick(b, Qt::LeftButton);
}

// As a user types into a field and confirms with Return.
inline void type(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

} // namespace modeltests
