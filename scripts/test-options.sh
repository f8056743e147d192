# The test configuration (sourced by the scripts that build it): AddressSanitizer and UBSan, warnings
# as errors, the benchmarks compiled without linking, the layers sixteen files to a unit (a cold
# build parses the headers they share once per unit; thirty-two saved only about 4 s of CPU per
# unit merged, 70.9 -> 62.8 s on the forms and dialogs layers). Line tables only (-g1) are enough
# for the sanitizers' traces and cost about a third less compile time than full debug information.
quarvel_test_options=(-DCMAKE_BUILD_TYPE=Debug -DQUARVEL_SANITIZE=ON -DQUARVEL_WERROR=ON
  "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" -DQUARVEL_CHECK_BENCH=ON -DQUARVEL_UNITY=16)
