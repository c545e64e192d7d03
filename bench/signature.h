// `vesk-bench signature`: the search's node count over a fixed set of searches on one thread.
#pragma once

// Runs the signature with the command line from the word "signature" on (its options' table is
// signature_program()) and prints each part and the total; returns the exit status.
int run_signature(int argc, char** argv);
