// Parsing speed of the three JSON readers over the same world-like document of a
// few megabytes: a list of nodes with names, numbers, flags and nested lists.

#include <malloc.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "bench/json_world.h"
#include "bench/process.h"
#include "draxel/qutl_json/qutl_json.h"
#include "testing/testing.h"
#include "tolvek/json/json.h"
#include "upgrades/update/json.h"

namespace {

// About four megabytes (4 << 20 = 4194304) are asked for, and the text is made once, on the first
// call. Each benchmark fetches it before its loop, so making it is not timed, and all the readers
// get the very same bytes.
const std::string& world() {
    static const std::string text = kv3bench::make_world(4 << 20);
    return text;
}

void BM_QutlJsonParse(benchmark::State& state) {
    const std::string& text = world();
    for (auto _ : state) {
        // A fresh value for each iteration, so no parse profits from the storage of the one
        // before. The tree is destroyed at the end of the loop body, which makes freeing it part
        // of the time.
        qutl_json::Value value;
        bool ok = qutl_json::parse(text, value);
        if (!ok) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(value);
    }
    // Iterations times the document's length gives the rate in bytes a second, so the readers can
    // be compared whatever length the document comes out at.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_QutlJsonParse)->Unit(benchmark::kMillisecond);

// The memory a document read whole holds, measured as the C allocator's bytes
// in use with the tree alive, beside the document's own size.
template <typename Parse>
void report_tree_memory(benchmark::State& state, Parse parse) {
    // Fetched before the first reading of the allocator, so the text's own memory is in both
    // readings and cancels out.
    const std::string& text = world();
    std::size_t held = 0;
    for (auto _ : state) {
        const std::size_t before = mallinfo2().uordblks;
        // The callable gets the earlier reading and must do the subtraction itself, while its tree
        // is still alive. Measured after it returned, the tree would already be freed and the
        // difference would say nothing of its size.
        held = parse(text, before);
    }
    state.counters["document_bytes"] = static_cast<double>(text.size());
    state.counters["tree_bytes"] = static_cast<double>(held);
    // Bytes held for each byte of text: a document of 4 MB whose tree takes 12 MB gives 3.
    state.counters["tree_per_document"] = static_cast<double>(held) / static_cast<double>(text.size());
}

void BM_QutlJsonTreeMemory(benchmark::State& state) {
    report_tree_memory(state, [](const std::string& text, std::size_t before) {
        qutl_json::Value value;
        qutl_json::parse(text, value);
        // The result is worked out before the local value is destroyed, so the tree still counts
        // as in use here.
        return mallinfo2().uordblks - before;
    });
}
// One iteration is enough, because the row reports an amount of memory and not a speed.
BENCHMARK(BM_QutlJsonTreeMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_CatalogJsonTreeMemory(benchmark::State& state) {
    report_tree_memory(state, [](const std::string& text, std::size_t before) {
        upgrades::update::JsonValue value;
        upgrades::update::JsonParser parser(text);
        upgrades::update::json_parse(parser, value, 0);
        // The parser is alive at this point too, so any heap memory it holds is counted along with
        // the tree.
        return mallinfo2().uordblks - before;
    });
}
BENCHMARK(BM_CatalogJsonTreeMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_KitJsonTreeMemory(benchmark::State& state) {
    report_tree_memory(state, [](const std::string& text, std::size_t before) {
        tolvek::JsonValue value;
        tolvek::JsonParser parser(text);
        tolvek::json_parse_value(parser, value, 0);
        return mallinfo2().uordblks - before;
    });
}
BENCHMARK(BM_KitJsonTreeMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_QutlJsonListReader(benchmark::State& state) {
    const std::string& text = world();
    for (auto _ : state) {
        qutl_json::ListReader reader(text);
        // Items are read one after another into a single value, so this row never builds a tree of
        // the whole list.
        std::size_t count = 0;
        if (reader.begin_list()) {
            qutl_json::Value item;
            while (reader.next() && reader.read(item)) ++count;
        }
        // The loop above stops both at the end of the list and on a failure, so its end alone
        // proves nothing. The error text and the finish call tell a list read to its end from one
        // broken off.
        if (!reader.error().empty() || !reader.finish()) state.SkipWithError("list reading failed");
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_QutlJsonListReader)->Unit(benchmark::kMillisecond);

void BM_CatalogJsonParse(benchmark::State& state) {
    const std::string& text = world();
    for (auto _ : state) {
        upgrades::update::JsonValue value;
        upgrades::update::JsonParser parser(text);
        // On a failed parse the state is marked and the loop ends at its next check, so the row
        // shows an error instead of a time.
        if (!upgrades::update::json_parse(parser, value, 0)) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_CatalogJsonParse)->Unit(benchmark::kMillisecond);

void BM_KitJsonParse(benchmark::State& state) {
    const std::string& text = world();
    for (auto _ : state) {
        tolvek::JsonValue value;
        tolvek::JsonParser parser(text);
        if (!tolvek::json_parse_value(parser, value, 0)) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_KitJsonParse)->Unit(benchmark::kMillisecond);

// The like-for-like plain parse the readers are set against: one pass over the
// same document checking its structure, every text unescaped into one scratch
// buffer and every number converted, nothing kept.
class PlainJsonWalk {
public:
    // Holds pointers into the caller's text and copies nothing, so the text must outlive the walk
    // and stay unchanged.
    explicit PlainJsonWalk(const std::string& text) : p_(text.data()), end_(text.data() + text.size()) {}

    // The number of values seen, or -1 where the text is not JSON.
    long walk() {
        // Blank space is allowed on both sides of the one top value, and anything else left over
        // makes the answer -1. Keys are not counted: {"a":1,"b":[2]} gives 4, for the object, the
        // 1, the list and the 2.
        skip();
        if (!value()) return -1;
        skip();
        return p_ == end_ ? values_ : -1;
    }

private:
    void skip() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }
    bool literal(const char* word, std::size_t n) {
        // The length is checked first, so the comparison never reads beyond the end: a text ending
        // in "tru" fails on 3 < 4.
        if (static_cast<std::size_t>(end_ - p_) < n || std::memcmp(p_, word, n) != 0) return false;
        p_ += n;
        return true;
    }
    bool text() {
        // The caller has already seen the opening quote at this position, and this steps over it.
        // Both keys and text values come through here.
        ++p_;
        // Clearing normally keeps the storage, so after a few long texts the buffer seldom has to
        // grow again.
        scratch_.clear();
        while (p_ < end_ && *p_ != '"') {
            if (*p_ != '\\') {
                scratch_.push_back(*p_++);
                continue;
            }
            // A backslash as the very last character has nothing to escape, and the switch below
            // would read past the end.
            if (++p_ == end_) return false;
            switch (*p_++) {
                case 'n': scratch_.push_back('\n'); break;
                case 't': scratch_.push_back('\t'); break;
                case 'r': scratch_.push_back('\r'); break;
                case 'b': scratch_.push_back('\b'); break;
                case 'f': scratch_.push_back('\f'); break;
                case 'u': {
                    unsigned code = 0;
                    // The conversion may stop early at a character that is no hex digit, so its
                    // end is compared as well: all four must be used. "0041" gives 0x41, and the
                    // scratch text keeps the low seven bits as one byte.
                    if (end_ - p_ < 4 || std::from_chars(p_, p_ + 4, code, 16).ptr != p_ + 4) return false;
                    p_ += 4;
                    scratch_.push_back(static_cast<char>(code & 0x7f));
                    break;
                }
                // The switch has already moved past the escaped character, so it is now the one
                // just behind. This serves the quote, the backslash and the slash, which stand for
                // themselves.
                default: scratch_.push_back(p_[-1]);
            }
        }
        // The loop also ends when the text runs out, and then there is no closing quote to step
        // over.
        if (p_ == end_) return false;
        ++p_;
        // Nothing reads the scratch text, so without this the compiler could drop the unescaping
        // that the row is meant to measure.
        benchmark::DoNotOptimize(scratch_.data());
        return true;
    }
    // Expects blank space to be skipped already and leaves the position just behind the value. It
    // calls itself for each member of a list or object, so the depth of the recursion follows the
    // nesting of the document.
    bool value() {
        if (p_ == end_) return false;
        ++values_;
        switch (*p_) {
            case '"': return text();
            case '{':
            case '[': {
                // Lists and objects share one loop. The closing character tells them apart, and
                // only an object reads a key and a colon before each value.
                const char close = *p_ == '{' ? '}' : ']';
                ++p_;
                skip();
                // The empty case is settled before the loop, because the loop demands a member
                // straight away.
                if (p_ < end_ && *p_ == close) return ++p_, true;
                for (;;) {
                    if (close == '}') {
                        if (p_ == end_ || *p_ != '"' || !text()) return false;
                        skip();
                        if (p_ == end_ || *p_++ != ':') return false;
                        skip();
                    }
                    if (!value()) return false;
                    skip();
                    if (p_ == end_) return false;
                    if (*p_ == close) return ++p_, true;
                    // After a comma another member must follow. In "[1,]" the next value begins
                    // with "]", which falls through to the number case and fails there.
                    if (*p_++ != ',') return false;
                    skip();
                }
            }
            case 't': return literal("true", 4);
            case 'f': return literal("false", 5);
            case 'n': return literal("null", 4);
            default: {
                double number = 0;
                // The conversion is bounded by the end pointer, so the text needs no closing zero,
                // and it does not depend on the locale. It returns the first unused character: for
                // "12.5," the position lands on the comma.
                const auto [next, error] = std::from_chars(p_, end_, number);
                if (error != std::errc()) return false;
                p_ = next;
                benchmark::DoNotOptimize(number);
                return true;
            }
        }
    }

    const char* p_;
    const char* end_;
    std::string scratch_;
    // Neither the count nor the position is ever set back, so an object serves for one walk only.
    long values_ = 0;
};

void BM_PlainJsonWalk(benchmark::State& state) {
    const std::string& text = world();
    for (auto _ : state) {
        PlainJsonWalk walk(text);
        const long values = walk.walk();
        if (values < 0) state.SkipWithError("the plain walk found no JSON");
        benchmark::DoNotOptimize(values);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
}
KV3_BASELINE(BM_QutlJsonParse, BM_PlainJsonWalk)->Unit(benchmark::kMillisecond);
KV3_BASELINE(BM_QutlJsonListReader, BM_PlainJsonWalk)->Unit(benchmark::kMillisecond);
KV3_BASELINE(BM_CatalogJsonParse, BM_PlainJsonWalk)->Unit(benchmark::kMillisecond);
KV3_BASELINE(BM_KitJsonParse, BM_PlainJsonWalk)->Unit(benchmark::kMillisecond);

// The same document in a file, for the whole-process row; kept in
// KV3_BENCH_DIR when that is set.
const std::filesystem::path& world_file() {
    static const std::filesystem::path path = [] {
        const std::filesystem::path file = kv3test::bench_dir() / "json-world-4MB.json";
        std::error_code ec;
        // For a missing file the size call sets the error code and returns the largest value,
        // which cannot match, so the file is written. A file already there is judged by its length
        // alone.
        if (std::filesystem::file_size(file, ec) != world().size()) kv3test::write_file(file, world());
        return file;
    }();
    return path;
}

// The kit's reader as a whole process (kv3_bench_json: the file read into one
// text and parsed whole) beside a whole jq length of the same file (which also
// parses it whole before it answers), each started afresh and turn about with
// no untimed run before; both answers drained through a pipe and compared.
// The iteration's time is ours.
void BM_KitJsonProcessBesideJq(benchmark::State& state) {
    const std::string path = world_file().string();
    // Both answers are declared out here because the runs fill them by reference and the check
    // reads them afterwards.
    std::string mine, theirs_out;
    const kv3bench::Side ours{{},
                              [&] {
                                  return kv3bench::succeeds({KV3_BENCH_JSON, path}, mine);
                              },
                              "kv3_bench_json failed"};
    const kv3bench::Side theirs{{},
                                [&] {
                                    return kv3bench::succeeds({"jq", "length", path}, theirs_out);
                                },
                                "jq length could not be run"};
    const auto agree = [&] {
        // The two outputs are compared as raw text, line end included, so both programs must print
        // the length in the same form. The test for emptiness keeps two silent runs from passing
        // as agreement.
        if (mine == theirs_out && !mine.empty()) return true;
        state.SkipWithError(("the list's length " + mine + " differs from jq's " + theirs_out).c_str());
        return false;
    };
    double ours_seconds = 0, theirs_seconds = 0;
    // On false the function leaves at once, so no ratio or byte rate is reported from runs that
    // were not completed.
    if (!kv3bench::turn_about(state, ours, theirs, ours_seconds, theirs_seconds, agree)) return;
    kv3bench::report_ratio(state, "jq_process", "jq_ms", ours_seconds, theirs_seconds,
                           "ratio = the kit's reader as a process / jq length, " + path);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(world().size()));
}
BENCHMARK(BM_KitJsonProcessBesideJq)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

}  // namespace

BENCHMARK_MAIN();
