#pragma once
// What the design scene sees of its document. The design document derives from it and emits these
// signals itself (without declaring them again); the scene and its items connect to them.

#include "canvas/BackgroundSettings.h"

#include <QObject>
#include <QString>
#include <QVector>

#include <memory>

class DocElementEx;
class IToolpath;

class SceneDocument : public QObject
{
    Q_OBJECT
public:
    explicit SceneDocument(QObject* parent = nullptr);
    ~SceneDocument() override;

    // Whether the element with that identifier is selected, or drawn as part of the selection.
    virtual bool isSelected(const QString& elementId) const = 0;
    virtual bool isHighlighted(const QString& elementId) const = 0;
    // The same for an item that knows its element record (only compared, never read); by
    // identifier unless the document answers by record.
    virtual bool isElementSelected(const DocElementEx*, const QString& elementId) const
    {
        return isSelected(elementId);
    }
    virtual bool isElementHighlighted(const DocElementEx*, const QString& elementId) const
    {
        return isHighlighted(elementId);
    }
    // Moves whenever what isSelected or isHighlighted answer may have changed, and never takes a
    // value another document had: the scene skips asking every item when it has not moved (a batch
    // of edits signals the selected elements without changing the selection). 0 means not counted.
    virtual quint64 selectionRevision() const { return 0; }
    // Brings the document's selection in line with an item selected or deselected on the canvas.
    virtual void setElementSelected(const std::shared_ptr<DocElementEx>& element, bool selected);
    // The view's selection gestures. The design document takes a whole outermost group along and
    // skips elements on locked layers; a plain scene document ignores them.
    virtual void selectElements(const QVector<std::shared_ptr<DocElementEx>>& elements);
    virtual void deselectElements(const QVector<std::shared_ptr<DocElementEx>>& elements);
    virtual void setSelectedElements(const QVector<std::shared_ptr<DocElementEx>>& elements);
    virtual void clearSelection();
    virtual void selectAll();
    // Copies of the element list, in document order, and of the selection, in selection order.
    virtual QVector<std::shared_ptr<DocElementEx>> sceneElements() const;
    virtual QVector<std::shared_ptr<DocElementEx>> sceneSelection() const;
    // Millimetres between grid nodes; the document keeps it positive.
    virtual double gridSpacing() const;
    // Lengths shown in millimetres (else inches).
    virtual bool displayMM() const;

protected:
    // A fresh revision, process-wide.
    static quint64 nextSelectionRevision();

signals:
    // The selection list changed; always followed by selectedElementsChanged.
    void selectionChanged();
    // Something about the selected elements changed (also alone, after a batch of edits).
    void selectedElementsChanged();
    void elementsChanged();
    void gridChanged(double spacing, bool visible);
    // The stock size, in millimetres.
    void documentSizeChanged(double width, double height);
    void programZeroChanged(double x, double y);
    void backgroundSettingsChanged(BackgroundSettings settings);
    void backgroundImageChanged(QImage image);
    void compositeModelChanged(QImage image);
    // The toolpath list gained or lost one; the scene keeps one item per toolpath.
    void toolpathAdded(IToolpath* toolpath);
    void toolpathRemoved(IToolpath* toolpath);
};
