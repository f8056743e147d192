#pragma once
// The process-wide application object: the settings file, the data folders, the tool database and
// the last-used tools, the design-element library database and the update check.
//
// The data folder is Qt's per-user configuration folder unless the environment variable
// QUARVEL_DATA_DIR names another (tests point it at a temporary folder); the resources folder is
// the executable's folder + "/../share/quarvel/" unless QUARVEL_RESOURCES_DIR names another. Both
// are read when the object is made.

#include "tools/ToolDatabase.h"
#include "tools/qvTool.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <utility>
#include <vector>

class Parameter;
class QNetworkAccessManager;
class QNetworkReply;
class QSettings;
namespace db {
class Sqlite;
}

// One build announced by the update check.
struct UpdateInfo
{
    int revision = 0;
    QString buildDate;
    QString downloadLink;
    bool available = false;
};

class QuarvelApp : public QObject
{
    Q_OBJECT
public:
    static constexpr int kBuildNumber = 842;
    static constexpr const char* kBuildDate = "2026-02-24";
    // Replies larger than this are not read.
    static constexpr qint64 kMaxUpdateReply = 64 * 1024;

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
    // The data folder when Qt names none: a folder of the user's own under HOME (never the root).
    static QString fallbackDataFolder(const QString& home);

    // The design-element library, opened read-only; check isOpen on the answer.
    std::shared_ptr<db::Sqlite> openLibraryDatabase() const;
    // Adds the fonts kept in the library database ("basicfonts", then "fonts") to Qt's font
    // database; nothing without the database.
    void loadFonts();
    // Adds every font blob of the table (columns name and data); a blob Qt refuses is left out.
    // The families of the fonts added; nothing when the table is missing. TABLE is one of the
    // program's own names, never outside text.
    static QStringList loadFontTable(const std::shared_ptr<db::Sqlite>& database, const char* table);

    Q_INVOKABLE int buildNumber() const { return m_buildNumber; }
    Q_INVOKABLE QString buildDate() const { return m_buildDate; }
    double displayScale() const { return 1.0; }

    // The window whose title follows the open file (not owned; forgotten when destroyed).
    void setMainWindow(QObject* window) { m_mainWindow = window; }
    QObject* mainWindow() const { return m_mainWindow; }
    Q_INVOKABLE void setFileName(const QString& name);
    Q_INVOKABLE void setFileName(const QUrl& url);
    // Ends the process at once with status 0, after writing the settings and the log.
    Q_INVOKABLE void quit();

    // The update check's answers; unavailable until a reply names a newer build.
    const UpdateInfo& latestRelease() const { return m_latestRelease; }
    const UpdateInfo& latestBeta() const { return m_latestBeta; }
    // Sends the check to "https://" + host + "/dl/qv/qv.json" when the setting "updateHost" holds
    // a host; the constructor calls it once. Returns whether a request went out.
    bool sendUpdateCheck();
    // Reads a reply body (a JSON object) into the two answers; emits for each newer build.
    void applyUpdateReply(const QByteArray& body);

    // Tools.
    ToolDatabase* tools() { return &m_tools; }
    Q_INVOKABLE QStringList getAllMaterials() const;
    static qvTool defaultTool();
    static qvTool defaultVeeTool();
    qvTool lastTool() const;
    qvTool lastToolOrDefault() const { return lastTool(); }
    qvTool lastVeeTool() const;
    // V tools go to the V slot, every other tool to the other.
    void setLastTool(const qvTool& tool);
    // The user's own tools, read from "tools" at start-up; saveTools writes them back.
    std::vector<qvTool> toolList;
    Q_INVOKABLE void saveTools();

    // The rendering choice in the native store; usable before the application object exists.
    static bool openGlEs();
    static void setOpenGlEs(bool es);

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
    Parameter lastCutDepth() const;
    void setLastCutDepth(const Parameter& depth);
    double lastRectangleRadius() const;
    void setLastRectangleRadius(double radius);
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
    QString lastFont() const;
    void setLastFont(const QString& font);
    QString lastFolder() const;
    void setLastFolder(const QString& folder);
    QString lastImageFolder() const;
    void setLastImageFolder(const QString& folder);
    QString lastOutputFolder() const;
    void setLastOutputFolder(const QString& folder);
    QString lastImportFolder() const;
    void setLastImportFolder(const QString& folder);
    QString lastBackgroundFolder() const;
    void setLastBackgroundFolder(const QString& folder);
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
    bool highResolutionSimulation() const;
    void setHighResolutionSimulation(bool high);
    QString lastPostProcessor() const;
    void setLastPostProcessor(const QString& path);
    bool lastPostProcessorMetric() const;
    void setLastPostProcessorMetric(bool metric);

signals:
    void lastFolderChanged();
    void newVersionAvaiable(int revisionNumber, const QString& buildDate, const QString& url);
    void newBetaAvaiable(int revisionNumber, const QString& buildDate, const QString& url);
    // The update check's reply has been handled, whatever it held.
    void updateCheckDone();

private slots:
    void replyFinished(QNetworkReply* reply);

private:
    QuarvelApp(int buildNumber, const QString& buildDate);
    void setFolderSetting(const char* key, const QString& folder, bool notify);

    QNetworkAccessManager* m_network = nullptr;
    int m_buildNumber = 0;
    QString m_buildDate;
    QString m_dataFolder;
    QString m_resourcesFolder;
    QString m_updateHost;
    QSettings* m_settings = nullptr;
    ToolDatabase m_tools;
    mutable qvTool m_lastTool;
    mutable qvTool m_lastVeeTool;
    UpdateInfo m_latestRelease;
    UpdateInfo m_latestBeta;
    QPointer<QObject> m_mainWindow;
};
