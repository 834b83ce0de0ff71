// vyapp-bench: one Google Benchmark program for all rooms. Qt needs an application object
// (network replies and timers run on its event loop), so we bring our own main().
#include "countingvfs.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdio>

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM",
        qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    // Every connection of the run goes through the counting VFS, so the benchmarks can report
    // the disk syncs of the client's file.
    if (!CountingVfs::install())
        std::fputs("the counting VFS could not be installed: no sync counts\n", stderr);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
