#pragma once
// The process-wide application object: the settings file, the data folders, the tool database and
// the last-used tools, and the design-element library database.
//
// The data folder is Qt's per-user configuration folder unless the environment variable
// QUARVEL_DATA_DIR names another (tests point it at a temporary folder); the resources folder is
// the executable's folder + "/../share/quarvel/" unless QUARVEL_RESOURCES_DIR names another. Both
// are read when the object is made.

#include "tools/ToolDatabase.h"
#include "tools/qvTool.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>

class QSettings;
namespace db {
class Sqlite;
}

class QuarvelApp : public QObject
{
    Q_OBJECT
public:
    // Made on the first call, on the GUI thread, and kept for the whole run.
    static QuarvelApp* instance();
    // Ends the instance (settings written to the file); the next instance() makes a fresh one.
    // For tests that switch data folders.
    static void resetInstance();

    ~QuarvelApp() override;

    QSettings* settings() const { return m_settings; }

    // Folders; the sub-folders end with "/".
    QString dataFolder() const;
    QString fontsFolder() const { return dataFolder() + "/fonts/"; }
    QString postsFolder() const { return dataFolder() + "/posts/"; }
    QString toolsFolder() const { return dataFolder() + "/tools/"; }
    QString libraryFolder() const { return dataFolder() + "/library/"; }
    QString libraryCacheFolder() const { return dataFolder() + "/lcache/"; }
    QString resourcesFolder() const { return m_resourcesFolder; }

    // The design-element library, opened read-only; check isOpen on the answer.
    std::shared_ptr<db::Sqlite> openLibraryDatabase() const;

    // Tools.
    ToolDatabase* tools() { return &m_tools; }
    QStringList getAllMaterials() const;
    static qvTool defaultTool();
    static qvTool defaultVeeTool();
    qvTool lastTool() const;
    qvTool lastToolOrDefault() const { return lastTool(); }
    qvTool lastVeeTool() const;
    // V tools go to the V slot, every other tool to the other.
    void setLastTool(const qvTool& tool);

    // Settings with their defaults.
    QString lastMaterial() const;
    void setLastMaterial(const QString& material);
    QString lastMachine() const;
    void setLastMachine(const QString& machine);
    // Empty: the machine text up to its first blank.
    QString lastMachineType() const;
    void setLastMachineType(const QString& type);
    void lastFilter(QString& machine, QString& material) const;
    void setLastFilter(const QString& machine, const QString& material);
    double lastThickness() const;
    void setLastThickness(double thickness);
    double lastWidth() const;
    void setLastWidth(double width);
    double lastHeight() const;
    void setLastHeight(double height);
    int lastModelResolution() const;
    void setLastModelResolution(int resolution);
    double lastZeroZ() const;
    void setLastZeroZ(double z);
    std::pair<double, double> lastZeroXY() const;
    void setLastZeroXY(double x, double y);
    double retractHeight() const;
    void setRetractHeight(double height);
    bool lastFileMM() const;
    void setLastFileMM(bool metric);
    bool gridEnabled() const;
    void setGridEnabled(bool enabled);
    // Both spacings are millimetres.
    double gridSpacingMM() const;
    void setGridSpacingMM(double spacing);
    double gridSpacingInch() const;
    void setGridSpacingInch(double spacing);

private:
    QuarvelApp();

    QString m_dataFolder;
    QString m_resourcesFolder;
    QSettings* m_settings = nullptr;
    ToolDatabase m_tools;
    qvTool m_lastTool;
    qvTool m_lastVeeTool;
};
