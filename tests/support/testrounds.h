#pragma once

namespace tsupport {

// How many rounds a case that draws many random inputs runs. CI runs them all; scripts/explore-seeds.sh
// runs such cases for many seeds and keeps a share of each seed's rounds (QUARVEL_TEST_ROUNDS, a
// percentage from 1 to 100), so that its seeds together still draw several times what CI's one seed
// draws, at a fraction of the time. Never fewer than `minimum`, where a case needs some rounds to mean
// anything, nor more than `rounds`.
int TestRounds(int rounds, int minimum = 1);

} // namespace tsupport
