// Rows of the table bench/run puts together: one Markdown row for each
// figure, beside its limit measured in the same run, the ratio, the target
// and whether it was met; below the rows, for each target missed, a
// paragraph saying why.
#pragma once

#include <string>
#include <vector>

namespace table {

// 21152741 -> "21,152,741"
std::string groups(unsigned long long value);
// Seconds as "1.23 s", "4.56 ms", "789 us" or "12.3 ns"; "n/a" when negative.
std::string duration(double seconds);
// "1.23x"; "-" when either side is missing.
std::string ratio(double figure, double limit);
std::string kb(long value);

struct Table {
    bool Judged = true;               // false: a smoke run, no verdict
    std::vector<std::string> Missed;  // the rows whose target was missed
    std::vector<std::string> Notes;   // why, for a target missed

    void header() const;
    // met: 1 yes, 0 no, -1 nothing to judge.
    void row(const std::string& what, const std::string& figure, const std::string& limit,
             const std::string& r, const std::string& target, int met);
    // A time within a multiple of its limit; false only when both were
    // measured and the target missed.
    bool timed(const std::string& what, double figure, const std::string& limitName, double limit,
               double within);
    // The paragraphs below the rows.
    void notes() const;
};

}  // namespace table
