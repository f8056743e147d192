#include "posts/PostJavaScript.h"

#include "base/Exception.h"
#include "base/dimension.h"
#include "base/logging.h"
#include "machining/Tool.h"

#include <QFile>
#include <QString>

#include <duktape.h>

#include <cmath>

namespace {

// A hidden symbol (leading 0xFF byte): scripts cannot see or change it.
const char kSelfKey[] = "\xFF"
                        "CPostJavaScript";
constexpr double kSameDiameterMM = 1e-8;

CPostJavaScript* self(duk_context* ctx)
{
    duk_push_global_object(ctx);
    duk_get_prop_string(ctx, -1, kSelfKey);
    auto* post = static_cast<CPostJavaScript*>(duk_get_pointer(ctx, -1));
    duk_pop_2(ctx);
    return post;
}

// Both host functions take any number of arguments and use the last one.
std::string lastArgument(duk_context* ctx)
{
    const duk_idx_t top = duk_get_top(ctx);
    if (top == 0)
        return {};
    return duk_safe_to_string(ctx, top - 1);
}

duk_ret_t hostWriteLn(duk_context* ctx)
{
    if (CPostJavaScript* post = self(ctx))
        post->writeLn(lastArgument(ctx));
    return 0;
}

duk_ret_t hostLog(duk_context* ctx)
{
    if (CPostJavaScript* post = self(ctx))
        post->log(lastArgument(ctx));
    return 0;
}

// Reached through protected calls only: a getter or setter the script put on a global, or on the
// stack of what it threw, may throw or be stopped, and an error outside protection ends the process.
duk_ret_t putGlobalValue(duk_context* ctx, void* name)
{
    duk_put_global_string(ctx, static_cast<const char*>(name));
    return 0;
}

duk_ret_t getGlobalValue(duk_context* ctx, void* name)
{
    duk_get_global_string(ctx, static_cast<const char*>(name));
    return 1;
}

duk_ret_t stackText(duk_context* ctx, void*)
{
    duk_get_prop_string(ctx, -1, "stack");
    duk_to_string(ctx, -1);
    return 1;
}

// What the error texts call the post: its file name.
std::string postName(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L"/\\");
    return QString::fromStdWString(slash == std::wstring::npos ? path : path.substr(slash + 1)).toStdString();
}

bool readFile(const std::wstring& path, std::string& text)
{
    if (!path.empty() && path[0] == L':') {
        QFile file(QString::fromStdWString(path));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return false;
        text = file.readAll().toStdString();
        return true;
    }
    const QByteArray utf8 = QString::fromStdWString(path).toUtf8();
    std::FILE* f = std::fopen(utf8.constData(), "r");
    if (!f)
        return false;
    text.clear();
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        text.append(buffer, n);
    // A folder opens but cannot be read: it must not pass for an empty script.
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    return !failed;
}

} // namespace

CPostJavaScript::CPostJavaScript()
{
    m_ctx = duk_create_heap(nullptr, nullptr, nullptr, m_limits.engineHook(), nullptr);
    if (!m_ctx)
        return;
    duk_push_c_function(m_ctx, hostWriteLn, DUK_VARARGS);
    duk_put_global_string(m_ctx, "writeLn");
    duk_push_c_function(m_ctx, hostLog, DUK_VARARGS);
    duk_put_global_string(m_ctx, "log");
    duk_push_global_object(m_ctx);
    duk_push_pointer(m_ctx, this);
    duk_put_prop_string(m_ctx, -2, kSelfKey);
    duk_pop(m_ctx);
}

CPostJavaScript::~CPostJavaScript()
{
    // A post that failed keeps its file open through Close; it is not to leak.
    if (m_file)
        std::fclose(m_file);
    if (m_ctx)
        duk_destroy_heap(m_ctx);
}

std::string CPostJavaScript::takeError()
{
    // Error objects carry their stack text; anything else thrown is shown as itself.
    std::string text;
    bool haveStack = false;
    if (duk_is_error(m_ctx, -1)) {
        duk_dup(m_ctx, -1);
        haveStack = duk_safe_call(m_ctx, stackText, nullptr, 1, 1) == 0;
        if (haveStack)
            text = duk_get_string(m_ctx, -1);
        duk_pop(m_ctx);
    }
    if (!haveStack)
        text = duk_safe_to_string(m_ctx, -1);
    duk_pop(m_ctx);
    return text;
}

bool CPostJavaScript::eval(const std::string& source, std::string& error)
{
    if (duk_peval_lstring(m_ctx, source.data(), source.size()) != 0) {
        error = takeError();
        return false;
    }
    duk_pop(m_ctx);
    return true;
}

bool CPostJavaScript::loadPost(const std::wstring& path)
{
    if (!m_ctx)
        return false;
    std::string source;
    if (!readFile(path, source))
        return false;
    m_errorText.clear();
    m_limits.clear();
    m_limits.setPostName(postName(path));
    m_limits.enter("the script's top level");
    std::string error;
    bool loaded = eval(source, error);
    if (loaded)
        readHeader();
    if (m_limits.stopped() != PostScriptLimits::Stop::None) {
        loaded = false;
        error = m_limits.message();
    }
    if (!loaded) {
        m_errorText = error;
        m_description = "Error Loading Post";
        m_notes = "ERROR: " + error;
        vx::LogError("CPostJavaScript Error: " + error);
        return false;
    }
    return true;
}

void CPostJavaScript::readHeader()
{
    const std::pair<const char*, std::string*> fields[] = {
        {"description", &m_description},
        {"notes", &m_notes},
        {"extension", &m_extension},
        {"vendor", &m_vendor},
    };
    for (const auto& [name, field] : fields) {
        m_limits.enterAccessor(name);
        if (duk_safe_call(m_ctx, getGlobalValue, const_cast<char*>(name), 0, 1) == 0 &&
            duk_is_string(m_ctx, -1))
            *field = duk_get_string(m_ctx, -1);
        duk_pop(m_ctx);
    }
}

void CPostJavaScript::Sanitise(std::string& text)
{
    for (char& c : text) {
        const unsigned char b = static_cast<unsigned char>(c);
        const bool keep = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
                          b == ' ' || b == '-' || b == '.' || b == ':';
        if (!keep)
            c = '.';
    }
}

void CPostJavaScript::setGlobalNumber(const char* name, double value)
{
    if (!m_ctx)
        return;
    duk_push_number(m_ctx, value);
    putGlobal(name);
}

void CPostJavaScript::setGlobalString(const char* name, const std::string& value)
{
    if (!m_ctx)
        return;
    duk_push_lstring(m_ctx, value.data(), value.size());
    putGlobal(name);
}

void CPostJavaScript::setGlobalBool(const char* name, bool value)
{
    if (!m_ctx)
        return;
    duk_push_boolean(m_ctx, value);
    putGlobal(name);
}

void CPostJavaScript::putGlobal(const char* name)
{
    m_limits.enterAccessor(name);
    if (duk_safe_call(m_ctx, putGlobalValue, const_cast<char*>(name), 1, 1) != 0) {
        const std::string error = takeError();
        if (!failIfStopped())
            m_errorText += "Cannot set the global " + std::string(name) + ": " + error + "\n";
        return;
    }
    duk_pop(m_ctx);
    failIfStopped();
}

bool CPostJavaScript::failIfStopped()
{
    if (m_limits.stopped() == PostScriptLimits::Stop::None)
        return false;
    const std::string message = m_limits.message();
    if (m_errorText.find(message) == std::string::npos) {
        m_errorText += message + "\n";
        vx::LogError("CPostJavaScript Error: " + message);
    }
    return true;
}

void CPostJavaScript::setBoxGlobals(const std::string& prefix, const Point& lo, const Point& hi)
{
    const std::pair<const char*, double> values[] = {{"MinX", lo.x}, {"MinY", lo.y}, {"MinZ", lo.z},
                                                     {"MaxX", hi.x}, {"MaxY", hi.y}, {"MaxZ", hi.z}};
    for (const auto& [suffix, value] : values)
        setGlobalNumber((prefix + suffix).c_str(), value);
}

void CPostJavaScript::setSourceFilename(std::string& text)
{
    Sanitise(text);
    setGlobalString("sourceFilename", text);
}

void CPostJavaScript::setStockGlobals(const Point& minimum, const Point& maximum)
{
    setBoxGlobals("stock", toMM(minimum), toMM(maximum));
}

void CPostJavaScript::SetHome(const Point&)
{
    if (!failed())
        vx::LogFixme(__LINE__, __FILE__, "Unimplemented CPostJavaScript::SetHome()");
}

double CPostJavaScript::toMM(double value) const
{
    return Dimension::ConvertUnits(static_cast<Dimension::Unit>(m_inputUnits), Dimension::MM, value);
}

Point CPostJavaScript::toMM(const Point& p) const
{
    return m_inputUnits == 1 ? p : p * 25.4;
}

void CPostJavaScript::write(const std::string& text)
{
    if (failed() || !m_outputOpen || text.empty() || text == "\n" || !m_limits.addOutput(text.size()))
        return;
    m_outputText += text;
    if (m_file)
        std::fputs(text.c_str(), m_file);
}

void CPostJavaScript::writeLn(const std::string& text)
{
    if (failed() || !m_outputOpen || text.empty() || text == "\n" || !m_limits.addOutput(text.size() + 1))
        return;
    if (m_file) {
        std::fputs(text.c_str(), m_file);
        std::fputc('\n', m_file);
    } else {
        m_outputText += text;
        m_outputText += '\n';
    }
}

void CPostJavaScript::log(const std::string& text)
{
    if (!m_outputOpen || text.empty() || text == "\n" || !m_limits.addOutput(text.size() + 1))
        return;
    m_logText += text;
    m_logText += '\n';
}

bool CPostJavaScript::call(const char* name, int argCount, const std::function<void()>& pushArgs)
{
    if (!m_ctx || failed())
        return false;
    // The lookup is protected too: the script may have put a getter there.
    m_limits.enter(name);
    duk_push_global_object(m_ctx);
    duk_push_string(m_ctx, name);
    pushArgs();
    if (duk_pcall_prop(m_ctx, -(argCount + 2), argCount) != 0) {
        const std::string error = takeError();
        duk_pop(m_ctx);
        if (!failIfStopped()) {
            m_errorText += error;
            m_errorText += '\n';
        }
        return false;
    }
    duk_pop_2(m_ctx);
    return !failIfStopped();
}

bool CPostJavaScript::callFunction(const char* name)
{
    return call(name, 0, [] {});
}

bool CPostJavaScript::callFunction(const char* name, const std::string& text)
{
    return call(name, 1, [&] { duk_push_lstring(m_ctx, text.data(), text.size()); });
}

bool CPostJavaScript::callFunction(const char* name, int value)
{
    return call(name, 1, [&] { duk_push_int(m_ctx, value); });
}

bool CPostJavaScript::callFunction(const char* name, double a, double b)
{
    return call(name, 2, [&] {
        duk_push_number(m_ctx, a);
        duk_push_number(m_ctx, b);
    });
}

bool CPostJavaScript::callFunction(const char* name, double a, double b, double c)
{
    return call(name, 3, [&] {
        duk_push_number(m_ctx, a);
        duk_push_number(m_ctx, b);
        duk_push_number(m_ctx, c);
    });
}

bool CPostJavaScript::callFunction(const char* name, double a, double b, double c, double d)
{
    return call(name, 4, [&] {
        duk_push_number(m_ctx, a);
        duk_push_number(m_ctx, b);
        duk_push_number(m_ctx, c);
        duk_push_number(m_ctx, d);
    });
}

void CPostJavaScript::Retract()
{
    if (!canStream())
        return;
    // Position and height are stored in millimetres already.
    m_position.z = m_retractHeight;
    callFunction("onLinear", m_position.x, m_position.y, m_retractHeight, m_feedRate);
}

void CPostJavaScript::Plunge(double z)
{
    if (!canStream())
        return;
    m_position.z = toMM(z);
    callFunction("onLinear", m_position.x, m_position.y, m_position.z, m_plungeRate);
}

void CPostJavaScript::Rapid(const Point& target)
{
    if (!canStream())
        return;
    m_position = toMM(target);
    callFunction("onRapid", m_position.x, m_position.y, m_position.z);
}

void CPostJavaScript::RapidXY(const Point& target)
{
    if (!canStream())
        return;
    const Point p = toMM(target);
    m_position.x = p.x;
    m_position.y = p.y;
    callFunction("onRapid", m_position.x, m_position.y);
}

void CPostJavaScript::RapidZ(double z)
{
    if (!canStream())
        return;
    m_position.z = toMM(z);
    callFunction("onRapid", m_position.x, m_position.y, m_position.z);
}

void CPostJavaScript::Linear(const Point& target)
{
    if (!canStream())
        return;
    m_position = toMM(target);
    callFunction("onLinear", m_position.x, m_position.y, m_position.z, m_feedRate);
}

void CPostJavaScript::ArcXY(const Point&, const Point&, const Point&, bool)
{
    if (!canStream())
        return;
    vx::LogFixme(__LINE__, __FILE__, "UNIMPLEMENTED");
}

void CPostJavaScript::SetPlungeRate(double rate)
{
    if (!failed())
        m_plungeRate = toMM(rate);
}

void CPostJavaScript::SetFeedrate(double rate)
{
    if (!failed())
        m_feedRate = toMM(rate);
}

void CPostJavaScript::SetRetractHeight(double z)
{
    if (!failed())
        m_retractHeight = toMM(z);
}

bool CPostJavaScript::SameTool(const std::shared_ptr<const CTool>& a, const std::shared_ptr<const CTool>& b)
{
    if (!a || !b)
        return false;
    if (a == b)
        return true;
    return a->GetToolNumber() == b->GetToolNumber() &&
           std::fabs(a->GetDiameterMM() - b->GetDiameterMM()) <= kSameDiameterMM;
}

bool CPostJavaScript::SetTool(std::shared_ptr<const CTool> tool)
{
    if (!tool || !canStream())
        return false;
    const bool same = SameTool(m_previousTool, tool);
    setGlobalNumber("toolNumber", tool->GetToolNumber());
    setGlobalNumber("toolDiameter", tool->GetDiameterMM());
    setGlobalNumber("toolFluteLength", tool->GetFluteLengthMM());
    setGlobalNumber("toolCornerRadius", tool->GetCornerRadiusMM());
    setGlobalNumber("toolAngle", tool->GetTaperAngle());
    setGlobalString("toolDescription",
                    QString::fromStdWString(tool->GetDescription()).toUtf8().toStdString());
    setGlobalBool("forceToolChange", !same);
    m_previousTool = tool;
    callFunction("onSection");
    callFunction("onSpindleSpeed", tool->GetRpm());
    return true;
}

bool CPostJavaScript::Comment(const char* text)
{
    if (!canStream() || !text)
        return false;
    std::string clean = text;
    Sanitise(clean);
    if (!clean.empty())
        callFunction("onComment", clean);
    return true;
}

void CPostJavaScript::SetBounds(const Point& minimum, const Point& maximum)
{
    if (failed())
        return;
    setBoxGlobals("bounds", toMM(minimum), toMM(maximum));
}

bool CPostJavaScript::SetStock(const vx::Transform3d&, std::shared_ptr<const CStock>)
{
    // The stock type has no geometry in the core yet; the writer passes the box through
    // setStockGlobals instead.
    return !failed();
}

bool CPostJavaScript::Begin()
{
    if (!canStream())
        return false;
    callFunction("onOpen");
    return true;
}

void CPostJavaScript::Reset()
{
    m_file = nullptr;
    m_outputOpen = true;
    m_outputText.clear();
    m_logText.clear();
    m_limits.resetOutput();
    m_outputPath.clear();
    m_outputFolder.clear();
    setGlobalBool("outputMetric", m_outputUnits == 1);
}

bool CPostJavaScript::OpenOutput(const std::wstring& path)
{
    Reset();
    m_outputPath = path;
    const size_t slash = path.rfind(L'\\');
    m_outputFolder = slash == std::wstring::npos ? path : path.substr(0, slash + 1);
    m_file = std::fopen(QString::fromStdWString(path).toUtf8().constData(), "w");
    m_outputOpen = m_file != nullptr;
    return m_outputOpen;
}

bool CPostJavaScript::Close()
{
    if (failed())
        return false;
    if (m_outputOpen && m_ctx) {
        std::string error;
        m_limits.enter("onClose");
        bool ok = eval("onClose()", error);
        if (m_file) {
            std::fclose(m_file);
            m_file = nullptr;
        }
        if (ok && m_limits.stopped() == PostScriptLimits::Stop::None) {
            m_limits.enter("onTerminate");
            ok = eval("onTerminate()", error);
        }
        if (m_limits.stopped() != PostScriptLimits::Stop::None) {
            ok = false;
            error = m_limits.message();
        }
        if (!ok) {
            m_errorText += error;
            vx::LogError("CPostJavaScript Error: " + error);
        }
    }
    m_outputOpen = false;
    m_file = nullptr;
    vx::LogInfo("CPostJavaScript LOG:");
    vx::LogInfo(m_logText);
    return !failed();
}
