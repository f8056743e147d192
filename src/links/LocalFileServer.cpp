/*
 * Keeps two pieces of process-wide state, the handle of the held server and a map from path to
 * text, behind one mutex. Functions that touch them take the lock for the length of one call and
 * hand out values, not references, so nothing returned depends on the lock afterwards. The URL is
 * built from the held server's port at each call, so it follows a change of server. Random names
 * and the MIME table stand apart from that state; the table is built on first use and only read
 * from then on, so it needs no lock.
 */
#include "links/LocalFileServer.h"

#include "base/db/random.h"

#include <map>
#include <mutex>

namespace {

// The server that uses these runs its own threads; a lock costs nothing here.
std::mutex g_lock;
std::shared_ptr<LocalFileServer> g_server;
std::map<std::string, std::string> g_servedTexts;

} // namespace

// The previous handle is let go while g_lock is still held. A custom deleter that called back into
// these functions would therefore block on the mutex, which is not recursive.
void holdFileServer(std::shared_ptr<LocalFileServer> server)
{
    const std::lock_guard<std::mutex> lock(g_lock);
    g_server = std::move(server);
}

// Takes no lock of its own, because holdFileServer locks the same non-recursive mutex.
void resetFileServer()
{
    holdFileServer(nullptr);
}

std::string fileServerUrl()
{
    const std::lock_guard<std::mutex> lock(g_lock);
    // A server whose port was never set still has 0 and counts as having no address. The port is a
    // 64-bit value, so 65536 is refused here instead of wrapping to a small number.
    if (!g_server || g_server->port < 1 || g_server->port > 65535)
        return {};
    return "http://127.0.0.1:" + std::to_string(g_server->port) + "/";
}

// Nothing in this file erases an entry, so a text stays in memory until it is replaced or the
// process ends.
void setServedText(const std::string& path, const std::string& text)
{
    const std::lock_guard<std::mutex> lock(g_lock);
    g_servedTexts[path] = text;
}

// An empty optional means the path is unknown; a text stored as an empty string comes back as an
// empty string.
std::optional<std::string> servedText(const std::string& path)
{
    const std::lock_guard<std::mutex> lock(g_lock);
    const auto it = g_servedTexts.find(path);
    if (it == g_servedTexts.end())
        return std::nullopt;
    // The copy is made before the lock is released, so a later setServedText on the same path
    // cannot change what the caller holds.
    return it->second;
}

std::string randomAlphanumeric(std::size_t length)
{
    static const char kSymbols[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // The array has 63 bytes with its closing NUL. The 62 here must match the bound passed to
    // RandomUniform: a larger bound could pick the NUL or read past the end, a smaller one would
    // leave symbols out.
    static_assert(sizeof kSymbols - 1 == 62, "62 symbols");
    // The zeros only give the string its size, and each one is overwritten below; a length of 0
    // gives an empty string.
    std::string text(length, '0');
    for (char& c : text)
        c = kSymbols[db::RandomUniform(62)];
    return text;
}

const std::unordered_map<std::string, std::string>& mimeTypes()
{
    // Initialisation of a local static runs once even when several threads arrive together, so
    // concurrent first calls are fine.
    static const std::unordered_map<std::string, std::string> table = [] {
        struct Group
        {
            const char* type;
            // A view that does not own its elements; the arrays behind it live as long as kGroups
            // because the rows are initialised in place.
            std::initializer_list<const char*> extensions;
        };
        static const Group kGroups[] = {
            {"text/html", {"shtml", "htm", "html"}},
            {"text/css", {"css"}},
            {"text/xml", {"xml"}},
            {"image/gif", {"gif"}},
            {"image/jpeg", {"jpg", "jpeg"}},
            {"application/javascript", {"js"}},
            {"application/atom+xml", {"atom"}},
            {"application/rss+xml", {"rss"}},
            {"text/mathml", {"mml"}},
            {"text/plain", {"txt"}},
            {"text/vnd.sun.j2me.app-descriptor", {"jad"}},
            {"text/vnd.wap.wml", {"wml"}},
            {"text/x-component", {"htc"}},
            {"image/avif", {"avif"}},
            {"image/png", {"png"}},
            {"image/svg+xml", {"svgz", "svg"}},
            {"image/tiff", {"tiff", "tif"}},
            {"image/vnd.wap.wbmp", {"wbmp"}},
            {"image/webp", {"webp"}},
            {"image/x-icon", {"ico"}},
            {"image/x-jng", {"jng"}},
            {"image/x-ms-bmp", {"bmp"}},
            {"font/woff", {"woff"}},
            {"font/woff2", {"woff2"}},
            {"application/java-archive", {"ear", "war", "jar"}},
            {"application/json", {"json"}},
            {"application/mac-binhex40", {"hqx"}},
            {"application/msword", {"doc"}},
            {"application/pdf", {"pdf"}},
            {"application/postscript", {"ai", "eps", "ps"}},
            {"application/rtf", {"rtf"}},
            {"application/vnd.apple.mpegurl", {"m3u8"}},
            {"application/vnd.google-earth.kml+xml", {"kml"}},
            {"application/vnd.google-earth.kmz", {"kmz"}},
            {"application/vnd.ms-excel", {"xls"}},
            {"application/vnd.ms-fontobject", {"eot"}},
            {"application/vnd.ms-powerpoint", {"ppt"}},
            {"application/vnd.oasis.opendocument.graphics", {"odg"}},
            {"application/vnd.oasis.opendocument.presentation", {"odp"}},
            {"application/vnd.oasis.opendocument.spreadsheet", {"ods"}},
            {"application/vnd.oasis.opendocument.text", {"odt"}},
            {"application/vnd.openxmlformats-officedocument.presentationml.presentation", {"pptx"}},
            {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", {"xlsx"}},
            {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", {"docx"}},
            {"application/vnd.wap.wmlc", {"wmlc"}},
            {"application/wasm", {"wasm"}},
            {"application/x-7z-compressed", {"7z"}},
            {"application/x-cocoa", {"cco"}},
            {"application/x-java-archive-diff", {"jardiff"}},
            {"application/x-java-jnlp-file", {"jnlp"}},
            {"application/x-makeself", {"run"}},
            {"application/x-perl", {"pm", "pl"}},
            {"application/x-pilot", {"pdb", "prc"}},
            {"application/x-rar-compressed", {"rar"}},
            {"application/x-redhat-package-manager", {"rpm"}},
            {"application/x-sea", {"sea"}},
            {"application/x-shockwave-flash", {"swf"}},
            {"application/x-stuffit", {"sit"}},
            {"application/x-tcl", {"tk", "tcl"}},
            {"application/x-x509-ca-cert", {"crt", "pem", "der"}},
            {"application/x-xpinstall", {"xpi"}},
            {"application/xhtml+xml", {"xhtml"}},
            {"application/xspf+xml", {"xspf"}},
            {"application/zip", {"zip"}},
            {"application/octet-stream",
             {"dll", "exe", "bin", "deb", "dmg", "img", "iso", "msm", "msp", "msi"}},
            {"audio/midi", {"kar", "midi", "mid"}},
            {"audio/mpeg", {"mp3"}},
            {"audio/ogg", {"ogg"}},
            {"audio/x-m4a", {"m4a"}},
            {"audio/x-realaudio", {"ra"}},
            {"video/3gpp", {"3gp", "3gpp"}},
            {"video/mp2t", {"ts"}},
            {"video/mp4", {"mp4"}},
            {"video/mpeg", {"mpg", "mpeg"}},
            {"video/quicktime", {"mov"}},
            {"video/webm", {"webm"}},
            {"video/x-flv", {"flv"}},
            {"video/x-m4v", {"m4v"}},
            {"video/x-mng", {"mng"}},
            {"video/x-ms-asf", {"asf", "asx"}},
            {"video/x-ms-wmv", {"wmv"}},
            {"video/x-msvideo", {"avi"}},
        };
        std::unordered_map<std::string, std::string> built;
        // Turns rows around into one entry per extension: the image/jpeg row gives jpg and jpeg.
        // emplace keeps the first entry for a key, so an extension listed twice would keep the
        // type of the earlier row.
        for (const Group& group : kGroups)
            for (const char* extension : group.extensions)
                built.emplace(extension, group.type);
        return built;
    }();
    return table;
}

std::string mimeTypeForExtension(const std::string& extension)
{
    const auto& table = mimeTypes();
    // "html" finds text/html, while "HTML" and ".html" both miss and give an empty string.
    const auto it = table.find(extension);
    return it == table.end() ? std::string() : it->second;
}
