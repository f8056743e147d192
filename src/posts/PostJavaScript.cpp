#include "posts/PostJavaScript.h"

#include "base/Exception.h"
#include "base/dimension.h"
#include "base/logging.h"
#include "machining/Tool.h"

#include <QFile>
#include <QString>

#include <duktape.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

constexpr double kSameDiameterMM = 1e-8;

// The heap's user data is the limits' hook, which carries the post: writeLn runs for every line,
// and a property lookup there cost as much as the append.
CPostJavaScript* self(duk_context* ctx)
{
    duk_memory_functions functions;
    duk_get_memory_functions(ctx, &functions);
    return functions.udata ? static_cast<CPostJavaScript*>(PostScriptLimits::hostOf(functions.udata))
                           : nullptr;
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
    CPostJavaScript* post = self(ctx);
    const duk_idx_t top = duk_get_top(ctx);
    if (!post || top == 0)
        return 0;
    // Straight from the engine's string, no copy per line; a line ends at a NUL byte as ever.
    duk_size_t size = 0;
    const bool plain = duk_is_string(ctx, top - 1) && !duk_is_symbol(ctx, top - 1);
    const char* text =
        plain ? duk_get_lstring(ctx, top - 1, &size) : duk_safe_to_lstring(ctx, top - 1, &size);
    post->writeLn(std::string_view(text, ::strnlen(text, size)));
    return 0;
}

// Number.prototype.toFixed and parseFloat do their arithmetic on big integers in this engine, and
// a post calls them for every word of every move. The common cases below give the same results
// without that; every other case goes to the engine's own function, kept on the replacement under
// a hidden key.
const char kOriginalKey[] = "\xFF"
                            "original";

duk_ret_t callOriginal(duk_context* ctx, bool method)
{
    const duk_idx_t argCount = duk_get_top(ctx);
    duk_push_current_function(ctx);
    duk_get_prop_literal(ctx, -1, kOriginalKey);
    duk_remove(ctx, -2);
    if (method)
        duk_push_this(ctx);
    for (duk_idx_t i = 0; i < argCount; ++i)
        duk_dup(ctx, i);
    if (method)
        duk_call_method(ctx, argCount);
    else
        duk_call(ctx, argCount);
    return 1;
}

// x.toFixed(digits) for a finite non-zero x below 1e15 and 0 to 12 digits: the integer n closest to
// x * 10^digits, the larger one on a tie, worked out exactly from the binary value. Values that
// round to zero go to the engine (their sign is its business). Writes into `out` (48 bytes) and
// returns the length, 0 for the engine's cases.
std::size_t fixedDigits(double x, int digits, char* out)
{
    if (!std::isfinite(x) || x == 0.0 || std::fabs(x) >= 1e15 || digits < 0 || digits > 12)
        return 0;
    using Wide = unsigned __int128;
    std::uint64_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    const int biased = static_cast<int>((bits >> 52) & 0x7ffu);
    if (biased == 0)
        return 0; // subnormal: rounds to zero at any digits here
    const std::uint64_t m = (bits & ((std::uint64_t(1) << 52) - 1)) | (std::uint64_t(1) << 52);
    const int exponent = biased - 1075; // |x| = m * 2^exponent exactly
    static constexpr std::uint64_t kPowers[] = {
        1,        10,        100,        1000,        10000,        100000,       1000000,
        10000000, 100000000, 1000000000, 10000000000, 100000000000, 1000000000000};
    const Wide scaled = Wide(m) * kPowers[digits]; // below 2^53 * 10^12 < 2^93
    Wide n = 0;
    if (exponent >= 0) {
        n = scaled << exponent; // |x| < 1e15 keeps exponent small
    } else if (-exponent < 100) {
        const int k = -exponent;
        const Wide rest = scaled & ((Wide(1) << k) - 1);
        n = (scaled >> k) + (rest >= (Wide(1) << (k - 1)) ? 1u : 0u);
    }
    if (n == 0)
        return 0;
    char reversed[48];
    int length = 0;
    if ((n >> 64) == 0) {
        // The usual case: a division by ten in 64 bits is a multiplication, in 128 a library call.
        for (auto v = static_cast<std::uint64_t>(n); v != 0; v /= 10u)
            reversed[length++] = static_cast<char>('0' + static_cast<int>(v % 10u));
    } else {
        for (; n != 0; n /= 10u)
            reversed[length++] = static_cast<char>('0' + static_cast<int>(n % 10u));
    }
    while (length <= digits)
        reversed[length++] = '0';
    std::size_t size = 0;
    if (x < 0)
        out[size++] = '-';
    for (int i = length - 1; i >= 0; --i) {
        out[size++] = reversed[i];
        if (i == digits && digits > 0)
            out[size++] = '.';
    }
    return size;
}

duk_ret_t fastToFixed(duk_context* ctx)
{
    duk_push_this(ctx);
    const bool plain = duk_is_number(ctx, -1) && (duk_is_undefined(ctx, 0) || duk_is_number(ctx, 0));
    if (plain) {
        const double x = duk_get_number(ctx, -1);
        const double d = duk_is_undefined(ctx, 0) ? 0.0 : duk_get_number(ctx, 0);
        char text[48];
        if (d >= 0.0 && d <= 12.0 && d == std::floor(d)) {
            if (const std::size_t size = fixedDigits(x, static_cast<int>(d), text)) {
                duk_push_lstring(ctx, text, size);
                return 1;
            }
        }
    }
    duk_pop(ctx);
    return callOriginal(ctx, true);
}

// parseFloat of a short plain decimal text (an optional minus, digits, optionally a point and
// digits, nothing else), which is what toFixed writes; the result is correctly rounded, as the
// engine's.
duk_ret_t fastParseFloat(duk_context* ctx)
{
    if (duk_get_top(ctx) >= 1 && duk_is_string(ctx, 0)) {
        duk_size_t size = 0;
        const char* text = duk_get_lstring(ctx, 0, &size);
        const char* end = text + size;
        const bool negative = size > 0 && *text == '-';
        const char* p = text + (negative ? 1 : 0);
        // One pass: the digits as an integer, how many are significant, how many after the point.
        std::uint64_t mantissa = 0;
        int significant = 0, whole = 0, fraction = 0, wholeDigits = 0;
        for (; p < end && *p >= '0' && *p <= '9'; ++p, ++wholeDigits) {
            mantissa = mantissa * 10u + static_cast<unsigned>(*p - '0');
            if (significant > 0 || *p != '0') {
                ++significant;
                ++whole;
            }
            if (significant > 15)
                break;
        }
        bool plain = wholeDigits > 0 && size <= 40 && significant <= 15;
        if (plain && p < end && *p == '.') {
            ++p;
            for (; p < end && *p >= '0' && *p <= '9'; ++p, ++fraction) {
                mantissa = mantissa * 10u + static_cast<unsigned>(*p - '0');
                if (significant > 0 || *p != '0')
                    ++significant;
                if (significant > 15)
                    break;
            }
            plain = fraction > 0;
        }
        // At most 15 significant digits below 10^15: such a text is never exactly halfway between
        // two doubles, where the engine's reader and a correctly rounding one would differ. Then
        // the digits are an exact integer below 2^53 and a power of ten up to 10^22 is exact too,
        // so one division rounds correctly.
        plain = plain && significant <= 15 && whole <= 15 && p == end;
        if (plain) {
            static constexpr double kTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                               1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                               1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
            double value = 0.0;
            bool done = false;
            if (fraction <= 22) {
                value = static_cast<double>(mantissa) / kTens[fraction];
                value = negative ? -value : value;
                done = true;
            } else {
                const auto [stop, error] = std::from_chars(text, end, value, std::chars_format::fixed);
                done = error == std::errc() && stop == end;
            }
            if (done) {
                duk_push_number(ctx, value);
                return 1;
            }
        }
    }
    return callOriginal(ctx, false);
}

// Puts `replacement` in place of the function at `holder`.`name`, keeping the original on it.
void replaceBuiltin(duk_context* ctx, duk_idx_t holder, const char* name, duk_c_function replacement,
                    duk_idx_t argCount)
{
    holder = duk_normalize_index(ctx, holder);
    duk_push_c_function(ctx, replacement, argCount);
    duk_get_prop_string(ctx, holder, name);
    duk_put_prop_literal(ctx, -2, kOriginalKey);
    duk_push_string(ctx, "name");
    duk_push_string(ctx, name);
    duk_def_prop(ctx, -3,
                 DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_CLEAR_WRITABLE | DUK_DEFPROP_CLEAR_ENUMERABLE |
                     DUK_DEFPROP_SET_CONFIGURABLE | DUK_DEFPROP_FORCE);
    duk_put_prop_string(ctx, holder, name);
}

void installFastNumbers(duk_context* ctx)
{
    duk_push_global_object(ctx);
    duk_get_prop_string(ctx, -1, "Number");
    duk_get_prop_string(ctx, -1, "prototype");
    replaceBuiltin(ctx, -1, "toFixed", fastToFixed, 1);
    duk_pop(ctx);
    // Where Number.parseFloat exists it is the global function itself, and stays so.
    duk_get_prop_string(ctx, -1, "parseFloat");
    duk_get_prop_string(ctx, -3, "parseFloat");
    const bool shared = duk_is_function(ctx, -1) && duk_strict_equals(ctx, -1, -2);
    duk_pop_2(ctx);
    replaceBuiltin(ctx, -2, "parseFloat", fastParseFloat, 1);
    if (shared) {
        duk_get_prop_string(ctx, -2, "parseFloat");
        duk_put_prop_string(ctx, -2, "parseFloat");
    }
    duk_pop_2(ctx);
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

// The G-code of a large job runs to hundreds of megabytes, written into fresh memory, where every
// 4 KB page costs the kernel a fault: on a loaded machine the faults of a doubling string took as
// long as a tenth of the script's run. The text moves into a buffer eight times larger instead
// (untouched pages cost nothing), which the kernel may back with 2 MB pages.
void growText(std::string& text, std::size_t size)
{
    constexpr std::size_t kFirst = 64 * 1024, kEightfoldBelow = std::size_t(64) << 20;
    const std::size_t capacity = text.capacity();
    std::size_t next = std::max(kFirst, capacity < kEightfoldBelow ? capacity * 8 : capacity * 2);
    next = std::max(next, size);
    std::string grown;
    grown.reserve(next);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(grown.data());
    const std::uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t last = (begin + grown.capacity()) & ~(kHuge - 1);
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE); // advice only
#endif
    grown.append(text);
    text.swap(grown);
}

} // namespace

CPostJavaScript::CPostJavaScript()
{
    static_assert(std::is_same_v<duk_size_t, std::size_t>, "the memory functions take the engine's size");
    m_limits.setHost(this);
    m_ctx =
        duk_create_heap(&engineAllocate, &engineReallocate, &engineRelease, m_limits.engineHook(), nullptr);
    if (!m_ctx)
        return;
    duk_push_c_function(m_ctx, hostWriteLn, DUK_VARARGS);
    duk_put_global_string(m_ctx, "writeLn");
    duk_push_c_function(m_ctx, hostLog, DUK_VARARGS);
    duk_put_global_string(m_ctx, "log");
    installFastNumbers(m_ctx);
}

CPostJavaScript::~CPostJavaScript()
{
    // A post that failed keeps its file open through Close; it is not to leak.
    if (m_file)
        std::fclose(m_file);
    if (m_ctx)
        duk_destroy_heap(m_ctx);
}

void* CPostJavaScript::engineAllocate(void* hook, std::size_t size)
{
    return static_cast<CPostJavaScript*>(PostScriptLimits::hostOf(hook))->m_heap.allocate(size);
}

void* CPostJavaScript::engineReallocate(void* hook, void* block, std::size_t size)
{
    return static_cast<CPostJavaScript*>(PostScriptLimits::hostOf(hook))->m_heap.reallocate(block, size);
}

void CPostJavaScript::engineRelease(void* hook, void* block)
{
    static_cast<CPostJavaScript*>(PostScriptLimits::hostOf(hook))->m_heap.release(block);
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
    appendOutput(text, false);
    if (m_file)
        std::fputs(text.c_str(), m_file);
}

void CPostJavaScript::writeLn(std::string_view text)
{
    if (failed() || !m_outputOpen || text.empty() || text == "\n" || !m_limits.addOutput(text.size() + 1))
        return;
    if (m_file) {
        std::fwrite(text.data(), 1, ::strnlen(text.data(), text.size()), m_file); // as fputs would
        std::fputc('\n', m_file);
    } else {
        appendOutput(text, true);
    }
}

void CPostJavaScript::appendOutput(std::string_view text, bool lineEnd)
{
    const std::size_t size = m_outputText.size() + text.size() + (lineEnd ? 1 : 0);
    if (size > m_outputText.capacity())
        growText(m_outputText, size);
    m_outputText.append(text);
    if (lineEnd)
        m_outputText.push_back('\n');
}

void CPostJavaScript::log(const std::string& text)
{
    if (!m_outputOpen || text.empty() || text == "\n" || !m_limits.addOutput(text.size() + 1))
        return;
    m_logText += text;
    m_logText += '\n';
}

template <class PushArgs> bool CPostJavaScript::callFetched(int argCount, const PushArgs& pushArgs)
{
    // The global object and the callback's name are on the stack: the lookup runs protected
    // too, as the script may have put a getter there.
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

template <class PushArgs> bool CPostJavaScript::call(const char* name, int argCount, const PushArgs& pushArgs)
{
    if (!m_ctx || failed())
        return false;
    m_limits.enter(name);
    duk_push_global_object(m_ctx);
    duk_push_string(m_ctx, name);
    return callFetched(argCount, pushArgs);
}

bool CPostJavaScript::callMove(bool rapid, int argCount, double x, double y, double z, double feed)
{
    if (!m_ctx || failed())
        return false;
    m_limits.enter(rapid ? "onRapid" : "onLinear");
    duk_push_global_object(m_ctx);
    // Literal names: the engine finds their interned strings without hashing them per move.
    if (rapid)
        duk_push_literal(m_ctx, "onRapid");
    else
        duk_push_literal(m_ctx, "onLinear");
    return callFetched(argCount, [&] {
        const double values[] = {x, y, z, feed};
        for (int i = 0; i < argCount; ++i)
            duk_push_number(m_ctx, values[i]);
    });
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
    callMove(false, 4, m_position.x, m_position.y, m_retractHeight, m_feedRate);
}

void CPostJavaScript::Plunge(double z)
{
    if (!canStream())
        return;
    m_position.z = toMM(z);
    callMove(false, 4, m_position.x, m_position.y, m_position.z, m_plungeRate);
}

void CPostJavaScript::Rapid(const Point& target)
{
    if (!canStream())
        return;
    m_position = toMM(target);
    callMove(true, 3, m_position.x, m_position.y, m_position.z);
}

void CPostJavaScript::RapidXY(const Point& target)
{
    if (!canStream())
        return;
    const Point p = toMM(target);
    m_position.x = p.x;
    m_position.y = p.y;
    callMove(true, 2, m_position.x, m_position.y);
}

void CPostJavaScript::RapidZ(double z)
{
    if (!canStream())
        return;
    m_position.z = toMM(z);
    callMove(true, 3, m_position.x, m_position.y, m_position.z);
}

void CPostJavaScript::Linear(const Point& target)
{
    if (!canStream())
        return;
    m_position = toMM(target);
    callMove(false, 4, m_position.x, m_position.y, m_position.z, m_feedRate);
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
    if (failed())
        return;
    m_retractHeight = toMM(z);
    // A script lifts to it before its first move after a start or a tool change, where it cannot
    // know how high the tool stands.
    setGlobalNumber("retractHeight", m_retractHeight);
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
