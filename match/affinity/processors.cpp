/*
 * Asks the kernel which processors the process may run on, cuts such a list into equal consecutive
 * runs, and writes a list as text with neighbours folded into ranges.
 */
#include "processors.h"

#include <sched.h>

std::vector<int> allowed_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> processors;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return processors;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) processors.push_back(cpu);
  }
  return processors;
}

std::vector<std::vector<int>> share_processors(const std::vector<int>& processors, long slots) {
  std::vector<std::vector<int>> shares;
  if (slots < 1 || static_cast<long>(processors.size()) < slots) return shares;
  // Whole division leaves the tail unshared: 7 processors for 3 slots give three runs of 2. The
  // test above keeps the divisor at 1 or more and every run nonempty.
  const std::size_t each = processors.size() / static_cast<std::size_t>(slots);
  for (long slot = 0; slot < slots; ++slot) {
    const auto first = processors.begin() + static_cast<long>(each) * slot;
    shares.emplace_back(first, first + static_cast<long>(each));
  }
  return shares;
}

std::string processor_list_text(const std::vector<int>& processors) {
  std::string text;
  for (std::size_t k = 0; k < processors.size();) {
    // The run from k to end grows while the numbers are consecutive: 0,1,2,3,6 gives "0-3", then
    // "6".
    std::size_t end = k;
    while (end + 1 < processors.size() && processors[end + 1] == processors[end] + 1) ++end;
    if (!text.empty()) text.push_back(',');
    text.append(std::to_string(processors[k]));
    if (end > k) text.append("-").append(std::to_string(processors[end]));
    k = end + 1;
  }
  return text;
}
