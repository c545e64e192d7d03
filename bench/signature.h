// `vesk-bench signature`: the search's node count over a fixed set of searches on one thread.
#pragma once

// Runs the signature with the words after "signature" and prints each part and the total;
// returns the exit status.
int run_signature(int argc, char** argv);
