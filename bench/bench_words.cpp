// Word formatting throughput: the locale-free number texts against the C
// library's "%1.2lf", and whole blocks through the handlers.
#include "machine/units.h"
#include "tests/support/recording_host.h"
#include "tooling/modes.h"
#include "words/block.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

static void format_fixed_two_decimals(benchmark::State &state)
{
    char text[SHORT_TEXT];
    double v = 1234.5678;
    for (auto _ : state) {
        vendra::machine::format_fixed(text, sizeof text, v, 2);
        benchmark::DoNotOptimize(text);
        v += 0.01;
    }
}
BENCHMARK(format_fixed_two_decimals);

// The program's own number text: format and trim in one, over positions
// as a sheet's hits have them (some whole, most with two decimals).
static void number_text_positions(benchmark::State &state)
{
    char text[SHORT_TEXT];
    double v = 12.5;
    for (auto _ : state) {
        vendra::machine::number_text(text, sizeof text, v, 2);
        benchmark::DoNotOptimize(text);
        v += 1.37;
        if (v > 2500.0) v -= 2487.5;
    }
}
BENCHMARK(number_text_positions);

static void snprintf_two_decimals(benchmark::State &state)
{
    char text[SHORT_TEXT];
    double v = 1234.5678;
    for (auto _ : state) {
        std::snprintf(text, sizeof text, "%1.2lf", v);
        benchmark::DoNotOptimize(text);
        v += 0.01;
    }
}
BENCHMARK(snprintf_two_decimals);

// One hit-sized block of words through the recording host (its logging
// included, so this bounds the test host as much as the handlers).
static void hit_block_words(benchmark::State &state)
{
    rec::reset();
    double x = 0;
    for (auto _ : state) {
        gen_nc_n();
        gen_nc_g(2);
        gen_nc_x_y(1, x, 250.25);
        gen_nc_tool(12);
        gen_nc_feedrate(1, 20.0);
        gen_nc_eob();
        c_nc_buff[0] = '\0';
        rec::clear_log();
        x += 0.5;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(hit_block_words);

BENCHMARK_MAIN();
