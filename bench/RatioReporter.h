// A console reporter that keeps each benchmark's processor time, so that a
// benchmark program can print the ratios against its baselines at the end
// (wall time on a shared machine says more about the neighbours).
#pragma once

#include <benchmark/benchmark.h>

#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace tesvora::bench {

class TRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                FTimes[run.benchmark_name()] = run.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }

    // Prints "<label>: <measured / baseline>x (goal: <goal>)" when both ran.
    void PrintRatio(const std::string& label, const std::string& measured,
                    const std::string& baseline, const std::string& goal) const {
        const auto m = FTimes.find(measured);
        const auto b = FTimes.find(baseline);
        if (m != FTimes.end() && b != FTimes.end() && b->second > 0)
            std::cout << label << ": " << m->second / b->second << "x (goal: " << goal << ")\n";
    }

private:
    std::map<std::string, double> FTimes;
};

} // namespace tesvora::bench
