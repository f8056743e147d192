#include "base/threads/threadname.h"

#include <pthread.h>

namespace vx {

std::string TruncateThreadName(const std::string& name)
{
    constexpr size_t kMaxBytes = 15;
    if (name.size() <= kMaxBytes)
        return name;
    size_t cut = kMaxBytes;
    // Back off over continuation bytes (10xxxxxx) so that no character is split.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut;
    return name.substr(0, cut);
}

void SetCurrentThreadName(const std::string& name)
{
    pthread_setname_np(pthread_self(), TruncateThreadName(name).c_str());
}

} // namespace vx
