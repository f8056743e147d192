/*
 * Construction and destruction keep the shared list of tests in step with the objects that exist.
 */
#include "base/CTest.h"

#include <algorithm>

namespace vx {

CTest::CTest(const char* name) : m_name(name ? name : "")
{
    // Stores only the address: the derived part is not constructed yet, so nothing virtual may be
    // called here.
    Register(this);
}

CTest::~CTest()
{
    std::vector<CTest*>& tests = GetTests();
    const auto it = std::find(tests.begin(), tests.end(), this);
    if (it != tests.end())
        tests.erase(it);
}

std::vector<CTest*>& CTest::GetTests()
{
    static std::vector<CTest*> tests;
    return tests;
}

std::size_t CTest::GetCount()
{
    return GetTests().size();
}

void CTest::Register(CTest* test)
{
    GetTests().push_back(test);
}

} // namespace vx
