// The processors engines may run on: those the runner itself may use, shared out in sets of their
// own between the games played at once, so that concurrent games do not take each other's time.
#pragma once

#include <string>
#include <vector>

// The processors this process may run on (as taskset, cgroups or a batch system allow), in
// order; empty where they cannot be known.
std::vector<int> allowed_processors();

// `processors` shared out between `slots` games: slot k gets the k-th run of processors.size() /
// slots of them, in order; those left over stay with the runner. Empty when there are fewer
// processors than slots.
std::vector<std::vector<int>> share_processors(const std::vector<int>& processors, long slots);

// "0-3,6": a set of processors as Linux lists them.
std::string processor_list_text(const std::vector<int>& processors);
