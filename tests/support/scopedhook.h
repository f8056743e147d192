#pragma once
// Puts a test's replacement into one of the program's process-wide hooks for the life of the
// guard, and the hook that was there before back when the guard goes, also when a failed REQUIRE
// or an exception leaves the scope early. Every test installs a hook through it:
//
//     tsupport::ScopedHook runner(dialogrunner::setModalRunner, [](QDialog*) { return 0; });
//
// The setter is the hook's own: it takes the new hook and returns the one installed before.

#include <type_traits>
#include <utility>

namespace tsupport {

template <typename Hook> class ScopedHook
{
public:
    using Setter = Hook (*)(Hook);

    // The replacement is not used to deduce the hook's type, so a lambda converts to the setter's.
    ScopedHook(Hook (*set)(Hook), std::common_type_t<Hook> replacement)
        : m_set(set), m_previous(set(std::move(replacement)))
    {}
    ~ScopedHook() { m_set(std::move(m_previous)); }
    ScopedHook(const ScopedHook&) = delete;
    ScopedHook& operator=(const ScopedHook&) = delete;

    // The hook in place before this guard, for a replacement that hands some calls on to it.
    const Hook& previous() const { return m_previous; }

private:
    Setter m_set;
    Hook m_previous;
};

} // namespace tsupport
