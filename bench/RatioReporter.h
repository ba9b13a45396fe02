// A console reporter that keeps each benchmark's processor time, so that a
// benchmark program can print the ratios against its baselines at the end
// (wall time on a shared machine says more about the neighbours). A
// benchmark run in repetitions is represented by the median of them.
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
        for (const auto& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                FMedians[run.run_name.str()] = run.GetAdjustedCPUTime();
            else if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                FTimes[run.run_name.str()] = run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Prints "<label>: <measured / baseline>x (goal: <goal>)" when both ran.
    void PrintRatio(const std::string& label, const std::string& measured,
                    const std::string& baseline, const std::string& goal) const {
        const double m = Time(measured);
        const double b = Time(baseline);
        if (m >= 0 && b > 0)
            std::cout << label << ": " << m / b << "x (goal: " << goal << ")\n";
    }

private:
    // The median of the repetitions, else the one run's time; -1: not run.
    [[nodiscard]] double Time(const std::string& name) const {
        if (const auto median = FMedians.find(name); median != FMedians.end())
            return median->second;
        const auto time = FTimes.find(name);
        return time != FTimes.end() ? time->second : -1;
    }

    std::map<std::string, double> FTimes;
    std::map<std::string, double> FMedians;
};

} // namespace tesvora::bench
