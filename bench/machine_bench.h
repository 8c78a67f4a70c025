// What a second thread adds on this machine: vector arithmetic and a scalar chain on one and on
// two threads, so that the engine's thread figures can be read against the hardware.
#pragma once

namespace korva::bench {

// Prints the speed-up of two threads over one for a throughput-bound vector loop and for a
// latency-bound scalar chain (each thread doing the one-thread work).
void report_machine_threads();

}  // namespace korva::bench
