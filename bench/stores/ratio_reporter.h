// Google Benchmark's console table, followed by ratios of the times of paired runs, measured in the same run.
// With --benchmark_repetitions the ratios use the medians.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Each pair names two runs as Google Benchmark prints them ("BM_X/threads:8"): the ratio is first / second.
  explicit RatioReporter(std::vector<std::pair<std::string, std::string>> pairs) : pairs_(std::move(pairs)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      std::string name = run.run_name.function_name + "/" + run.run_name.threads;
      if (run.run_type == Run::RT_Iteration) times_[name].push_back(run.GetAdjustedRealTime());
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
        medians_[name] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintRatios() const {
    for (const auto& [first, second] : pairs_) {
      double a = Median(first), b = Median(second);
      if (a <= 0 || b <= 0) continue;
      std::printf("%s %.1f us, %s %.1f us: ratio %.1f\n", first.c_str(), a / 1e3, second.c_str(), b / 1e3, a / b);
    }
  }

 private:
  // Nanoseconds per iteration; 0 when the run did not happen.
  double Median(const std::string& name) const {
    if (auto median = medians_.find(name); median != medians_.end()) return median->second;
    auto found = times_.find(name);
    if (found == times_.end() || found->second.empty()) return 0;
    std::vector<double> times = found->second;
    std::nth_element(times.begin(), times.begin() + static_cast<long>(times.size() / 2), times.end());
    return times[times.size() / 2];
  }

  std::vector<std::pair<std::string, std::string>> pairs_;
  std::map<std::string, std::vector<double>> times_;
  std::map<std::string, double> medians_;
};

}  // namespace bench
