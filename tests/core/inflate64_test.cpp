/*
 * Feeds inflate64 hand-built Deflate64 streams and checks either the decoded bytes or the exact
 * error for each, under a given output limit. StreamWriter packs bits into bytes in the order the
 * format expects. fixed_block starts a final block coded with the fixed Huffman tables, so the
 * chained symbol helpers can spell out literals, lengths, distances and the block end. The cases
 * cover the Deflate64 extensions to lengths and distances, stored blocks, the output limit and
 * malformed input.
 */
#include "zip/inflate64.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmarox {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes a stream by hand: fields least significant bit first, Huffman codes most significant
// bit first, as the format lays them out.
class StreamWriter {
public:
    StreamWriter& bits(std::uint32_t value, unsigned count) {
        for (unsigned i = 0; i < count; ++i) put((value >> i) & 1U);
        return *this;
    }
    StreamWriter& code(std::uint32_t value, unsigned length) {
        // Counts i down from length-1 to 0 so the most significant bit goes out first.
        for (unsigned i = length; i-- > 0;) put((value >> i) & 1U);
        return *this;
    }
    // Fixed-code symbols.
    StreamWriter& literal(std::uint8_t byte) { return code(0x30U + byte, 8); }
    // In the fixed tables, symbols 256 and 257 have the 7-bit codes 0 and 1, and symbol 285 has
    // the 8-bit code 0xC5, whose 16 extra bits hold the length minus 3.
    StreamWriter& end_of_block() { return code(0, 7); }
    StreamWriter& longest_length(std::uint32_t length) { return code(0xC5, 8).bits(length - 3, 16); }
    StreamWriter& length_3() { return code(1, 7); }
    StreamWriter& distance(unsigned symbol, std::uint32_t extra, unsigned extra_bits) {
        return code(symbol, 5).bits(extra, extra_bits);
    }
    Bytes bytes() const { return bytes_; }

private:
    // Starts a fresh zero byte on every eighth bit and ORs the bit in at position used_ % 8. For
    // example, bits(1,1).bits(1,2) writes 1, 1, 0 and yields the byte 0x03.
    void put(std::uint32_t bit) {
        if (used_ % 8 == 0) bytes_.push_back(0);
        bytes_.back() = static_cast<std::uint8_t>(bytes_.back() | (bit << (used_ % 8)));
        ++used_;
    }
    Bytes bytes_;
    std::size_t used_ = 0;
};

StreamWriter fixed_block() {
    return StreamWriter().bits(1, 1).bits(1, 2);
}

std::string text_of(const Bytes& bytes) {
    return {bytes.begin(), bytes.end()};
}

// In far_copy, 'b', 'a' and 59998 copies at distance 1 give 60000 bytes. The final length-3 copy
// at distance 49153 + 10847 = 60000 reaches back to the first byte and appends "baa".
TEST(Inflate64, DecodesHandWrittenStreams) {
    // Length code 285 carries 16 extra bits here (plain deflate: always 258).
    const Bytes long_run =
        fixed_block().literal('a').longest_length(40000).distance(0, 0, 0).end_of_block().bytes();
    // Distance code 31 reaches 49,153 bytes and more back, past plain deflate's window.
    const Bytes far_copy = fixed_block()
                               .literal('b')
                               .literal('a')
                               .longest_length(59998)
                               .distance(0, 0, 0)
                               .length_3()
                               .distance(31, 60000 - 49153, 14)
                               .end_of_block()
                               .bytes();
    // A final stored block: header byte 0x01, then LEN 3 and its complement 0xFFFC little-endian,
    // then the three raw bytes.
    const Bytes stored = {0x01, 0x03, 0x00, 0xFC, 0xFF, 'a', 'b', 'c'};

    const struct {
        std::string name;
        Bytes stream;
        std::size_t limit;
        std::string expected;  // the text, or the error for a stream starting with "error: "
    } cases[] = {
        {"empty stored block", {0x01, 0x00, 0x00, 0xFF, 0xFF}, 10, ""},
        {"stored block", stored, 3, "abc"},
        {"long length", long_run, 40001, std::string(40001, 'a')},
        {"far distance", far_copy, 60003, "b" + std::string(59999, 'a') + "baa"},
        {"past the limit", long_run, 40000, std::string("error: ") + longer_than_declared_text},
        {"stored past the limit", stored, 2, std::string("error: ") + longer_than_declared_text},
        {"truncated", Bytes(long_run.begin(), long_run.begin() + 3), 40001,
         "error: unexpected end of compressed data"},
        {"stored length check",
         {0x01, 0x03, 0x00, 0xFC, 0xFE, 'a', 'b', 'c'},
         3,
         "error: stored block length does not match its complement"},
        {"too far back", fixed_block().literal('a').length_3().distance(1, 0, 0).end_of_block().bytes(), 10,
         "error: distance too far back"},
        {"block type 3", {0x07}, 10, "error: invalid block type"},
        {"no input", {}, 10, "error: unexpected end of compressed data"},
        // Found by fuzzing: an empty stored block into an empty output.
        {"fuzz: empty stored block, no output",
         {0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x85, 0x0A},
         0,
         "error: invalid block type"},
    };
    // When the limit is one below the decoded size, as in both past-the-limit cases, decoding must
    // fail rather than return a truncated prefix.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = inflate64(c.stream, c.limit);
        if (c.expected.starts_with("error: ")) {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ("error: " + result.error(), c.expected);
        } else {
            ASSERT_TRUE(result.has_value()) << result.error();
            EXPECT_EQ(text_of(*result), c.expected);
        }
    }
}

}  // namespace
}  // namespace velmarox
