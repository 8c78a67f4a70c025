// What a second thread adds on this machine: vector arithmetic and a scalar chain.
#include "machine_bench.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

namespace korva::bench {

namespace {

// Throughput-bound: 64 independent multiply-adds a round, vectorised by the compiler.
double vector_work(long rounds) {
  alignas(64) float a[64];
  for (int j = 0; j < 64; ++j) a[j] = 1.0f + static_cast<float>(j);
  for (long i = 0; i < rounds; ++i)
    for (float& x : a) x = x * 0.9999999f + 1.0e-7f;
  double s = 0;
  for (float x : a) s += x;
  return s;
}

// Latency-bound: one division waiting for the one before.
double chain_work(long rounds) {
  double x = 1.0;
  for (long i = 0; i < rounds; ++i) x = 1.0 / (x + 1.0);
  return x;
}

// Wall seconds of `threads` threads each doing work(rounds); the best of three.
double best_seconds(double (*work)(long), long rounds, int threads) {
  double best = 1e30;
  for (int run = 0; run < 3; ++run) {
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> pool;
    std::vector<double> out(static_cast<std::size_t>(threads));
    for (int t = 0; t < threads; ++t) pool.emplace_back([&, t] { out[static_cast<std::size_t>(t)] = work(rounds); });
    for (auto& th : pool) th.join();
    benchmark::DoNotOptimize(out);
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

}  // namespace

void report_machine_threads() {
  const double v1 = best_seconds(vector_work, 3000000, 1), v2 = best_seconds(vector_work, 3000000, 2);
  const double c1 = best_seconds(chain_work, 30000000, 1), c2 = best_seconds(chain_work, 30000000, 2);
  std::printf("\nwhat a second thread adds on this machine (each thread doing the one-thread work)\n");
  std::printf("  vector multiply-adds (throughput-bound): speed-up %.2f\n", 2 * v1 / v2);
  std::printf("  scalar division chain (latency-bound)  : speed-up %.2f\n", 2 * c1 / c2);
  std::printf("  (2.00: two full cores; about 1: the two threads share one core's arithmetic units)\n");
  std::fflush(stdout);
}

}  // namespace korva::bench
