#include "shell/QuarvelApp.h"

#include "base/db/sqlite.h"
#include "tools/ToolJson.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>

namespace {

QuarvelApp* g_instance = nullptr;

QString envFolder(const char* name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

qvTool toolFromSetting(const QSettings* settings, const char* key, const qvTool& slot)
{
    const QString text = settings->value(key).toString();
    if (text.isEmpty())
        return slot;
    const QJsonDocument json = QJsonDocument::fromJson(text.toUtf8());
    if (!json.isObject())
        return slot;
    return toolFromJson(json.object());
}

} // namespace

QuarvelApp* QuarvelApp::instance()
{
    if (!g_instance)
        g_instance = new QuarvelApp();
    return g_instance;
}

void QuarvelApp::resetInstance()
{
    delete g_instance;
    g_instance = nullptr;
}

QuarvelApp::QuarvelApp()
{
    m_dataFolder = envFolder("QUARVEL_DATA_DIR");
    if (m_dataFolder.isEmpty()) {
        const QStringList places = QStandardPaths::standardLocations(QStandardPaths::AppConfigLocation);
        m_dataFolder = places.isEmpty() ? QString() : places.first();
    }
    m_resourcesFolder = envFolder("QUARVEL_RESOURCES_DIR");
    if (m_resourcesFolder.isEmpty())
        m_resourcesFolder = QCoreApplication::applicationDirPath() + "/../share/quarvel/";
    else if (!m_resourcesFolder.endsWith('/'))
        m_resourcesFolder += '/';

    m_settings = new QSettings(dataFolder() + "/settings.ini", QSettings::IniFormat);
    for (const QString& folder :
         {fontsFolder(), postsFolder(), toolsFolder(), libraryFolder(), libraryCacheFolder()})
        QDir().mkpath(folder);
    m_tools.load({":/r/resources/tools/", toolsFolder()});
    m_lastTool = defaultTool();
    m_lastVeeTool = defaultVeeTool();
}

QuarvelApp::~QuarvelApp()
{
    delete m_settings;
}

QString QuarvelApp::dataFolder() const
{
    if (!m_dataFolder.isEmpty())
        QDir().mkpath(m_dataFolder);
    return m_dataFolder;
}

std::shared_ptr<db::Sqlite> QuarvelApp::openLibraryDatabase() const
{
    // A plain path, not a URI: "?", "#" or "%" in a folder name would change a URI's meaning.
    const QString path = QDir::cleanPath(m_resourcesFolder + "zerov.db");
    return db::Sqlite::create(QDir::toNativeSeparators(path).toStdString(), true);
}

QStringList QuarvelApp::getAllMaterials() const
{
    return m_tools.materials;
}

qvTool QuarvelApp::defaultTool()
{
    qvTool tool;
    tool.setName(QString("#102 1/8\" DEFAULT"));
    tool.setNumber(102);
    tool.setDiameter(3.175);
    tool.setOverallLength(38.1);
    tool.setAngle(0);
    tool.setCornerRadius(0);
    tool.setFlutes(2);
    tool.setLength(12.7);
    tool.setDisplayMm(false);
    tool.setType(qvTool::EndMill);
    tool.setSlotDepth(1.27);
    tool.setSlotFeedrate(254);
    tool.setSlotRpm(10000);
    tool.setPlungerate(203.2);
    tool.setFinishAllowance(2.54);
    tool.setSurfacingFeedrate(508);
    tool.setSurfacingRpm(10000);
    tool.setSurfacingStepover(20);
    tool.setReadOnly(true);
    return tool;
}

qvTool QuarvelApp::defaultVeeTool()
{
    qvTool tool = defaultTool();
    tool.setReadOnly(false);
    tool.setName(QString());
    tool.setNumber(301);
    tool.setDiameter(12.7);
    tool.setAngle(45);
    tool.setType(qvTool::Vee);
    tool.setReadOnly(true);
    return tool;
}

qvTool QuarvelApp::lastTool() const
{
    return toolFromSetting(m_settings, "lastTool", m_lastTool);
}

qvTool QuarvelApp::lastVeeTool() const
{
    return toolFromSetting(m_settings, "lastVeeTool", m_lastVeeTool);
}

void QuarvelApp::setLastTool(const qvTool& tool)
{
    const QString json = QString::fromUtf8(QJsonDocument(toolToJson(tool)).toJson(QJsonDocument::Compact));
    if (tool.type() == qvTool::Vee) {
        m_lastVeeTool = tool;
        m_settings->setValue("lastVeeTool", json);
    } else {
        m_lastTool = tool;
        m_settings->setValue("lastTool", json);
    }
}

QString QuarvelApp::lastMaterial() const
{
    return m_settings->value("lastMaterial").toString();
}

void QuarvelApp::setLastMaterial(const QString& material)
{
    m_settings->setValue("lastMaterial", material);
}

QString QuarvelApp::lastMachine() const
{
    return m_settings->value("lastMachine").toString();
}

void QuarvelApp::setLastMachine(const QString& machine)
{
    m_settings->setValue("lastMachine", machine);
}

QString QuarvelApp::lastMachineType() const
{
    const QString type = m_settings->value("lastMachineType").toString();
    if (!type.isEmpty())
        return type;
    const QString machine = lastMachine();
    const int blank = machine.indexOf(' ');
    return blank < 0 ? machine : machine.left(blank);
}

void QuarvelApp::setLastMachineType(const QString& type)
{
    m_settings->setValue("lastMachineType", type);
}

void QuarvelApp::lastFilter(QString& machine, QString& material) const
{
    machine = m_settings->value("lastFiltermachine").toString();
    material = m_settings->value("lastFilterMaterial").toString();
}

void QuarvelApp::setLastFilter(const QString& machine, const QString& material)
{
    m_settings->setValue("lastFiltermachine", machine);
    m_settings->setValue("lastFilterMaterial", material);
}

double QuarvelApp::lastThickness() const
{
    return std::max(0.1, m_settings->value("lastThickness", 25.4).toDouble());
}

void QuarvelApp::setLastThickness(double thickness)
{
    m_settings->setValue("lastThickness", std::max(0.1, thickness));
}

double QuarvelApp::lastWidth() const
{
    return std::max(25.0, m_settings->value("lastWidth", 203.2).toDouble());
}

void QuarvelApp::setLastWidth(double width)
{
    m_settings->setValue("lastWidth", std::max(25.0, width));
}

double QuarvelApp::lastHeight() const
{
    return std::max(25.0, m_settings->value("lastHeight", 203.2).toDouble());
}

void QuarvelApp::setLastHeight(double height)
{
    m_settings->setValue("lastHeight", std::max(25.0, height));
}

int QuarvelApp::lastModelResolution() const
{
    return m_settings->value("lastModelResolution", 0).toInt();
}

void QuarvelApp::setLastModelResolution(int resolution)
{
    m_settings->setValue("lastModelResolution", resolution);
}

double QuarvelApp::lastZeroZ() const
{
    return m_settings->value("lastZeroZ", 0.0).toDouble();
}

void QuarvelApp::setLastZeroZ(double z)
{
    m_settings->setValue("lastZeroZ", z);
}

std::pair<double, double> QuarvelApp::lastZeroXY() const
{
    return {m_settings->value("lastZeroX", 0.0).toDouble(), m_settings->value("lastZeroY", 0.0).toDouble()};
}

void QuarvelApp::setLastZeroXY(double x, double y)
{
    m_settings->setValue("lastZeroX", x);
    m_settings->setValue("lastZeroY", y);
}

double QuarvelApp::retractHeight() const
{
    return m_settings->value("retractHeight", 12.7).toDouble();
}

void QuarvelApp::setRetractHeight(double height)
{
    m_settings->setValue("retractHeight", height);
}

bool QuarvelApp::lastFileMM() const
{
    return m_settings->value("lastFileMM", false).toBool();
}

void QuarvelApp::setLastFileMM(bool metric)
{
    m_settings->setValue("lastFileMM", metric);
}

bool QuarvelApp::gridEnabled() const
{
    return m_settings->value("gridEnabled", true).toBool();
}

void QuarvelApp::setGridEnabled(bool enabled)
{
    m_settings->setValue("gridEnabled", enabled);
}

double QuarvelApp::gridSpacingMM() const
{
    return m_settings->value("gridSpacingMM", 6.0).toDouble();
}

void QuarvelApp::setGridSpacingMM(double spacing)
{
    m_settings->setValue("gridSpacingMM", spacing);
}

double QuarvelApp::gridSpacingInch() const
{
    return m_settings->value("gridSpacingInch", 6.35).toDouble();
}

void QuarvelApp::setGridSpacingInch(double spacing)
{
    m_settings->setValue("gridSpacingInch", spacing);
}
