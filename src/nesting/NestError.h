#pragma once
// The one failure a nesting run reports by exception: a placement that threw, or evaluation work
// that could not be started. The caller turns it into an error result.

#include <stdexcept>

namespace micronest {

class NestError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace micronest
