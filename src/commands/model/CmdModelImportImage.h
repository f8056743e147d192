#pragma once
// "TextureModel": a picture's brightness as the heights of a relief component inside the selected
// outlines, or such a component edited again. The picture comes from the first parameter (a file
// path, else Base64 bytes) or from the file dialog; a parameter that is no picture names the
// component to edit, by id or else by list index. The docked model import pane renders the
// component on every Apply; the run ends as one undo entry once the pane has gone.

#include "commands/base/CadCommandEx.h"

#include "relief/shapes/HeightmapShape.h"

#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QSize>
#include <QString>

#include <memory>

class ModelImportPane;
class qvArtDoc;

class CmdModelImportImage : public CadCommandEx
{
    Q_OBJECT

public:
    // What one Apply gives the component.
    struct Parameters
    {
        HeightmapShape::Settings settings;
        QString name;
        int mergeType = 0;
        double baseHeight = 0.0;
    };

    // A picture chosen in the dialog is reduced to this many pixels wide, then high.
    static constexpr int kMaxDialogPixels = 2000;

    CmdModelImportImage();
    ~CmdModelImportImage() override;

    std::vector<std::string> commandNames() const override { return {"TextureModel"}; }
    void forceEnd() override;

    // The picture of the first parameter: the file it names, else the Base64 bytes it holds; a
    // null image when it is neither.
    static QImage parameterImage(const QString& parameter);
    // Width first, then height, each to at most kMaxDialogPixels keeping the aspect (fast scaling).
    static QImage reducedForDialog(const QImage& image);
    // Model cells per picture pixel that let the picture cover the whole area; the boundary clips
    // the rest.
    static double fittedXyScale(const QRectF& area, double cellSize, const QSize& pixels);
    // One Apply, on the calling thread: settings, render, the component's own values, and its row
    // of the model replaced (which rebuilds the composite). False, changing nothing, when a number
    // of the parameters is NaN or infinite.
    static bool applyParameters(qvArtDoc& model, const std::shared_ptr<HeightmapShape>& shape,
                                const Parameters& parameters);
    static const char* const kNotFinite;

signals:
    void endNow();

public slots:
    void onDialogDestroyed();
    // Gives the design view back, undocks the pane and forgets the run's document and pane.
    void onDialogDoneButton();

protected:
    CommandResult doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context) override;

private:
    CommandWindow* m_window = nullptr;
    CADDoc* m_doc = nullptr;
    QPointer<ModelImportPane> m_pane;
};
