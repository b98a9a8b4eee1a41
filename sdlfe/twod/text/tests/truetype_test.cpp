#include "sdlfe/twod/text/truetype.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "testing/testing.h"

namespace {

using sdlfe::FontMetrics;
using sdlfe::FontSize;
using sdlfe::VdmxRecord;

// ---- A test-only writer of TrueType files: the table directory and the few
// fields the metrics reader looks at, everything else zero.

std::string be16(std::uint32_t v) {
    return {static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)};
}
std::string be32(std::uint32_t v) {
    return be16(v >> 16) + be16(v & 0xFFFF);
}

struct Table {
    std::string tag;
    std::string data;
    // When set, the directory gives this offset / length instead of the real ones.
    std::int64_t offset = -1;
    std::int64_t length = -1;
};

std::string sfnt(const std::vector<Table>& tables) {
    std::string out =
        be32(0x00010000) + be16(static_cast<std::uint32_t>(tables.size())) + be16(0) + be16(0) + be16(0);
    std::size_t at = 12 + 16 * tables.size();
    std::string data;
    for (const Table& t : tables) {
        const std::uint32_t offset = t.offset >= 0 ? static_cast<std::uint32_t>(t.offset)
                                                   : static_cast<std::uint32_t>(at + data.size());
        const std::uint32_t length =
            t.length >= 0 ? static_cast<std::uint32_t>(t.length) : static_cast<std::uint32_t>(t.data.size());
        out += t.tag + be32(0) + be32(offset) + be32(length);
        data += t.data;
    }
    return out + data;
}

std::string put16(std::string table, std::size_t at, std::uint32_t v) {
    table.replace(at, 2, be16(v));
    return table;
}

Table head(std::uint32_t units_per_em) {
    return {"head", put16(std::string(54, '\0'), 18, units_per_em)};
}
Table hhea(std::int32_t ascender, std::int32_t descender) {
    std::string t(36, '\0');
    t = put16(t, 4, static_cast<std::uint16_t>(ascender));
    return {"hhea", put16(t, 6, static_cast<std::uint16_t>(descender))};
}
Table os2(std::uint32_t win_ascent, std::uint32_t win_descent) {
    std::string t(78, '\0');
    t = put16(t, 74, win_ascent);
    return {"OS/2", put16(t, 76, win_descent)};
}

struct Ratio {
    std::uint8_t charset, x, y_start, y_end;
    int group;  // index into the groups
};

// A VDMX table with its ratios and groups; each group's records as given.
Table vdmx(const std::vector<Ratio>& ratios, const std::vector<std::vector<VdmxRecord>>& groups) {
    std::string head = be16(0) + be16(static_cast<std::uint32_t>(groups.size())) +
                       be16(static_cast<std::uint32_t>(ratios.size()));
    for (const Ratio& r : ratios)
        head += std::string{static_cast<char>(r.charset), static_cast<char>(r.x),
                            static_cast<char>(r.y_start), static_cast<char>(r.y_end)};
    std::size_t at = head.size() + 2 * ratios.size();
    std::vector<std::size_t> group_at;
    std::string body;
    for (const auto& g : groups) {
        group_at.push_back(at + body.size());
        body += be16(static_cast<std::uint32_t>(g.size())) + std::string(1, '\x08') + std::string(1, '\x30');
        for (const VdmxRecord& r : g)
            body += be16(r.pixel_height) + be16(static_cast<std::uint16_t>(r.y_max)) +
                    be16(static_cast<std::uint16_t>(r.y_min));
    }
    for (const Ratio& r : ratios) head += be16(static_cast<std::uint32_t>(group_at[r.group]));
    return {"VDMX", head + body};
}

FontMetrics read(const std::string& bytes) {
    return sdlfe::read_font_metrics(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

FontMetrics metrics(std::int32_t upem, std::int32_t win_a, std::int32_t win_d, std::int32_t asc,
                    std::int32_t desc, std::vector<VdmxRecord> vdmx = {}) {
    FontMetrics m;
    m.units_per_em = upem;
    m.win_ascent = win_a;
    m.win_descent = win_d;
    m.ascender = asc;
    m.descender = desc;
    m.vdmx = std::move(vdmx);
    return m;
}

const std::vector<VdmxRecord> kGroupA = {{10, 9, -2}, {12, 11, -3}};
const std::vector<VdmxRecord> kGroupB = {{20, 18, -4}};

TEST(ReadFontMetrics, ReadsTheTablesOrFallsBackToTheDefaults) {
    const FontMetrics defaults;
    const std::string full = sfnt({os2(1854, 434), hhea(1900, -500), head(1000)});
    const struct {
        const char* name;
        std::string bytes;
        FontMetrics want;
    } cases[] = {
        {"empty", "", defaults},
        {"eleven_bytes", full.substr(0, 11), defaults},
        {"no_tables", sfnt({}), defaults},
        {"directory_cut", full.substr(0, 12 + 16 * 2 + 8), defaults},
        {"no_head", sfnt({os2(1, 2), hhea(3, -4)}), defaults},
        {"no_hhea", sfnt({os2(1, 2), head(1000)}), defaults},
        {"full", full, metrics(1000, 1854, 434, 1900, -500)},
        {"no_os2", sfnt({hhea(1900, -500), head(1000)}), metrics(1000, 0, 0, 1900, -500)},
        {"zero_em", sfnt({hhea(1, -1), head(0)}), metrics(0, 0, 0, 1, -1)},
        // A later record of the same tag wins.
        {"later_tag_wins", sfnt({head(1000), hhea(5, -6), head(2000)}), metrics(2000, 0, 0, 5, -6)},
        // Tables whose fields lie past the end read them as 0.
        {"head_past_end", sfnt({hhea(7, -8), {"head", std::string(10, '\x01'), -1, 54}}),
         metrics(0, 0, 0, 7, -8)},
        {"offset_far_away", sfnt({hhea(7, -8), {"head", "", 0xFFFFFFF0, 54}}), metrics(0, 0, 0, 7, -8)},
        {"os2_too_short", sfnt({hhea(7, -8), head(1000), {"OS/2", std::string(76, '\x01')}}),
         metrics(1000, 0x0101, 0, 7, -8)},
        // A field cut in half by the end reads as 0.
        {"os2_half_field", sfnt({hhea(7, -8), head(1000), {"OS/2", std::string(75, '\x01')}}),
         metrics(1000, 0, 0, 7, -8)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kv3test::save_seed("fuzz_truetype", std::string("metrics-") + c.name, c.bytes);
        EXPECT_EQ(read(c.bytes), c.want);
    }
}

TEST(ReadFontMetrics, TakesTheFirstFittingRatioGroupOnly) {
    const struct {
        const char* name;
        std::vector<Ratio> ratios;
        std::vector<VdmxRecord> want;
    } cases[] = {
        // The 2:1 ratio is passed over for the 1:1 one.
        {"one_to_one", {{1, 2, 1, 1, 0}, {1, 1, 1, 1, 1}}, kGroupB},
        // A ratio of x 0 matches any aspect.
        {"any_aspect", {{0, 0, 0, 0, 0}, {1, 1, 1, 1, 1}}, kGroupA},
        // A 1:1 ratio whose y range misses 1 does not fit.
        {"y_range_above", {{1, 1, 2, 3, 0}, {1, 1, 0, 1, 1}}, kGroupB},
        {"y_range_below", {{1, 1, 0, 0, 0}}, {}},
        {"nothing_fits", {{1, 3, 1, 1, 0}, {1, 2, 0, 9, 1}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = sfnt({head(2048), hhea(1, -1), vdmx(c.ratios, {kGroupA, kGroupB})});
        kv3test::save_seed("fuzz_truetype", std::string("vdmx-") + c.name, bytes);
        EXPECT_EQ(read(bytes).vdmx, c.want);
    }
}

TEST(ReadFontMetrics, VdmxReadsStopAtTheFileNotAtTheTable) {
    const Table good = vdmx({{1, 1, 1, 1, 0}}, {kGroupA});

    // A VDMX table listed as shorter than its six-byte header is not read.
    Table short_table = good;
    short_table.length = 5;
    EXPECT_TRUE(read(sfnt({head(2048), hhea(1, -1), short_table})).vdmx.empty());
    short_table.length = 6;
    EXPECT_EQ(read(sfnt({head(2048), hhea(1, -1), short_table})).vdmx, kGroupA);

    // The last record cut by the end of the file: its missing bytes read as 0.
    std::string cut = sfnt({head(2048), hhea(1, -1), good});
    cut.resize(cut.size() - 3);
    kv3test::save_seed("fuzz_truetype", "vdmx-cut-record", cut);
    EXPECT_EQ(read(cut).vdmx, (std::vector<VdmxRecord>{{10, 9, -2}, {12, 0, 0}}));

    // A group whose count lies past the end gives nothing.
    std::string group_gone = sfnt({head(2048), hhea(1, -1), good});
    group_gone.resize(group_gone.size() - 2 * 6 - 3);
    EXPECT_TRUE(read(group_gone).vdmx.empty());

    // A ratio count larger than the file holds stops at the last whole record.
    std::string many = sfnt({head(2048), hhea(1, -1), good});
    const std::size_t vdmx_at = many.size() - good.data.size();
    many = put16(many, vdmx_at + 4, 0xFFFF);
    kv3test::save_seed("fuzz_truetype", "vdmx-many-ratios", many);
    EXPECT_LE(read(many).vdmx.size(), 65535u);

    // A group count of 65,535 past the end reads as many zero records, no more.
    std::string huge_count = sfnt({head(2048), hhea(1, -1), vdmx({{1, 1, 1, 1, 0}}, {{}})});
    huge_count = put16(huge_count, huge_count.size() - 4, 0xFFFF);
    const FontMetrics m = read(huge_count);
    ASSERT_EQ(m.vdmx.size(), 65535u);
    EXPECT_EQ(m.vdmx.back(), VdmxRecord{});
}

TEST(ReadFontMetrics, LiberationSans) {
    const std::string bytes =
        kv3test::read_file("/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf");
    ASSERT_FALSE(bytes.empty());
    kv3test::save_seed("fuzz_truetype", "LiberationSans-Regular.ttf", bytes);
    const FontMetrics m = read(bytes);
    EXPECT_EQ(m, metrics(2048, 1854, 434, 1854, -434));
    // Without VDMX the design metrics size it: the cell height 16 is 14 pixels.
    EXPECT_EQ(sdlfe::font_pixel_size(m, 16), (FontSize{14, 13, 3}));
    EXPECT_EQ(sdlfe::font_pixel_size(m, -12), (FontSize{12, 11, 3}));

    const std::string mono =
        kv3test::read_file("/usr/share/fonts/truetype/liberation/LiberationMono-Regular.ttf");
    kv3test::save_seed("fuzz_truetype", "LiberationMono-Regular.ttf", mono);
    EXPECT_EQ(read(mono), metrics(2048, 1705, 615, 1705, -615));
}

TEST(FontPixelSize, FollowsGdisRules) {
    const FontMetrics arial = sdlfe::builtin_font_metrics("arial.ttf");
    const FontMetrics impact = sdlfe::builtin_font_metrics("impact.ttf");
    const FontMetrics lucon = sdlfe::builtin_font_metrics("lucon.ttf");
    const FontMetrics bare = metrics(2048, 0, 0, 0, 0);
    const struct {
        const char* name;
        const FontMetrics& m;
        std::int32_t height;
        FontSize want;
    } cases[] = {
        {"arial_char_12", arial, -12, {12, 12, 3}},
        {"arial_cell_16", arial, 16, {13, 13, 3}},
        {"arial_cell_11_between", arial, 11, {8, 8, 2}},
        {"arial_cell_5_design", arial, 5, {4, 4, 1}},
        {"arial_default_is_16", arial, 0, {13, 13, 3}},
        {"arial_char_60_design", arial, -60, {60, 54, 13}},
        // Above every record: the design size 90 is one too many (2288 x 90 / 2048 = 101 > 100).
        {"arial_cell_100_design", arial, 100, {89, 81, 19}},
        {"impact_char_48", impact, -48, {48, 50, 10}},
        {"impact_cell_20", impact, 20, {16, 17, 3}},
        {"lucon_cell_12", lucon, 12, {12, 9, 3}},
        {"bare_cell", bare, 12, {1, 0, 0}},
        {"bare_char", bare, -7, {7, 0, 0}},
        // hhea's height when the OS/2 sum is 0: 1600 + 448 = 2048.
        {"hhea_height", metrics(2048, 0, 0, 1600, -448), 12, {12, 9, 3}},
        // Halves round away from zero: 1000 / 400 = 2.5 -> 3; 3 x 300 / 1000 = 0.9 -> 1.
        {"half_up", metrics(1000, 300, 100, 0, 0), 1, {3, 1, 0}},
        {"half_away_negative", metrics(10, 0, 0, -5, -15), -1, {1, -1, 2}},
        // A negative design height makes the size 1.
        {"upside_down", metrics(2048, 0, 0, -100, 100), 12, {1, 0, 0}},
        {"zero_em", metrics(0, 1854, 434, 0, 0), 12, {1, 0, 0}},
        {"zero_em_char", metrics(0, 1854, 434, 0, 0), -12, {12, 0, 0}},
        {"extreme_char", metrics(65535, 65535, 65535, 0, 0), INT_MIN, {INT_MAX, INT_MAX, INT_MAX}},
        {"extreme_cell", metrics(65535, 1, 0, 0, 0), INT_MAX, {INT_MAX, 32768, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sdlfe::font_pixel_size(c.m, c.height), c.want);
    }
}

TEST(FontPixelSize, VdmxWalkPicksTheRightRecord) {
    // Two records of pixel height 10: the last one answers a character height.
    const FontMetrics twice = metrics(2048, 1854, 434, 0, 0, {{10, 8, -2}, {10, 9, -3}, {11, 10, -3}});
    EXPECT_EQ(sdlfe::font_pixel_size(twice, -10), (FontSize{10, 9, 3}));
    // The first record already taller than the cell height gives no answer.
    const FontMetrics tall = metrics(2048, 1854, 434, 0, 0, {{30, 25, -6}});
    EXPECT_EQ(sdlfe::font_pixel_size(tall, 12), (FontSize{11, 10, 2}));
    // An exact cell height wins over the walk's "before" record.
    const FontMetrics exact = metrics(2048, 1854, 434, 0, 0, {{8, 7, -2}, {9, 8, -2}, {10, 9, -3}});
    EXPECT_EQ(sdlfe::font_pixel_size(exact, 10), (FontSize{9, 8, 2}));
    EXPECT_EQ(sdlfe::font_pixel_size(exact, 11), (FontSize{9, 8, 2}));
}

TEST(BuiltinFontMetrics, Tables) {
    const FontMetrics arial = sdlfe::builtin_font_metrics("arial.ttf");
    ASSERT_EQ(arial.vdmx.size(), 41u);
    EXPECT_EQ(arial.vdmx.front(), (VdmxRecord{8, 8, -2}));
    EXPECT_EQ(arial.vdmx[24 - 8], (VdmxRecord{24, 21, -6}));
    EXPECT_EQ(arial.vdmx.back(), (VdmxRecord{48, 45, -10}));
    EXPECT_EQ(arial.win_ascent, 1854);
    EXPECT_EQ(arial.win_descent, 434);

    const FontMetrics impact = sdlfe::builtin_font_metrics("impact.ttf");
    ASSERT_EQ(impact.vdmx.size(), 41u);
    EXPECT_EQ(impact.vdmx[25 - 8], (VdmxRecord{25, 27, -5}));
    EXPECT_EQ(impact.vdmx.back(), (VdmxRecord{48, 50, -10}));
    EXPECT_EQ(impact.win_ascent, 2066);
    EXPECT_EQ(impact.win_descent, 432);

    EXPECT_EQ(sdlfe::builtin_font_metrics("lucon.ttf"), metrics(2048, 1616, 432, 0, 0));
    EXPECT_EQ(sdlfe::builtin_font_metrics("other.ttf"), metrics(2048, 1854, 432, 0, 0));
}

}  // namespace
