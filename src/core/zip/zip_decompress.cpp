/*
 * Turns one entry's compressed bytes into exactly its declared number of bytes. decompress_entry
 * picks a path by zip method number. Stored data is copied and deflate64 goes to inflate64.
 * Deflate, bzip2, LZMA, Zstandard and XZ each wrap their library in a class with the same step(in,
 * out) interface. run_decoder drives any of these classes, growing the output toward the declared
 * size and rejecting streams that end short, produce too much or stall.
 */
#include "zip/zip_decompress.hpp"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "zip/inflate64.hpp"
#include "zip/zip_errors.hpp"

namespace velmarox {
namespace {

// Zip compression method numbers; is_supported_method and decompress_entry must list the same
// ones.
enum Method : std::uint16_t {
    stored = 0,
    deflate = 8,
    deflate64 = 9,
    bzip2 = 12,
    lzma = 14,
    zstandard = 93,
    xz = 95,
};

// Wraps decoder messages, including every error returned by step, as InvalidData.
AppError data_error(std::string_view message) {
    return AppError::io_custom("InvalidData", message);
}
AppError truncated_error() {
    return AppError::io_custom("UnexpectedEof", "unexpected end of compressed data");
}
AppError shorter_error() {
    return AppError::io_custom("UnexpectedEof", "entry data is shorter than its declared size");
}

// One step of a streaming decoder over the caller's windows; `in` and `out` advance past what
// was consumed and written.
enum class Step { more, end };
using StepResult = std::expected<Step, std::string>;

// The first output size is a guess from the compressed size, then the buffer doubles up to the
// declared size: a large declared size alone never allocates.
std::size_t first_output_size(std::size_t compressed, std::size_t limit) {
    // Example: 1000 compressed bytes with a declared 100000 start at 69536 bytes, then grow to
    // min(100000, 139072) = 100000.
    return std::min(limit, compressed * 4 + 65536);
}

template <class Decoder>
AppResult<std::vector<std::uint8_t>> run_decoder(Decoder& decoder, std::span<const std::uint8_t> data,
                                                 std::size_t limit) {
    std::vector<std::uint8_t> out(first_output_size(data.size(), limit));
    std::size_t produced = 0;
    std::span<const std::uint8_t> in = data;
    for (;;) {
        // Grows only once the buffer is full, doubling but never past limit.
        if (produced == out.size() && out.size() < limit) out.resize(std::min(limit, out.size() * 2));
        // At the declared size the stream may still end, but must not produce another byte.
        const bool probing = produced == out.size();
        std::uint8_t probe = 0;
        std::span<std::uint8_t> window =
            probing ? std::span<std::uint8_t>(&probe, 1) : std::span<std::uint8_t>(out).subspan(produced);
        const std::size_t in_before = in.size();
        const std::size_t out_before = window.size();
        const StepResult step = decoder.step(in, window);
        if (!step) return std::unexpected(data_error(step.error()));
        // step shrinks window by what it wrote, so the difference is this step's output.
        const std::size_t written = out_before - window.size();
        if (probing && written > 0) return std::unexpected(data_error(longer_than_declared_text));
        if (!probing) produced += written;
        if (*step == Step::end) {
            // Ending before the declared size is an error, so a successful result always holds
            // exactly limit bytes.
            if (produced != limit) return std::unexpected(shorter_error());
            return out;
        }
        // No output and no input consumed means the decoder is waiting for input that does not
        // exist.
        if (written == 0 && in.size() == in_before) return std::unexpected(truncated_error());
    }
}

// zlib and bzip2 count their windows in narrower types than size_t.
template <class Count>
Count clamp_count(std::size_t n) {
    // Example: a window over the type's maximum is offered as that maximum; run_decoder keeps
    // calling while progress is made, so the rest is handled on later steps.
    return static_cast<Count>(std::min<std::size_t>(n, std::numeric_limits<Count>::max()));
}

class ZlibDecoder {
public:
    ZlibDecoder() = default;
    ZlibDecoder(const ZlibDecoder&) = delete;
    ZlibDecoder& operator=(const ZlibDecoder&) = delete;
    ~ZlibDecoder() {
        if (ready_) inflateEnd(&stream_);
    }
    // Negative window bits select raw deflate with no zlib header or trailer, the form zip stores.
    // ready_ lets the destructor call inflateEnd only after a successful init.
    bool init() { return ready_ = inflateInit2(&stream_, -MAX_WBITS) == Z_OK; }

    StepResult step(std::span<const std::uint8_t>& in, std::span<std::uint8_t>& out) {
        stream_.next_in = const_cast<Bytef*>(in.data());
        stream_.avail_in = clamp_count<uInt>(in.size());
        stream_.next_out = out.data();
        stream_.avail_out = clamp_count<uInt>(out.size());
        const uInt in_given = stream_.avail_in;
        const uInt out_given = stream_.avail_out;
        const int rc = inflate(&stream_, Z_NO_FLUSH);
        in = in.subspan(in_given - stream_.avail_in);
        out = out.subspan(out_given - stream_.avail_out);
        if (rc == Z_STREAM_END) return Step::end;
        // Z_BUF_ERROR means no progress was possible; run_decoder then decides between growing,
        // probing and truncation.
        if (rc == Z_OK || rc == Z_BUF_ERROR) return Step::more;
        return std::unexpected(std::string(stream_.msg != nullptr ? stream_.msg : "invalid deflate data"));
    }

private:
    z_stream stream_{};
    bool ready_ = false;
};

class Bzip2Decoder {
public:
    Bzip2Decoder() = default;
    Bzip2Decoder(const Bzip2Decoder&) = delete;
    Bzip2Decoder& operator=(const Bzip2Decoder&) = delete;
    ~Bzip2Decoder() {
        if (ready_) BZ2_bzDecompressEnd(&stream_);
    }
    // Verbosity 0 and the normal, not small-memory, mode.
    bool init() { return ready_ = BZ2_bzDecompressInit(&stream_, 0, 0) == BZ_OK; }

    StepResult step(std::span<const std::uint8_t>& in, std::span<std::uint8_t>& out) {
        stream_.next_in = const_cast<char*>(reinterpret_cast<const char*>(in.data()));
        stream_.avail_in = clamp_count<unsigned>(in.size());
        stream_.next_out = reinterpret_cast<char*>(out.data());
        stream_.avail_out = clamp_count<unsigned>(out.size());
        const unsigned in_given = stream_.avail_in;
        const unsigned out_given = stream_.avail_out;
        const int rc = BZ2_bzDecompress(&stream_);
        in = in.subspan(in_given - stream_.avail_in);
        out = out.subspan(out_given - stream_.avail_out);
        if (rc == BZ_STREAM_END) return Step::end;
        // Any other return code is reported with its number.
        if (rc == BZ_OK) return Step::more;
        return std::unexpected("invalid bzip2 data (error " + std::to_string(rc) + ")");
    }

private:
    bz_stream stream_{};
    bool ready_ = false;
};

// Both LZMA flavours: raw LZMA1 behind the zip LZMA header, and whole XZ streams.
class LzmaDecoder {
public:
    LzmaDecoder() = default;
    LzmaDecoder(const LzmaDecoder&) = delete;
    LzmaDecoder& operator=(const LzmaDecoder&) = delete;
    ~LzmaDecoder() { lzma_end(&stream_); }

    // No memory limit and no decoder flags.
    lzma_ret init_xz() { return lzma_stream_decoder(&stream_, UINT64_MAX, 0); }
    lzma_ret init_raw(const lzma_filter* filters) { return lzma_raw_decoder(&stream_, filters); }

    StepResult step(std::span<const std::uint8_t>& in, std::span<std::uint8_t>& out) {
        stream_.next_in = in.data();
        stream_.avail_in = in.size();
        stream_.next_out = out.data();
        stream_.avail_out = out.size();
        const lzma_ret rc = lzma_code(&stream_, LZMA_RUN);
        in = in.subspan(in.size() - stream_.avail_in);
        out = out.subspan(out.size() - stream_.avail_out);
        if (rc == LZMA_STREAM_END) return Step::end;
        // LZMA_BUF_ERROR, like zlib's Z_BUF_ERROR, is a stall left for run_decoder to judge.
        if (rc == LZMA_OK || rc == LZMA_BUF_ERROR) return Step::more;
        return std::unexpected(std::string(lzma_error_text(rc)));
    }

    // Maps liblzma return codes to messages; any code not listed gets the generic one.
    static const char* lzma_error_text(lzma_ret rc) {
        switch (rc) {
            case LZMA_MEM_ERROR:
                return "out of memory while decoding LZMA data";
            case LZMA_MEMLIMIT_ERROR:
                return "LZMA data needs more memory than allowed";
            case LZMA_FORMAT_ERROR:
                return "not an XZ stream";
            case LZMA_OPTIONS_ERROR:
                return "unsupported LZMA options";
            case LZMA_UNSUPPORTED_CHECK:
                return "unsupported XZ integrity check";
            default:
                return "invalid LZMA data";
        }
    }

private:
    lzma_stream stream_ = LZMA_STREAM_INIT;
};

class ZstdDecoder {
public:
    // The context is created with the object, so init only reports whether that creation
    // succeeded.
    bool init() { return context_ != nullptr; }

    StepResult step(std::span<const std::uint8_t>& in, std::span<std::uint8_t>& out) {
        ZSTD_inBuffer input{in.data(), in.size(), 0};
        ZSTD_outBuffer output{out.data(), out.size(), 0};
        const std::size_t rc = ZSTD_decompressStream(context_.get(), &output, &input);
        in = in.subspan(input.pos);
        out = out.subspan(output.pos);
        if (ZSTD_isError(rc) != 0U) return std::unexpected(std::string(ZSTD_getErrorName(rc)));
        // 0 marks a frame decoded and flushed; more input would be a further frame.
        if (rc == 0 && in.empty()) return Step::end;
        return Step::more;
    }

private:
    struct Free {
        void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
    };
    // Free returns the context to ZSTD_freeDCtx when the decoder goes out of scope.
    std::unique_ptr<ZSTD_DCtx, Free> context_{ZSTD_createDCtx()};
};

AppError decoder_setup_error(std::string_view codec) {
    // Uses the kind Other, since a setup failure says nothing about the data.
    return AppError::io_custom("Other", "cannot set up the " + std::string(codec) + " decoder");
}

// Stored data must match the declared size exactly; no surplus or shortfall is accepted.
AppResult<std::vector<std::uint8_t>> read_stored(std::span<const std::uint8_t> data, std::size_t size) {
    if (data.size() > size) return std::unexpected(data_error(longer_than_declared_text));
    if (data.size() < size) return std::unexpected(shorter_error());
    return std::vector<std::uint8_t>(data.begin(), data.end());
}

AppResult<std::vector<std::uint8_t>> read_deflate64(std::span<const std::uint8_t> data, std::size_t size) {
    // size also serves as inflate64's output limit, so overlong output already fails inside it.
    auto out = inflate64(data, size);
    if (!out) return std::unexpected(data_error(out.error()));
    // Shorter output is caught here, as run_decoder catches it for the other methods.
    if (out->size() != size) return std::unexpected(shorter_error());
    return std::move(*out);
}

// The zip LZMA header: encoder version (2 bytes), properties size (2 bytes, always 5), then
// the properties (lc/lp/pb byte and a 32-bit dictionary size).
AppResult<std::vector<std::uint8_t>> read_lzma(std::span<const std::uint8_t> data, std::size_t size) {
    // Nine bytes: version, properties size and the 5 property bytes.
    if (data.size() < 9) return std::unexpected(truncated_error());
    const unsigned properties_size = data[2] | (data[3] << 8);
    if (properties_size != 5) return std::unexpected(data_error("invalid LZMA properties size"));
    unsigned lclppb = data[4];
    // lc, lp and pb are packed as (pb * 5 + lp) * 9 + lc, so values of 225 or more cannot be
    // valid. Example: 93 gives lc 3, lp 0 and pb 2.
    if (lclppb >= 9 * 5 * 5) return std::unexpected(data_error("invalid LZMA properties"));
    lzma_options_lzma options{};
    // The preset fills in every other option before the header's values override some of them; a
    // nonzero return signals failure.
    if (lzma_lzma_preset(&options, 0) != 0) return std::unexpected(decoder_setup_error("LZMA"));
    options.lc = lclppb % 9;
    lclppb /= 9;
    options.lp = lclppb % 5;
    options.pb = lclppb / 5;
    const std::uint32_t dictionary =
        data[5] | (data[6] << 8) | (data[7] << 16) | (std::uint32_t{data[8]} << 24);
    // A match never reaches further back than the output, so the declared size bounds the
    // dictionary an entry can use; a header asking for more would only cost memory.
    const std::uint64_t useful = std::max<std::uint64_t>(size, LZMA_DICT_SIZE_MIN);
    // Example: a header asking for 8 MiB on a 1000-byte entry gets LZMA_DICT_SIZE_MIN, since that
    // is larger than 1000.
    options.dict_size = static_cast<std::uint32_t>(
        std::max<std::uint64_t>(LZMA_DICT_SIZE_MIN, std::min<std::uint64_t>(dictionary, useful)));
    // Writers do not always set the zip flag that announces an end marker, so one is accepted
    // at the declared size either way.
    options.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    // LZMA1EXT takes the uncompressed size split into low and high 32-bit halves, so decoding can
    // stop there even without an end marker.
    options.ext_size_low = static_cast<std::uint32_t>(size);
    options.ext_size_high = static_cast<std::uint32_t>(std::uint64_t{size} >> 32);
    // The filter chain is terminated by LZMA_VLI_UNKNOWN.
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    LzmaDecoder decoder;
    const lzma_ret rc = decoder.init_raw(filters);
    // An options error here comes from the header's properties, so it is reported as bad data
    // rather than as a setup failure.
    if (rc == LZMA_OPTIONS_ERROR) return std::unexpected(data_error("unsupported LZMA properties"));
    if (rc != LZMA_OK) return std::unexpected(decoder_setup_error("LZMA"));
    // Decoding starts after the 9 header bytes.
    return run_decoder(decoder, data.subspan(9), size);
}

}  // namespace

bool is_supported_method(std::uint16_t method) {
    switch (method) {
        case stored:
        case deflate:
        case deflate64:
        case bzip2:
        case lzma:
        case zstandard:
        case xz:
            return true;
        default:
            return false;
    }
}

AppResult<std::vector<std::uint8_t>> decompress_entry(std::uint16_t method,
                                                      std::span<const std::uint8_t> data,
                                                      std::uint64_t declared_size) {
    // ZipArchive::read refuses entries above max_entry_size before calling this, so on that path
    // the cast keeps the value.
    const auto size = static_cast<std::size_t>(declared_size);
    switch (method) {
        case stored:
            return read_stored(data, size);
        case deflate: {
            // Each decoder is a local, so its library state is released on every return path.
            ZlibDecoder decoder;
            if (!decoder.init()) return std::unexpected(decoder_setup_error("deflate"));
            return run_decoder(decoder, data, size);
        }
        case deflate64:
            return read_deflate64(data, size);
        case bzip2: {
            Bzip2Decoder decoder;
            if (!decoder.init()) return std::unexpected(decoder_setup_error("bzip2"));
            return run_decoder(decoder, data, size);
        }
        case lzma:
            return read_lzma(data, size);
        case zstandard: {
            ZstdDecoder decoder;
            if (!decoder.init()) return std::unexpected(decoder_setup_error("Zstandard"));
            return run_decoder(decoder, data, size);
        }
        case xz: {
            LzmaDecoder decoder;
            if (decoder.init_xz() != LZMA_OK) return std::unexpected(decoder_setup_error("XZ"));
            return run_decoder(decoder, data, size);
        }
        default:
            // Reached only for methods that is_supported_method rejects.
            return std::unexpected(zip_unsupported(method_not_supported_text));
    }
}

}  // namespace velmarox
