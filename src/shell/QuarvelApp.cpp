/*
 * A single object, made on first use, holds the program's persistent state; the getters and
 * setters further down read and write keys of its settings.ini. The constructor settles the
 * folders first, because the settings file, the stored tools and the update host are found through
 * them. The update check then runs asynchronously, from sendUpdateCheck through replyFinished to
 * applyUpdateReply, which reports by signals. The last-used tools also have a copy in memory,
 * which answers when the stored text is missing or unreadable. The rendering choice lives apart,
 * in a native store that needs no object.
 */
#include "shell/QuarvelApp.h"

#include "base/db/sqlite.h"
#include "base/logging.h"
#include "cad2d/Parameter.h"
#include "cad2d/text/FontCatalog.h"
#include "tools/ToolJson.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSettings>
#include <QSslConfiguration>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

namespace {

// Owned here: instance() fills it and resetInstance() deletes it. Pointers got from instance()
// dangle after a reset.
QuarvelApp* g_instance = nullptr;

// An unset variable and an empty one both give an empty string, which the constructor takes as
// "not named".
QString envFolder(const char* name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

// A stored tool replaces the slot; anything else leaves the slot as it was.
qvTool toolFromSetting(const QSettings* settings, const char* key, qvTool& slot)
{
    // The stored text must pass three tests before the slot changes: the key exists, the text
    // parses to a JSON object, and the tool's numbers are finite. The slot is written through the
    // reference, so a good value also becomes the answer for later calls that fail a test.
    if (settings->contains(key)) {
        const QJsonDocument json = QJsonDocument::fromJson(settings->value(key).toString().toUtf8());
        if (json.isObject()) {
            const qvTool stored = toolFromJson(json.object());
            if (toolNumbersFinite(stored))
                slot = stored;
        }
    }
    return slot;
}

// A whole JSON number that fits an int; anything else counts as 0.
int wholeNumber(const QJsonValue& value)
{
    if (!value.isDouble())
        return 0;
    // The range is tested before the cast, since converting an out-of-range double to int is
    // undefined. So 843.0 gives 843, while 843.5 and 1e300 give 0.
    const double number = value.toDouble();
    if (!std::isfinite(number) || number != std::floor(number) || number < std::numeric_limits<int>::min() ||
        number > std::numeric_limits<int>::max())
        return 0;
    return static_cast<int>(number);
}

// An announced build: a newer revision and a plain date; anything else is refused.
bool readBuild(const QJsonObject& reply, const QString& revisionKey, const QString& dateKey, int current,
               UpdateInfo& info)
{
    // The pattern ends in \z because "$" would also accept a newline after the last digit. It
    // checks the shape only, not whether the day exists in the calendar.
    static const QRegularExpression date(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}\\z"));
    const int revision = wholeNumber(reply.value(revisionKey));
    // A missing or malformed revision arrives as 0 and is refused here, just like an old one. With
    // build 842 running, 842 is refused and 843 goes on.
    if (revision <= current)
        return false;
    const QString buildDate = reply.value(dateKey).toString();
    if (!date.match(buildDate).hasMatch()) {
        vx::LogInfo("Update check: build date refused");
        return false;
    }
    // The result is filled in only after both checks, so a refused build leaves it untouched.
    info.revision = revision;
    info.buildDate = buildDate;
    info.available = true;
    return true;
}

// Named here, not by the application object: it is read before that object exists.
std::unique_ptr<QSettings> nativeStore()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("Brennick"), QStringLiteral("Quarvel"));
}

} // namespace

QuarvelApp* QuarvelApp::instance()
{
    // g_instance is set only once the constructor has returned. Code that runs inside the
    // constructor must therefore not call instance(), or it would start building a second object.
    if (!g_instance)
        g_instance = new QuarvelApp(kBuildNumber, QString::fromLatin1(kBuildDate));
    return g_instance;
}

// Deleting a null pointer does nothing, so a reset without an instance is harmless. Clearing the
// pointer is what lets the next instance() build a new object, which reads the environment
// variables again.
void QuarvelApp::resetInstance()
{
    delete g_instance;
    g_instance = nullptr;
}

QuarvelApp::QuarvelApp(int buildNumber, const QString& buildDate)
    : m_network(new QNetworkAccessManager(this)), m_buildNumber(buildNumber), m_buildDate(buildDate)
{
    // The data folder is chosen in three steps: the environment variable, Qt's first configuration
    // location, then the fallback under the home folder. It must be settled before the settings
    // file is opened below.
    m_dataFolder = envFolder("QUARVEL_DATA_DIR");
    if (m_dataFolder.isEmpty()) {
        const QStringList places = QStandardPaths::standardLocations(QStandardPaths::AppConfigLocation);
        m_dataFolder = places.isEmpty() ? QString() : places.first();
    }
    if (m_dataFolder.isEmpty())
        m_dataFolder = fallbackDataFolder(QDir::homePath());
    m_resourcesFolder = envFolder("QUARVEL_RESOURCES_DIR");
    if (m_resourcesFolder.isEmpty())
        m_resourcesFolder = QCoreApplication::applicationDirPath() + "/../share/quarvel/";
    else if (!m_resourcesFolder.endsWith('/'))
        m_resourcesFolder += '/';

    // dataFolder() creates the folder before the settings file is placed in it. The object gets no
    // parent, so the destructor has to delete it.
    m_settings = new QSettings(dataFolder() + "/settings.ini", QSettings::IniFormat);
    for (const QString& folder :
         {fontsFolder(), postsFolder(), toolsFolder(), libraryFolder(), libraryCacheFolder()})
        QDir().mkpath(folder);
    // The font catalogue looks here too; it is filled by its first use, which comes later.
    setApplicationFontsFolder(fontsFolder());

    // Entries that are not objects, have a number of 0 or less, or hold a non-finite value are
    // passed over. saveTools writes the list back whole, so a passed-over entry leaves the setting
    // at the next save.
    const QJsonDocument tools = QJsonDocument::fromJson(m_settings->value("tools").toByteArray());
    if (tools.isArray()) {
        for (const QJsonValue& value : tools.array()) {
            if (!value.isObject())
                continue;
            qvTool tool = toolFromJson(value.toObject());
            if (tool.number() > 0 && toolNumbersFinite(tool))
                toolList.push_back(tool);
        }
    }

    // The host has to be read before the check is sent, and it is kept because applyUpdateReply
    // builds the download link from it. The reply is handled from the event loop, so its signals
    // come after the constructor is done.
    m_updateHost = m_settings->value("updateHost").toString().trimmed();
    sendUpdateCheck();
    m_tools.load({":/r/resources/tools/", toolsFolder()});
    // The built-in tools fill both slots first, so lastTool and lastVeeTool have an answer even
    // when nothing usable is stored.
    m_lastTool = defaultTool();
    m_lastVeeTool = defaultVeeTool();
    loadFonts();
}

QuarvelApp::~QuarvelApp()
{
    // Deleting the settings writes pending changes to the file. The network manager is a child
    // object and is deleted by the QObject base.
    delete m_settings;
}

QString QuarvelApp::fallbackDataFolder(const QString& home)
{
    // Qt reports the root folder as home when HOME is unset, so both an empty path and the root
    // move to a folder under the temporary path, with USER in its name to keep users apart. A home
    // of "/home/ann" stays as the base.
    QString base = QDir::cleanPath(home);
    if (base.isEmpty() || QDir(base).isRoot())
        base = QDir::cleanPath(QDir::tempPath()) + "/quarvel-" + QString::fromLocal8Bit(qgetenv("USER"));
    return base + "/.config/Brennick/Quarvel";
}

void QuarvelApp::loadFonts()
{
    // Fonts need the GUI application; headless tools and tests run without one.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    // The database is opened for this call alone and handed to both loads; a failed open just
    // means no extra fonts.
    const std::shared_ptr<db::Sqlite> library = openLibraryDatabase();
    if (!library || !library->isOpen())
        return;
    loadFontTable(library, "basicfonts");
    loadFontTable(library, "fonts");
}

QStringList QuarvelApp::loadFontTable(const std::shared_ptr<db::Sqlite>& database, const char* table)
{
    QStringList families;
    // Testing for the table first keeps prepare from being given a statement on a table that does
    // not exist.
    if (!database || !database->isOpen() || !table || !database->tableExists(std::string(table)))
        return families;
    // SQL cannot bind a table name as a parameter, so it is joined into the text; this is why only
    // the program's own names may be passed.
    const auto query = database->prepare(std::string("SELECT name, data FROM ") + table + ";");
    while (query->step()) {
        // Column 1 is the blob, counted from 0. The QByteArray takes its own copy of the bytes, so
        // the font does not depend on this string, which ends with each pass.
        const std::string data = query->columnBlobString(1);
        const int id =
            QFontDatabase::addApplicationFontFromData(QByteArray(data.data(), static_cast<int>(data.size())));
        // Qt answers -1 for data it cannot use. One blob can add several families, and a family
        // found in two blobs is listed twice.
        if (id >= 0)
            families << QFontDatabase::applicationFontFamilies(id);
    }
    return families;
}

void QuarvelApp::setFileName(const QString& name)
{
    // The pointer becomes null by itself when the window is destroyed, so a late call ends here.
    if (!m_mainWindow)
        return;
    const QString title = name.isEmpty() ? QStringLiteral("Quarvel") : QStringLiteral("Quarvel - ") + name;
    m_mainWindow->setProperty("windowTitle", title);
}

void QuarvelApp::setFileName(const QUrl& url)
{
    // A URL that is not a local file gives an empty path, and the title is then the bare program
    // name.
    setFileName(url.toLocalFile());
}

void QuarvelApp::quit()
{
    // _Exit runs no destructors and no exit handlers, so the settings and the log have to be
    // finished by hand before it.
    m_settings->sync();
    vx::StopProgramLog();
    std::_Exit(0);
}

bool QuarvelApp::sendUpdateCheck()
{
    // When this method returns false no request exists, and updateCheckDone will not follow.
    if (m_updateHost.isEmpty())
        return false;
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setAuthority(m_updateHost, QUrl::StrictMode);
    url.setPath(QStringLiteral("/dl/qv/qv.json"));
    // Only a host and a port: a path, query or user part in the setting would change the address.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() ||
        url.authority() != m_updateHost.toLower()) {
        vx::LogInfo("Update check: no usable host");
        return false;
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("Accept", "application/json");
    // A redirect is not followed, so the request stays with the host named in the setting.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    request.setSslConfiguration(tls);

    QNetworkReply* reply = m_network->get(request);
    // abort() makes the reply finish with an error, so an oversized download still reaches
    // replyFinished and updateCheckDone.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMaxUpdateReply)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { replyFinished(reply); });
    return true;
}

void QuarvelApp::replyFinished(QNetworkReply* reply)
{
    // The reply is still emitting its signal here, so it may not be deleted directly; deleteLater
    // keeps it readable until control is back in the event loop.
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        vx::LogInfo("Update check failed: " + reply->errorString().toStdString());
    } else {
        // Reading one byte past the limit tells a body of exactly 65536 bytes, which is accepted,
        // from a longer one, which is refused.
        const QByteArray body = reply->read(kMaxUpdateReply + 1);
        if (body.size() <= kMaxUpdateReply)
            applyUpdateReply(body);
        else
            vx::LogInfo("Update check: reply too large");
    }
    emit updateCheckDone();
}

void QuarvelApp::applyUpdateReply(const QByteArray& body)
{
    // Text that is not a JSON object becomes an empty object, whose missing revisions count as 0,
    // so nothing is announced.
    const QJsonObject reply = QJsonDocument::fromJson(body).object();
    const QString platform = QStringLiteral("osx");
    const QString download = QStringLiteral("https://") + m_updateHost + QStringLiteral("/quarvel/download/");
    UpdateInfo release;
    // Release and beta are judged separately: one may be refused while the other is announced, and
    // a refused one leaves its earlier answer in place. The link comes from the configured host,
    // not from the reply.
    if (readBuild(reply, "revision_" + platform, "builddate_" + platform, m_buildNumber, release)) {
        release.downloadLink = download;
        m_latestRelease = release;
        emit newVersionAvaiable(release.revision, release.buildDate, release.downloadLink);
    }
    UpdateInfo beta;
    if (readBuild(reply, "beta_revision_" + platform, "beta_builddate_" + platform, m_buildNumber, beta)) {
        beta.downloadLink = download;
        m_latestBeta = beta;
        emit newBetaAvaiable(beta.revision, beta.buildDate, beta.downloadLink);
    }
}

bool QuarvelApp::openGlEs()
{
    return nativeStore()->value("openGlEs", false).toBool();
}

void QuarvelApp::setOpenGlEs(bool es)
{
    // The temporary store is destroyed at the end of the statement, which writes the value out.
    nativeStore()->setValue("openGlEs", es);
}

void QuarvelApp::saveTools()
{
    QJsonArray array;
    for (const qvTool& tool : toolList) {
        // Read-only tools such as the built-in defaults are left out, so only editable ones come
        // back at the next start.
        if (!tool.readOnly())
            array.append(toolToJson(tool));
    }
    m_settings->setValue("tools", QJsonDocument(array).toJson(QJsonDocument::Indented));
}

QString QuarvelApp::dataFolder() const
{
    // The folder is made again on each call, so one removed during the run reappears when a path
    // is next asked for.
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
    tool.setName(QString("#226 1/8\" DEFAULT"));
    tool.setNumber(226);
    // Lengths are in millimetres: the 1/8 inch of the name is 25.4 / 8 = 3.175.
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
    // The copy arrives read-only, so the flag is lifted while the fields change and set again at
    // the end. Values not set here, such as the feed rates, stay those of the end mill.
    tool.setReadOnly(false);
    tool.setName(QString());
    tool.setNumber(509);
    tool.setDiameter(12.7);
    tool.setAngle(45);
    tool.setType(qvTool::Vee);
    tool.setReadOnly(true);
    return tool;
}

qvTool QuarvelApp::lastTool() const
{
    // The setting is read afresh on each call and may overwrite the slot, which is why the slot is
    // mutable in a const method.
    return toolFromSetting(m_settings, "lastTool", m_lastTool);
}

qvTool QuarvelApp::lastVeeTool() const
{
    return toolFromSetting(m_settings, "lastVeeTool", m_lastVeeTool);
}

void QuarvelApp::setLastTool(const qvTool& tool)
{
    const QString json = QString::fromUtf8(QJsonDocument(toolToJson(tool)).toJson(QJsonDocument::Compact));
    // The type alone picks the slot, and memory and setting are updated together so that both give
    // the same tool.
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

void QuarvelApp::setFolderSetting(const char* key, const QString& folder, bool notify)
{
    m_settings->setValue(key, folder);
    // The signal goes out even when the folder is the same as before; the background folder is the
    // one caller that asks for none.
    if (notify)
        emit lastFolderChanged();
}

Parameter QuarvelApp::lastCutDepth() const
{
    // The depth is kept as the parameter's own text, not as a number, so it comes back as it was
    // written.
    return Parameter(m_settings->value("lastCutDepth", "2.54").toString().toStdString());
}

void QuarvelApp::setLastCutDepth(const Parameter& depth)
{
    m_settings->setValue("lastCutDepth", QString::fromStdString(depth.getString()));
}

double QuarvelApp::lastRectangleRadius() const
{
    return m_settings->value("lastRectangleRadius", 6.35).toDouble();
}

void QuarvelApp::setLastRectangleRadius(double radius)
{
    // The sign is dropped on the way in: -6.35 is stored as 6.35.
    m_settings->setValue("lastRectangleRadius", std::fabs(radius));
}

QString QuarvelApp::lastFont() const
{
    return m_settings->value("lastFont", "Helvetica").toString();
}

void QuarvelApp::setLastFont(const QString& font)
{
    m_settings->setValue("lastFont", font);
}

QString QuarvelApp::lastFolder() const
{
    return m_settings->value("lastFolder").toString();
}

void QuarvelApp::setLastFolder(const QString& folder)
{
    setFolderSetting("lastFolder", folder, true);
}

QString QuarvelApp::lastImageFolder() const
{
    return m_settings->value("lastImageFolder").toString();
}

void QuarvelApp::setLastImageFolder(const QString& folder)
{
    setFolderSetting("lastImageFolder", folder, true);
}

QString QuarvelApp::lastOutputFolder() const
{
    return m_settings->value("lastOutputFolder").toString();
}

void QuarvelApp::setLastOutputFolder(const QString& folder)
{
    setFolderSetting("lastOutputFolder", folder, true);
}

QString QuarvelApp::lastImportFolder() const
{
    return m_settings->value("lastImportFolder").toString();
}

void QuarvelApp::setLastImportFolder(const QString& folder)
{
    setFolderSetting("lastImportFolder", folder, true);
}

QString QuarvelApp::lastBackgroundFolder() const
{
    return m_settings->value("lastBackgroundFolder").toString();
}

void QuarvelApp::setLastBackgroundFolder(const QString& folder)
{
    setFolderSetting("lastBackgroundFolder", folder, false);
}

bool QuarvelApp::highResolutionSimulation() const
{
    return m_settings->value("highResolutionSimulation", true).toBool();
}

void QuarvelApp::setHighResolutionSimulation(bool high)
{
    m_settings->setValue("highResolutionSimulation", high);
}

QString QuarvelApp::lastPostProcessor() const
{
    return m_settings->value("lastPostProcessor").toString();
}

void QuarvelApp::setLastPostProcessor(const QString& path)
{
    m_settings->setValue("lastPostProcessor", path);
}

bool QuarvelApp::lastPostProcessorMetric() const
{
    return m_settings->value("lastPostProcessorMetric", true).toBool();
}

void QuarvelApp::setLastPostProcessorMetric(bool metric)
{
    m_settings->setValue("lastPostProcessorMetric", metric);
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
    // A type set explicitly wins. Otherwise "Router 3018" gives "Router", and a machine text
    // without a blank is used whole.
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
    // The key's lower-case "machine" must match the one in setLastFilter; changing the spelling
    // would lose values already stored.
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
    // The limit is applied on reading as well, because the file may hold a smaller value. With 0.1
    // as the first argument, std::max also returns 0.1 for a NaN.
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
    // The two coordinates are separate keys, so each falls back to 0 on its own.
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
    // The default is a quarter inch in millimetres: 25.4 / 4 = 6.35.
    return m_settings->value("gridSpacingInch", 6.35).toDouble();
}

void QuarvelApp::setGridSpacingInch(double spacing)
{
    m_settings->setValue("gridSpacingInch", spacing);
}
