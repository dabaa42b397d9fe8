/*
 * Reduces a benchmark's repeated figures to their smallest, median and largest, all 0 when there
 * are none.
 */
#ifndef BENCH_SPREAD_H
#define BENCH_SPREAD_H

#include <QList>

#include <algorithm>

// Smallest, median and largest of a benchmark's repeated figures.
struct Spread
{
    double min = 0;
    double median = 0;
    double max = 0;
};

inline Spread spread(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const int n = values.size();
    if (n == 0)
        return Spread();
    // Even counts average the middle pair: 3, 5, 8, 9 give 6.5.
    const double median = n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2;
    return {values.first(), median, values.last()};
}

#endif
