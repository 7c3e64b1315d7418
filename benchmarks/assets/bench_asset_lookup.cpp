// Serving the page script: the table's look-up (stream decode into a buffer that starts at the
// stored length and grows) against a one-shot decode into a buffer of the right size, and the
// heap allocations each makes.

#include <benchmark/benchmark.h>
#include <brotli/decode.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string_view>

#include "app_config/asset_data.hpp"
#include "app_config/asset_table.hpp"

// Every allocation of the process goes through these, so a look-up's count includes the
// decoder's own state and window, not only the answer buffer.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void __libc_free(void* pointer);
}

namespace {
std::atomic<std::size_t> heap_allocations{0};
std::atomic<std::size_t> buffer_allocations{0};  // through operator new: the answer buffer
}  // namespace

extern "C" {
void* malloc(std::size_t size) {
    heap_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    heap_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
void* realloc(void* pointer, std::size_t size) {
    heap_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(pointer, size);
}
}

void* operator new(std::size_t size) {
    buffer_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* pointer = malloc(size)) return pointer;
    throw std::bad_alloc();
}
void operator delete(void* pointer) noexcept { __libc_free(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { __libc_free(pointer); }

namespace {

const app_config::AssetEntry& script_entry() {
    for (const auto& entry : app_config::asset_data::entries()) {
        if (entry.request_path.ends_with(".js")) return entry;
    }
    std::abort();
}

struct Counts {
    std::size_t heap = heap_allocations.load();
    std::size_t buffer = buffer_allocations.load();
};

void report(benchmark::State& state, const Counts& before) {
    const Counts after;
    const auto runs = static_cast<double>(state.iterations());
    state.counters["heap_allocs"] = static_cast<double>(after.heap - before.heap) / runs;
    state.counters["new_allocs"] = static_cast<double>(after.buffer - before.buffer) / runs;
}

void BM_TableLookup(benchmark::State& state) {
    const app_config::AssetTable table = app_config::build_asset_table();
    const std::string_view path = script_entry().request_path;
    const Counts before;
    for (auto _ : state) {
        auto content = table.get(path);
        benchmark::DoNotOptimize(content);
    }
    report(state, before);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(table.get(path)->size()));
}
BENCHMARK(BM_TableLookup);

void BM_OneShotDecode(benchmark::State& state) {
    const auto& entry = script_entry();
    const std::size_t decoded_size = app_config::decode_brotli(entry.stored)->size();
    const Counts before;
    for (auto _ : state) {
        std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[decoded_size]);
        std::size_t size = decoded_size;
        const auto result =
            BrotliDecoderDecompress(entry.stored.size(), entry.stored.data(), &size, buffer.get());
        if (result != BROTLI_DECODER_RESULT_SUCCESS || size != decoded_size) std::abort();
        benchmark::DoNotOptimize(buffer);
    }
    report(state, before);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(decoded_size));
}
BENCHMARK(BM_OneShotDecode);

}  // namespace

BENCHMARK_MAIN();
