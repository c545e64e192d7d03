// vesk-bench: `vesk-bench signature` prints the search's signature; anything else goes to the
// Google Benchmark timings, where the build has them.
#include <string_view>

#include "signature.h"

#ifdef VESK_HAVE_BENCHMARK
#include <benchmark/benchmark.h>
#else
#include <cstdio>
#endif

int main(int argc, char** argv) {
  if (argc >= 2 && std::string_view(argv[1]) == "signature") {
    return run_signature(argc - 1, argv + 1);
  }
#ifdef VESK_HAVE_BENCHMARK
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
#else
  std::fputs(
      "usage: vesk-bench signature [--kernel NAME]\n(the timings need Google Benchmark, "
      "which this build was made without)\n",
      stderr);
  return 2;
#endif
}
