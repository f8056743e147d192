#pragma once
// "Smooth" (the Design tab's "Fillet All"): rounds every corner of the selected vectors with one
// radius. Each outline is taken as an area, shrunk by the radius, grown by twice the radius and
// shrunk again, and a smooth curve is fitted through what is left. The result is previewed, then
// added beside the originals or put in their place as one "Fillet All" step.

#include "commands/base/CadCommandEx.h"

#include "cad2d/GeometryReaders.h"

#include <QPointer>
#include <QVector>

#include <memory>
#include <vector>

class CADDoc;
class DocElementEx;
class FilletAllForm;
class TempItem;

class CmdFilletAll : public CadCommandEx
{
    Q_OBJECT

public:
    // The command's name, and the tag of its undo entry: compared by address.
    static const char kName[];

    struct Result
    {
        std::shared_ptr<DocElementEx> element;
        std::vector<ElementGeometryPtr> geometries;
    };

    CmdFilletAll();
    ~CmdFilletAll() override;

    std::vector<std::string> commandNames() const override { return {kName}; }
    void forceEnd() override;
    bool onEnterPressed() override;
    bool onEscapePressed() override;

    double radius() const { return m_radius; }
    bool replace() const { return m_replace; }
    const std::vector<Result>& results() const { return m_results; }
    const QVector<std::shared_ptr<TempItem>>& previews() const { return m_previews; }
    // The radius every run starts with: set at the first run, then kept for the process.
    static double startRadius();

public slots:
    void updateParameters(double radius, bool replace);
    void onDoneClicked(bool accepted);

signals:
    void numVectorsChanged(int count);

protected:
    CommandResult doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context) override;

private:
    void finish();

    CommandWindow* m_runWindow = nullptr;
    CADDoc* m_doc = nullptr;
    QPointer<FilletAllForm> m_form;
    double m_radius = 0.0;
    bool m_replace = false;
    std::vector<Result> m_results;
    QVector<std::shared_ptr<TempItem>> m_previews;
};
