#pragma once
// libnest2d's nest on a job of nest_jobs.h (bench/nest_libnest2d.cpp), for the benchmarks that
// measure against it.

#include "nest_jobs.h"

#include <cstddef>
#include <vector>

namespace bench {

struct Libnest2dOutcome
{
    std::vector<NestShape> placed; // on the first sheet, with their holes put back
    std::size_t bins = 0;
    double seconds = 0;
};

Libnest2dOutcome RunLibnest2d(const NestJob& job);

} // namespace bench
