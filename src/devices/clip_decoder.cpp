#include "devices/clip_decoder.hpp"

#include <sndfile.h>

#include <algorithm>
#include <cstring>

namespace velmarox {
namespace {

bool starts_with_at(std::span<const std::uint8_t> bytes, std::size_t offset, std::string_view signature) {
    return bytes.size() >= offset + signature.size() &&
           std::memcmp(bytes.data() + offset, signature.data(), signature.size()) == 0;
}

// The clip as libsndfile's virtual I/O sees it: read-only bytes and a position.
struct MemoryFile {
    std::vector<std::uint8_t> bytes;
    sf_count_t position = 0;

    sf_count_t size() const { return static_cast<sf_count_t>(bytes.size()); }
};

MemoryFile& memory(void* user_data) { return *static_cast<MemoryFile*>(user_data); }

sf_count_t memory_length(void* user_data) { return memory(user_data).size(); }

sf_count_t memory_seek(sf_count_t offset, int whence, void* user_data) {
    auto& file = memory(user_data);
    sf_count_t target = offset;
    if (whence == SEEK_CUR) target += file.position;
    if (whence == SEEK_END) target += file.size();
    if (target < 0 || target > file.size()) return -1;
    file.position = target;
    return target;
}

sf_count_t memory_read(void* destination, sf_count_t count, void* user_data) {
    auto& file = memory(user_data);
    const sf_count_t n = std::clamp<sf_count_t>(file.size() - file.position, 0, count);
    std::memcpy(destination, file.bytes.data() + file.position, static_cast<std::size_t>(n));
    file.position += n;
    return n;
}

sf_count_t memory_write(const void*, sf_count_t, void*) { return 0; }

sf_count_t memory_tell(void* user_data) { return memory(user_data).position; }

SF_VIRTUAL_IO memory_io{memory_length, memory_seek, memory_read, memory_write, memory_tell};

// libsndfile ignores the format it is asked for and detects one itself: check it is the one
// the signature promised.
bool detected_as(ClipFormat format, const SF_INFO& info) {
    const int major = info.format & SF_FORMAT_TYPEMASK;
    switch (format) {
        case ClipFormat::Wav:
            return major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX;
        case ClipFormat::Flac:
            return major == SF_FORMAT_FLAC;
        case ClipFormat::OggVorbis:
            return major == SF_FORMAT_OGG && (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_VORBIS;
        case ClipFormat::Mp3:
            return major == SF_FORMAT_MPEG;
    }
    return false;
}

struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};

}  // namespace

std::optional<ClipFormat> sniff_clip_format(std::span<const std::uint8_t> bytes) {
    if (starts_with_at(bytes, 0, "RIFF") && starts_with_at(bytes, 8, "WAVE")) return ClipFormat::Wav;
    if (starts_with_at(bytes, 0, "fLaC")) return ClipFormat::Flac;
    if (starts_with_at(bytes, 0, "OggS") && starts_with_at(bytes, 28, "\x01vorbis")) return ClipFormat::OggVorbis;
    if (starts_with_at(bytes, 0, "ID3")) return ClipFormat::Mp3;
    if (bytes.size() >= 2 && bytes[0] == 0xFF && (bytes[1] & 0xE0) == 0xE0) return ClipFormat::Mp3;
    return std::nullopt;
}

struct ClipDecoder::State {
    // Declared first so it outlives the decoder that reads from it.
    MemoryFile memory;
    SF_INFO info{};
    std::unique_ptr<SNDFILE, SndfileCloser> file;
};

ClipDecoder::ClipDecoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
ClipDecoder::ClipDecoder(ClipDecoder&&) noexcept = default;
ClipDecoder& ClipDecoder::operator=(ClipDecoder&&) noexcept = default;
ClipDecoder::~ClipDecoder() = default;

std::expected<ClipDecoder, std::string> ClipDecoder::open(std::vector<std::uint8_t> clip) {
    const auto format = sniff_clip_format(clip);
    if (!format) return std::unexpected("not a WAV, FLAC, Ogg Vorbis or MP3 file");
    auto state = std::make_unique<State>();
    state->memory.bytes = std::move(clip);
    state->file.reset(sf_open_virtual(&memory_io, SFM_READ, &state->info, &state->memory));
    if (!state->file) return std::unexpected(std::string(sf_strerror(nullptr)));
    if (!detected_as(*format, state->info) || state->info.channels <= 0 || state->info.samplerate <= 0)
        return std::unexpected("the data does not decode as the format its signature names");
    return ClipDecoder(std::move(state));
}

int ClipDecoder::channels() const { return state_->info.channels; }

int ClipDecoder::sample_rate() const { return state_->info.samplerate; }

std::size_t ClipDecoder::read(std::span<float> out) {
    const auto frames = static_cast<sf_count_t>(out.size() / static_cast<std::size_t>(channels()));
    const sf_count_t got = sf_readf_float(state_->file.get(), out.data(), frames);
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

}  // namespace velmarox
