/*
 * Decodes a deflate64 stream in one pass, entirely into memory. Inflater::run reads each block
 * header through a BitReader and hands the block to the stored, fixed or dynamic handler. The
 * fixed and dynamic handlers build Huffman tables and share codes(), which appends literals and
 * back-references to one growing vector. Because the whole output is kept, a back-reference may
 * reach anywhere into it, and reserve() bounds every write by the caller's size limit. The
 * BitReader pads with zero bytes past the input, so callers detect truncation by checking
 * overran() after reading rather than before each bit.
 */
#include "zip/inflate64.hpp"

#include <algorithm>
#include <array>
#include <cstring>

namespace velmarox {
namespace {

// Longest code any Huffman table here accepts; it is also the width of the slow-path peek in
// decode.
constexpr unsigned max_code_bits = 15;
// Size of the literal/length alphabet, which also sizes Huffman::symbol_, so no table may hold
// more symbols than this.
constexpr unsigned literal_symbols = 288;
constexpr unsigned distance_symbols = 32;

// The whole output stays in memory, so it doubles as the 64 KiB window.
constexpr std::array<std::uint16_t, 29> length_base = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                       15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                       67, 83, 99, 115, 131, 163, 195, 227, 3};
// Extra bits for each length symbol from 257 up; the final 16 lets symbol 285 cover lengths 3 to
// 65538 from its base of 3.
constexpr std::array<std::uint8_t, 29> length_extra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
// Thirty-two distance bases; the last two, for symbols 30 and 31, reach up to 49153 + 16383 =
// 65536 bytes back.
constexpr std::array<std::uint16_t, 32> distance_base = {
    1,   2,   3,   4,   5,    7,    9,    13,   17,   25,   33,   49,    65,    97,    129,   193,
    257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr std::array<std::uint8_t, 32> distance_extra = {
    0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
// Order in which a dynamic header lists the 19 code-length-code lengths; entries past the header's
// count stay zero.
constexpr std::array<std::uint8_t, 19> code_length_order = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                            11, 4,  12, 3, 13, 2, 14, 1, 15};

// Least-significant-bit-first reader. Past the end it feeds zero bytes and counts them, so the
// hot path needs no bounds check; `overran` tells whether any of those bits were consumed.
class BitReader {
public:
    explicit BitReader(std::span<const std::uint8_t> input)
        : next_(input.data()), end_(input.data() + input.size()) {}

    void refill() {
        // Tops up whole bytes while at most 56 bits are held, leaving 57 to 64 bits, so one refill
        // serves any single read here, including decode's 15-bit peek.
        while (count_ <= 56) {
            std::uint64_t byte = 0;
            if (next_ < end_)
                byte = *next_++;
            else
                ++padding_;
            // New bytes stack above the bits already held, which keeps the stream in
            // least-significant-first order.
            buffer_ |= byte << count_;
            count_ += 8;
        }
    }
    // Low n bits of the buffer; n must not exceed count_, which callers ensure by refilling first.
    std::uint32_t peek(unsigned n) const { return static_cast<std::uint32_t>(buffer_ & ((1ULL << n) - 1)); }
    void drop(unsigned n) {
        buffer_ >>= n;
        count_ -= n;
    }
    std::uint32_t bits(unsigned n) {
        if (count_ < n) refill();
        const std::uint32_t value = peek(n);
        drop(n);
        return value;
    }
    // Padding bits sit at the top of the buffer, so some were consumed exactly when fewer bits
    // remain than were padded. Example: one input byte gives 8 real and 56 padding bits; after 9
    // bits are read, 55 remain, below 56, so this returns true.
    bool overran() const { return count_ < padding_ * 8; }

    // Refill only ever adds whole bytes, so count_ % 8 is the unread rest of the current byte.
    void align_to_byte() { drop(count_ % 8); }
    // Copies whole bytes, first those already in the buffer, then straight from the input.
    bool copy_bytes(std::uint8_t* out, std::size_t n) {
        // The buffer has already read ahead from next_, so its whole bytes must be drained first,
        // or those bytes would be skipped.
        while (n > 0 && count_ >= 8) {
            *out++ = static_cast<std::uint8_t>(bits(8));
            --n;
        }
        // Draining may have consumed padding bytes, and the rest of the copy must come entirely
        // from real input.
        if (overran() || static_cast<std::size_t>(end_ - next_) < n) return false;
        if (n == 0) return true;  // `out` may be null for an empty output
        std::memcpy(out, next_, n);
        next_ += n;
        return true;
    }

private:
    const std::uint8_t* next_;
    const std::uint8_t* end_;
    std::uint64_t buffer_ = 0;
    unsigned count_ = 0;
    std::size_t padding_ = 0;
};

// A canonical Huffman code: a direct table for short codes and a walk over the code lengths
// for the rare long ones.
class Huffman {
public:
    // Codes up to this length decode with a single lookup in the 1024-entry fast_ table.
    static constexpr unsigned fast_bits = 10;

    // False for an over-subscribed set of lengths. Incomplete codes are accepted; an unused
    // code met while decoding is an error then.
    bool build(const std::uint8_t* lengths, unsigned n) {
        count_.fill(0);
        fast_.fill(0);
        // Lengths run from 0 to 15, so they index count_ directly; length 0 marks an unused symbol
        // and its count is cleared afterwards.
        for (unsigned s = 0; s < n; ++s) ++count_[lengths[s]];
        count_[0] = 0;
        // Kraft check: left counts the codes still free at each length, doubling with each extra
        // bit and losing one per code used. Example: three codes of length 1 give 2 - 3 = -1, so
        // the set is rejected.
        int left = 1;
        for (unsigned len = 1; len <= max_code_bits; ++len) {
            left = left * 2 - count_[len];
            if (left < 0) return false;
        }
        std::array<std::uint16_t, max_code_bits + 2> offset{};
        // offset[len] is where symbols of that length start in symbol_, which leaves symbol_
        // sorted by length and then by symbol; the slow walk in decode relies on that order.
        for (unsigned len = 1; len <= max_code_bits; ++len) offset[len + 1] = offset[len] + count_[len];
        std::array<std::uint32_t, max_code_bits + 1> next_code{};
        std::uint32_t code = 0;
        // First canonical code of each length: the previous length's first code plus that length's
        // count, shifted left by one bit.
        for (unsigned len = 1; len <= max_code_bits; ++len) {
            code = (code + count_[len - 1]) << 1;
            next_code[len] = code;
        }
        for (unsigned s = 0; s < n; ++s) {
            const unsigned len = lengths[s];
            if (len == 0) continue;
            symbol_[offset[len]++] = static_cast<std::uint16_t>(s);
            const std::uint32_t c = next_code[len]++;
            // Longer codes are found only through symbol_ and count_ in decode.
            if (len > fast_bits) continue;
            std::uint32_t reversed = 0;
            // Codes are defined most-significant bit first, but the stream is read
            // least-significant first, so the code is bit-reversed before it indexes fast_.
            for (unsigned i = 0; i < len; ++i) reversed |= ((c >> i) & 1U) << (len - 1 - i);
            // Every index whose low len bits equal the reversed code gets the entry, whatever its
            // higher bits are. Example: len 3, code 110 reverses to 011 and fills slots 3, 11, 19
            // and so on, 128 in all. The entry packs the symbol above four length bits; len is at
            // least 1, so 0 means no short code.
            for (std::uint32_t k = reversed; k < (1U << fast_bits); k += 1U << len)
                fast_[k] = static_cast<std::uint16_t>((s << 4) | len);
        }
        return true;
    }

    // The next symbol, or -1 for a code that is not in the table.
    int decode(BitReader& in) const {
        // Refilling guarantees at least 57 bits, enough for both peeks below.
        in.refill();
        const std::uint16_t entry = fast_[in.peek(fast_bits)];
        if (entry != 0) {
            in.drop(entry & 15U);
            return entry >> 4;
        }
        // Canonical walk: each step appends one bit to code, and first is the first code of the
        // current length; when code - first is below that length's count, the symbol is
        // symbol_[index + code - first].
        const std::uint32_t bits = in.peek(max_code_bits);
        int code = 0;
        int first = 0;
        int index = 0;
        for (unsigned len = 1; len <= max_code_bits; ++len) {
            code |= static_cast<int>((bits >> (len - 1)) & 1U);
            const int count = count_[len];
            if (code - first < count) {
                in.drop(len);
                return symbol_[static_cast<std::size_t>(index + code - first)];
            }
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        // Reached only by bit patterns that an incomplete code leaves unassigned.
        return -1;
    }

private:
    std::array<std::uint16_t, max_code_bits + 1> count_{};
    std::array<std::uint16_t, literal_symbols> symbol_{};
    std::array<std::uint16_t, 1U << fast_bits> fast_{};
};

// Per-stream state: the bit reader, the output vector with its used length size_, and the Huffman
// tables; each instance serves a single run() call.
class Inflater {
public:
    Inflater(std::span<const std::uint8_t> input, std::size_t size_limit)
        : in_(input), limit_(size_limit), compressed_size_(input.size()) {}

    std::expected<std::vector<std::uint8_t>, std::string> run() {
        bool final_block = false;
        while (!final_block) {
            // Block header: the final-block flag, then a 2-bit type, both least-significant bit
            // first.
            final_block = in_.bits(1) == 1;
            const std::uint32_t type = in_.bits(2);
            // Checked right after the header so that zero padding is not taken for a type-0 block.
            if (in_.overran()) return fail(truncated);
            std::string error;
            switch (type) {
                case 0:
                    error = stored_block();
                    break;
                case 1:
                    error = fixed_block();
                    break;
                case 2:
                    error = dynamic_block();
                    break;
                default:
                    error = "invalid block type";
            }
            if (!error.empty()) return fail(error);
            // Also catches padding consumed by the last symbols of a block.
            if (in_.overran()) return fail(truncated);
        }
        // reserve() over-allocates, so the vector is cut back to the bytes actually produced.
        out_.resize(size_);
        return std::move(out_);
    }

private:
    static constexpr const char* truncated = "unexpected end of compressed data";

    static std::expected<std::vector<std::uint8_t>, std::string> fail(std::string message) {
        return std::unexpected(std::move(message));
    }

    // Grows the output geometrically; the first size is a guess from the compressed size, so a
    // large declared size alone never allocates.
    bool reserve(std::size_t n) {
        // Nothing to do while the current vector already has room.
        if (size_ + n <= out_.size()) return true;
        // size_ never exceeds limit_, because out_ never grows past it, so this subtraction cannot
        // wrap. Example: 1000 compressed bytes with a 1 MB limit give a first size of 4000 + 65536
        // = 69536, then 139072, and so on, capped at the limit.
        if (n > limit_ - size_) return false;
        const std::size_t first_guess = std::min(limit_, compressed_size_ * 4 + 65536);
        const std::size_t grown = std::max({size_ + n, out_.size() * 2, first_guess});
        out_.resize(std::min(limit_, grown));
        return true;
    }

    std::string stored_block() {
        // A stored block's data starts on a byte boundary after its 3 header bits.
        in_.align_to_byte();
        const std::uint32_t length = in_.bits(16);
        const std::uint32_t complement = in_.bits(16);
        if (in_.overran()) return truncated;
        // LEN and NLEN must be one's complements of each other.
        if ((length ^ 0xFFFFU) != complement) return "stored block length does not match its complement";
        if (!reserve(length)) return longer_than_declared_text;
        // The destination is valid because reserve(length) has just made room for length bytes
        // past size_.
        if (!in_.copy_bytes(out_.data() + size_, length)) return truncated;
        size_ += length;
        return {};
    }

    std::string fixed_block() {
        // The fixed tables are built once per Inflater and reused by every later fixed block.
        if (!fixed_built_) {
            std::array<std::uint8_t, literal_symbols> lengths{};
            // Literals 0-143 get 8 bits, 144-255 get 9, 256-279 get 7 and 280-287 get 8; all 32
            // distance symbols get 5 bits.
            std::fill(lengths.begin(), lengths.begin() + 144, 8);
            std::fill(lengths.begin() + 144, lengths.begin() + 256, 9);
            std::fill(lengths.begin() + 256, lengths.begin() + 280, 7);
            std::fill(lengths.begin() + 280, lengths.end(), 8);
            fixed_literals_.build(lengths.data(), literal_symbols);
            std::array<std::uint8_t, distance_symbols> distances{};
            distances.fill(5);
            fixed_distances_.build(distances.data(), distance_symbols);
            fixed_built_ = true;
        }
        return codes(fixed_literals_, fixed_distances_);
    }

    std::string dynamic_block() {
        // HLIT, HDIST and HCLEN give 257-288 literal/length codes, 1-32 distance codes and 4-19
        // code-length codes.
        const unsigned literal_count = in_.bits(5) + 257;
        const unsigned distance_count = in_.bits(5) + 1;
        const unsigned length_code_count = in_.bits(4) + 4;
        std::array<std::uint8_t, 19> length_lengths{};
        for (unsigned i = 0; i < length_code_count; ++i)
            length_lengths[code_length_order[i]] = static_cast<std::uint8_t>(in_.bits(3));
        Huffman length_code;
        if (!length_code.build(length_lengths.data(), 19)) return "invalid code lengths code";

        // Literal and distance lengths are read as one sequence, so a repeat may cross the
        // boundary between them; the total is at most 288 + 32, the array's size.
        std::array<std::uint8_t, literal_symbols + distance_symbols> lengths{};
        const unsigned total = literal_count + distance_count;
        unsigned i = 0;
        while (i < total) {
            if (in_.overran()) return truncated;
            const int symbol = length_code.decode(in_);
            if (symbol < 0) return "invalid code length";
            if (symbol < 16) {
                lengths[i++] = static_cast<std::uint8_t>(symbol);
                continue;
            }
            std::uint8_t value = 0;
            unsigned repeat = 0;
            // Symbol 16 repeats the previous length 3-6 times, 17 writes 3-10 zeros and 18 writes
            // 11-138 zeros; value stays 0 for the last two.
            if (symbol == 16) {
                if (i == 0) return "code length repeat with no previous length";
                value = lengths[i - 1];
                repeat = 3 + in_.bits(2);
            } else if (symbol == 17) {
                repeat = 3 + in_.bits(3);
            } else {
                repeat = 11 + in_.bits(7);
            }
            if (i + repeat > total) return "code length repeat past the end of the lengths";
            std::fill_n(lengths.begin() + i, repeat, value);
            i += repeat;
        }
        // Without a code for symbol 256 the block could never end.
        if (lengths[256] == 0) return "missing end-of-block code";
        if (!literals_.build(lengths.data(), literal_count)) return "invalid literal/length code lengths";
        // Distance lengths start right after the literal lengths in the shared array.
        if (!distances_.build(lengths.data() + literal_count, distance_count))
            return "invalid distance code lengths";
        return codes(literals_, distances_);
    }

    std::string codes(const Huffman& literals, const Huffman& distances) {
        for (;;) {
            // Checked before each symbol, so decoding that runs into padding stops at the first
            // symbol past the input.
            if (in_.overran()) return truncated;
            const int symbol = literals.decode(in_);
            if (symbol < 0) return "invalid literal/length code";
            if (symbol < 256) {
                if (!reserve(1)) return longer_than_declared_text;
                out_[size_++] = static_cast<std::uint8_t>(symbol);
                continue;
            }
            if (symbol == 256) return {};
            // Symbols 257-285 map to indices 0-28; 286 and 287 exist in the fixed code but are
            // rejected here.
            const auto length_index = static_cast<std::size_t>(symbol - 257);
            if (length_index >= length_base.size()) return "invalid literal/length symbol";
            // Example: symbol 266 is index 9, with base 13 and 1 extra bit, so the length is 13 or
            // 14.
            const std::size_t length = length_base[length_index] + in_.bits(length_extra[length_index]);
            const int distance_symbol = distances.decode(in_);
            if (distance_symbol < 0) return "invalid distance code";
            const auto d = static_cast<std::size_t>(distance_symbol);
            const std::size_t distance = distance_base[d] + in_.bits(distance_extra[d]);
            // A distance may reach any byte already written, but never before the start of the
            // output.
            if (distance > size_) return "distance too far back";
            if (!reserve(length)) return longer_than_declared_text;
            // Pointers are taken only after reserve, because resizing may move the buffer.
            std::uint8_t* to = out_.data() + size_;
            const std::uint8_t* from = to - distance;
            // Without overlap, a block copy works. When the distance is below the length, the copy
            // must read bytes this same copy has just written, so it runs forward one byte at a
            // time. Example: distance 1 and length 5 repeat the last byte five times.
            if (distance >= length) {
                std::memcpy(to, from, length);
            } else {
                for (std::size_t k = 0; k < length; ++k) to[k] = from[k];
            }
            size_ += length;
        }
    }

    BitReader in_;
    std::size_t limit_;
    std::size_t compressed_size_;
    std::vector<std::uint8_t> out_;
    std::size_t size_ = 0;
    // These are rebuilt for each dynamic block; the fixed tables below are kept across blocks.
    Huffman literals_;
    Huffman distances_;
    Huffman fixed_literals_;
    Huffman fixed_distances_;
    bool fixed_built_ = false;
};

}  // namespace

// Each call uses a fresh Inflater, so no state carries over between streams.
std::expected<std::vector<std::uint8_t>, std::string> inflate64(std::span<const std::uint8_t> input,
                                                                std::size_t size_limit) {
    return Inflater(input, size_limit).run();
}

}  // namespace velmarox
