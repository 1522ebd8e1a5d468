#ifndef HARVOLIN_BENCH_BENCH_SUPPORT_H_
#define HARVOLIN_BENCH_BENCH_SUPPORT_H_

#include <sys/resource.h>

namespace harvolin::bench {

/// The peak resident memory of this process so far, in MiB.
inline double peak_resident_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace harvolin::bench

#endif  // HARVOLIN_BENCH_BENCH_SUPPORT_H_
