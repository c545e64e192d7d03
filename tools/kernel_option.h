// The --kernel option of the tools: the names of the rule kernels.
#pragma once

#include "rules.h"

// The words --kernel takes, for the usage lines.
constexpr const char* kKernelWords = "portable, simd, avx512 or auto";

// Reads a kernel name ("portable", "simd", "avx512" or "auto"). False, leaving *kernel alone, for
// anything else.
bool parse_kernel(const char* text, Kernel* kernel);

// The name of `kernel`, as parse_kernel() reads it.
const char* kernel_name(Kernel kernel);
