// The heap of one run of the command line program: set up before the run allocates.
#pragma once

namespace korva {

// One heap for all threads, its first 16 MB in huge pages where the system allows them, and
// blocks under 32 MB taken from it rather than from fresh mappings. For a process that does
// one run and ends: a library never calls it.
void prepare_run_heap();

}  // namespace korva
