#pragma once
// The process-wide pieces of the local HTTP file server, which serves texts held in memory:
// the handle of the running server, its address, the served texts by path, random names and the
// MIME type of a file extension. The server that answers requests listens on 127.0.0.1 only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

// What the process keeps of a running file server.
struct LocalFileServer
{
    std::int64_t port = 0;
};

// Makes server the one the process reaches; null empties the handle.
void holdFileServer(std::shared_ptr<LocalFileServer> server);
// Empties the handle; the server goes when no other holder keeps it.
void resetFileServer();
// "http://127.0.0.1:<port>/" of the held server; empty when none is held or its port is not a
// usable TCP port (1 to 65535).
std::string fileServerUrl();

// Stores text under path (compared exactly), replacing what was there.
void setServedText(const std::string& path, const std::string& text);
std::optional<std::string> servedText(const std::string& path);

// length characters drawn uniformly from 0-9, A-Z and a-z by the system's secure generator.
std::string randomAlphanumeric(std::size_t length);

// The MIME type of a file extension without its dot, looked up exactly as given (lower case);
// empty when unknown.
std::string mimeTypeForExtension(const std::string& extension);
const std::unordered_map<std::string, std::string>& mimeTypes();
