/*
 * Both lookups scan one table, so a name added there is read and printed alike; parse_kernel()
 * matches whole words in exact case.
 */
#include "kernel_option.h"

#include <cstring>

namespace {

const struct {
  const char* name;
  Kernel kernel;
} kKernelNames[] = {{"portable", Kernel::kPortable},
                    {"simd", Kernel::kSimd},
                    {"avx512", Kernel::kAvx512},
                    {"auto", Kernel::kAuto}};

}  // namespace

bool parse_kernel(const char* text, Kernel* kernel) {
  for (const auto& entry : kKernelNames) {
    if (std::strcmp(text, entry.name) == 0) {
      *kernel = entry.kernel;
      return true;
    }
  }
  return false;
}

const char* kernel_name(Kernel kernel) {
  for (const auto& entry : kKernelNames) {
    if (entry.kernel == kernel) return entry.name;
  }
  // Reached only by a Kernel value that has no row in the table.
  return "";
}
