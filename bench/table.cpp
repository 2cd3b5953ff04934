/*
 * Formats measured figures and prints them to standard output as Markdown table rows. Table::timed
 * turns raw seconds into the texts and verdict that Table::row prints, with a negative figure
 * standing for one not measured.
 */
#include "table.h"

#include <cstdio>

namespace table {

std::string groups(unsigned long long value) {
    std::string digits = std::to_string(value), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three: 21152741 gets one at i =
        // 2 (six left) and i = 5 (three left). Without i > 0, 123456 would start with one.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string duration(double seconds) {
    char text[32];
    if (seconds < 0) return "n/a";
    if (seconds >= 1)
        std::snprintf(text, sizeof text, "%.2f s", seconds);
    else if (seconds >= 1e-3)
        std::snprintf(text, sizeof text, "%.3g ms", seconds * 1e3);
    else if (seconds >= 1e-6)
        std::snprintf(text, sizeof text, "%.3g us", seconds * 1e6);
    else
        std::snprintf(text, sizeof text, "%.3g ns", seconds * 1e9);
    return text;
}

std::string ratio(double figure, double limit) {
    if (figure < 0 || limit <= 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.2fx", figure / limit);
    return text;
}

// Negatives become 0 before the cast, which would turn -1 into a 20-digit number.
std::string kb(long value) { return groups(static_cast<unsigned long long>(value < 0 ? 0 : value)) + " KB"; }

void Table::row(const std::string& what, const std::string& figure, const std::string& limit,
                const std::string& r, const std::string& target, int met) {
    // Overrides the caller's verdict in the printed row only; what timed returns does not change.
    if (!Judged) met = -1;
    const char* verdict = met < 0 ? "-" : met ? "yes" : "**no**";
    std::printf("| %s | %s | %s | %s | %s | %s |\n", what.c_str(), figure.c_str(), limit.c_str(), r.c_str(),
                target.c_str(), verdict);
}

bool Table::timed(const std::string& what, double figure, const std::string& limitName, double limit,
                  double within) {
    char target[32];
    std::snprintf(target, sizeof target, "within %gx", within);
    // A figure or limit left out (a filtered run) is not a target missed.
    const bool measured = figure >= 0 && limit > 0;
    // Equality passes: within 1.5 of a 2 s limit, 3 s is met.
    const bool met = figure <= within * limit;
    row(what, duration(figure), limitName + ": " + duration(limit), ratio(figure, limit), target,
        measured ? met : -1);
    return !measured || met;
}

void Table::notes() const {
    // The leading newline makes a blank line, so Markdown ends the table or the previous note
    // there.
    if (Judged)
        for (const std::string& note : Notes) std::printf("\n%s\n", note.c_str());
}

}  // namespace table
