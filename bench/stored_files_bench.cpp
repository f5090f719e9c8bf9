// What one save of the history costs: 500 records with long addresses and titles (about
// 560 KB), through the one atomic write, which flushes the new bytes to the disk before the
// rename; beside it the same write without the flush, to show what the flush adds. It writes
// into VESKA_BENCH_DIR when set, else into the system's temporary folder: run it on the file
// system the data folder lives on (a tmpfs flushes for free).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "files/atomic_write.hpp"

namespace veska::bench {
namespace {

namespace fs = std::filesystem;

// The page's history as it saves it: [{"url":…,"title":…,"time":…},…].
std::string history_text() {
    const std::string words[] = {"Berge", "Seen",      "Kiefern", "Abendrot", "Spiegelung",
                                 "Hütte", "Wanderweg", "Gipfel",  "Nebel",    "Dämmerung"};
    std::string text = "[";
    for (int i = 0; i < 500; ++i) {
        if (i > 0)
            text += ',';
        text += R"({"url":"https://www.site)" + std::to_string(i % 97) + ".example/pfad/" +
                std::to_string(i) + "/artikel-über-die-berge-im-herbst?seite=" + std::to_string(i);
        for (int k = 0; k < 14; ++k)
            text += "&parameter" + std::to_string(k) + "=wert-" + std::to_string(i * k);
        text += R"(","title":")";
        for (int k = 0; k < 90; ++k)
            text += words[(i + k) % 10] + ' ';
        text +=
            std::to_string(i) + R"(","time":)" + std::to_string(1767225600000 - i * 60000) + '}';
    }
    return text + ']';
}

fs::path bench_folder() {
    const char* chosen = std::getenv("VESKA_BENCH_DIR");
    const fs::path base = chosen && *chosen ? fs::path(chosen) : fs::temp_directory_path();
    auto folder = base / "veska-stored-files-bench";
    fs::create_directories(folder);
    return folder;
}

void history_write_flushed(benchmark::State& state) {
    const auto text = history_text();
    const auto file = bench_folder() / "history.json";
    for (auto _ : state) {
        if (!files::write_atomically(file, text))
            state.SkipWithError("the write failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(history_write_flushed)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same temporary and rename, without the flush: what a save cost before.
void history_write_unflushed(benchmark::State& state) {
    const auto text = history_text();
    const auto folder = bench_folder();
    const auto file = folder / "history.json";
    const auto temporary = folder / ".history.json.tmp-bench";
    for (auto _ : state) {
        std::ofstream(temporary, std::ios::binary | std::ios::trunc) << text;
        std::error_code error;
        fs::rename(temporary, file, error);
        if (error)
            state.SkipWithError("the rename failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(history_write_unflushed)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace veska::bench

BENCHMARK_MAIN();
