#pragma once
// The core's named self-tests: each test registers itself on construction in one process-wide
// list and leaves it on destruction. Nothing in the program runs the list; a test's Run checks with
// preconditions and ends the process on the first failure.

#include <string>
#include <vector>

namespace vx {

class CTest
{
public:
    explicit CTest(const char* name);
    virtual ~CTest();
    CTest(const CTest&) = delete;
    CTest& operator=(const CTest&) = delete;

    // True when every check passed; a failed check never returns.
    virtual bool Run() = 0;

    const char* GetName() const { return m_name.c_str(); }

    // Not owning, in the order of construction. Made on first use, so it outlives every test that
    // registered during static initialisation.
    static std::vector<CTest*>& GetTests();
    static std::size_t GetCount();
    static void Register(CTest* test);

private:
    std::string m_name;
};

} // namespace vx
